// Once a song plays, the rendering thread allocates and frees nothing: not in the mix, the
// sequencer (loops and the song's end included), knob playback and the splice at the stop, nor
// in the instruments and effects. The global allocation functions are replaced here, in their
// own test executable, to count the calls made on the rendering thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/audiostream.h"
#include "engine/calibration.h"
#include "engine/offline.h"
#include "engine/songload.h"
#include "base/notetable.h"
#include "engine/sequencer.h"
#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/samplesong.h"
#include "songfile/songreset.h"
#include "songfile/songwriter.h"
#include "support/memorysong.h"
#include "support/replacedallocation.h"
#include "support/tempdir.h"

namespace {

thread_local bool counting = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};

}  // namespace

void zek::test::OnAllocate(std::size_t) {
  if (counting) allocations.fetch_add(1);
}

void zek::test::OnFree() noexcept {
  if (counting) frees.fetch_add(1);
}

namespace zek {
namespace {

int* volatile escaped = nullptr;

// The count itself: an allocation made while counting is seen, one made elsewhere is not.
TEST(AllocationCounter, CountsTheCountingThreadOnly) {
  allocations = 0;
  std::thread other([] { escaped = new int[16]; });
  other.join();
  delete[] escaped;
  EXPECT_EQ(allocations.load(), 0);
  counting = true;
  escaped = new int[16];
  counting = false;
  delete[] escaped;
  EXPECT_EQ(allocations.load(), 1);
}

class RealtimeAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildNoteTables();
    if (theSong == nullptr) InitSongModel();
    stream = std::make_unique<AudioStream>();
    allocateworkbuffers(*stream, kStreamFrames);
    stream->song = theSong;
    audioStream = stream.get();
  }
  void TearDown() override {
    Stop(*theSong);
    clearstream(*stream);
    ResetSongModel();
    audioStream = nullptr;
  }

  // Calibrates and starts the loaded song as the player does, then renders `buffers` device
  // buffers on a thread of their own, counting what that thread allocates and frees.
  void PlayAndCount(int buffers) {
    gotostart();
    adjustvolume();
    playsong(0);
    allocations = 0;
    frees = 0;
    std::thread render([&] {
      std::vector<float> out(kStreamFrames * 2);
      for (int b = 0; b < buffers; ++b) {
        if (b == buffers / 2) fadeout(2000);
        counting = true;
        RenderCallback(*stream, out.data(), kStreamFrames);
        counting = false;
      }
    });
    render.join();
  }

  std::unique_ptr<AudioStream> stream;
};

// The engine's machinery with the test instrument: many parts with lengths and slides,
// knob automation (one knobrec armed, so the song's end splices it), and loops.
TEST_F(RealtimeAllocation, EngineAllocatesNothingWhileASongPlaysLoopsAndEnds) {
  test::MemorySong song(*stream);
  static float knobs[8] = {};
  for (int slot = 0; slot < 8; ++slot) {
    test::TestInstrument& instrument = song.AddInstrument(slot, 4, 0.05f);
    instrument.voice(0).stereo = slot % 2 == 0;
    Part& part = song.AddPart(slot, slot,
                              {{.time = 0, .note = 40 + slot, .length = 3000},
                               {.time = 4000, .note = 50, .length = 2000, .slideNote = 55, .slideLength = 1500},
                               {.time = 9000, .note = 60}},
                              12000);
    song.AddSpart(&part, slot * 5000, 3);
    Knobrec& knobrec = song.AddKnobrec(&knobs[slot], {{0, 0.1f}, {20000, 0.4f}, {50000, 0.2f}}, 0.3f);
    knobrec.armed = slot == 3;
  }
  song.song().loop = true;
  song.song().loopStart = 10000;
  song.song().songEnd = 40960;
  song.Finish();

  PlayAndCount(400);  // about five loops
  EXPECT_GE(loopCount, 3);
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(frees.load(), 0);
}

// Every instrument and effect type, from a song file, through its end.
TEST_F(RealtimeAllocation, EveryTypeAllocatesNothingOnceTheSongPlays) {
  test::TempDir dir;
  BuildSampleSong();
  theSong->songEnd = 4 * 10240;
  std::string error;
  ASSERT_TRUE(WriteSong(dir.file("sample.zek").c_str(), 4, &error)) << error;
  ASSERT_TRUE(loadsong(dir.file("sample.zek").c_str(), &error)) << error;

  PlayAndCount(300);
  EXPECT_FALSE(theSong->playing) << "the song played to its end";
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(frees.load(), 0);
}

}  // namespace
}  // namespace zek
