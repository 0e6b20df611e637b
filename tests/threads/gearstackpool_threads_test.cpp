// The gearstack pool under the player's work: songs of every instrument and effect type loaded,
// calibrated (the calibration's mixes go through the pool too), started and switched, rendered
// with the pool's threads and without them. Under ThreadSanitizer this shows that each block's
// hand-over to the pool's threads and back orders every write, across song switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/notetable.h"
#include "base/random.h"
#include "engine/audiostream.h"
#include "engine/calibration.h"
#include "engine/gearstackpool.h"
#include "engine/mixlock.h"
#include "engine/offline.h"
#include "engine/sequencer.h"
#include "effects/gapan/gapan.h"
#include "engine/songload.h"
#include "song/songmodel.h"
#include "songfile/samplesong.h"
#include "songfile/songreset.h"
#include "songfile/songwriter.h"
#include "support/tempdir.h"
#include "twosongs.h"

namespace zek {
namespace {

constexpr int kBuffersPerSong = 24;

class GearstackPoolThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildNoteTables();
    test::WriteTwoSongs(dir);
    if (HasFatalFailure()) return;
    stream = std::make_unique<AudioStream>();
    allocateworkbuffers(*stream, kStreamFrames);
    stream->song = theSong;
    audioStream = stream.get();
  }
  void TearDown() override {
    {
      MixGuard guard;
      Stop(*theSong);
      clearstream(*stream);
      ResetSongModel();
    }
    audioStream = nullptr;
    unfixrandseed();
  }

  // Loads the song, calibrates and starts it as the player does, and renders `buffers` buffers.
  void PlaySong(const std::string& name, std::vector<float>* output, int buffers = kBuffersPerSong) {
    std::string error;
    ASSERT_TRUE(loadsong(dir.file(name).c_str(), &error)) << error;
    gotostart();
    adjustvolume();
    playsong(0);
    const std::size_t at = output->size();
    output->resize(at + static_cast<std::size_t>(buffers) * kStreamFrames * 2);
    renderoffline(*stream, output->data() + at, buffers);
  }

  // Four songs in a row, switching between the two files, from the same seed.
  std::vector<float> Playlist(GearstackPool* pool) {
    fixrandseed(1);
    stream->pool = pool;
    std::vector<float> output;
    for (const char* name : {"looping.zek", "ending.zek", "looping.zek", "ending.zek"}) PlaySong(name, &output);
    stream->pool = nullptr;
    return output;
  }

  test::TempDir dir;
  std::unique_ptr<AudioStream> stream;
};

// Bits, not values: a NaN or a signed zero must come out the same too.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_F(GearstackPoolThreads, RenderTheSameSamplesAsOneThreadAcrossSongSwitches) {
  const std::vector<float> alone = Playlist(nullptr);
  bool heard = false;
  for (float sample : alone) heard = heard || sample != 0.0f;
  ASSERT_TRUE(heard) << "the playlist is silent: the comparison would prove nothing";
  for (int threads : {2, 3}) {
    GearstackPool pool(threads);
    EXPECT_TRUE(SameBits(Playlist(&pool), alone)) << threads << " threads";
    EXPECT_EQ(pool.declinedLists(), 0);
  }
}

// A playing song whose buffers are sequenced ahead of their render: automation rewrites a
// gapan's filter and pan every block while its render pulls them back towards their loaded
// values, notes start within buffers, the loop releases every note mid-buffer, and one block
// brings more note-ons than a buffer's log holds. Every sample must be what the mixing thread
// renders block by block.
TEST_F(GearstackPoolThreads, PlayingSongsSequencedAheadRenderTheSamplesOfBlockByBlock) {
  constexpr std::int32_t kBeatTicks = 10240;
  BuildSampleSong();
  songTempo = 1.0f;
  Song& song = *theSong;
  song.loop = true;
  song.loopStart = 0;
  song.songEnd = 2 * kBeatTicks + 777;  // not on a block's edge
  auto& strip = static_cast<Gapan&>(*gearstacks[0].effects[0]);
  strip.params.filter = 0.2f;
  strip.params.pan = 0.3f;
  for (float* knob : {&strip.params.filter, &strip.params.pan}) {
    Knobrec& knobrec = song.knobrecs[song.numKnobrecs++];
    knobrec = Knobrec{};
    knobrec.knob = knob;
    knobrec.numEntries = 64;
    knobrec.capacity = knobrec.numEntries + 4096;
    knobrec.times.reset(new std::int32_t[static_cast<std::size_t>(knobrec.capacity)]());
    knobrec.values.reset(new float[static_cast<std::size_t>(knobrec.capacity)]());
    for (int i = 0; i < knobrec.numEntries; ++i) {
      knobrec.times[i] = i * kBeatTicks / 32;
      knobrec.values[i] = 0.1f + 0.8f * static_cast<float>(i % 5) / 4.0f;
    }
    knobrec.baseValue = *knob;
  }
  // Far more note-ons in one block than a buffer holds back, on the drums: three parts of as
  // many notes as a part may hold, all at one time. The sequencer scans the sparts in order of
  // their starts: these start the song.
  constexpr int kCrowds = 3;
  std::move_backward(song.parts, song.parts + song.numSparts, song.parts + song.numSparts + kCrowds);
  song.numSparts += kCrowds;
  for (int c = 0; c < kCrowds; ++c) {
    Part* crowd = new Part(40 + c);
    partSlots[40 + c] = crowd;
    crowd->gearstackIndex = 9;
    crowd->gearstack = &gearstacks[9];
    crowd->period = 4 * kBeatTicks;
    for (int i = 0; i < 2048; ++i) {
      PartEvent event;
      event.note = 30 + (i + c) % 40;
      event.time = kBeatTicks + 3;
      event.length = 500;
      event.velocity = 0.5f;
      event.slideLength = -1;
      crowd->events.push_back(event);
    }
    crowd->eventCount = static_cast<std::int32_t>(crowd->events.size());
    Spart& spart = song.parts[c];
    spart = Spart{};
    spart.part = crowd;
    spart.row = 7 + c;
    spart.repeatCount = 1;
  }
  std::string error;
  ASSERT_TRUE(WriteSong(dir.file("ahead.zek").c_str(), 4, &error)) << error;
  ResetSongModel();

  const auto render = [this](GearstackPool* pool) {
    fixrandseed(1);
    stream->pool = pool;
    std::vector<float> output;
    PlaySong("ahead.zek", &output, 64);  // past the loop
    stream->pool = nullptr;
    return output;
  };
  const std::vector<float> alone = render(nullptr);
  GearstackPool pool(2);
  EXPECT_TRUE(SameBits(render(&pool), alone));
  EXPECT_EQ(pool.declinedLists(), 0);
}

// A gearstack listed twice renders twice in a row, its second block replacing the first in
// its instrument's buffers: the pool must leave such a list to the mixing thread.
TEST_F(GearstackPoolThreads, LeaveAListThatSharesAGearstackToTheMixingThread) {
  const auto render = [this](GearstackPool* pool) {
    fixrandseed(1);
    std::vector<float> output;
    PlaySong("looping.zek", &output);
    {
      MixGuard guard;
      addgearstack(*stream, stream->gearstackList[0]);
    }
    stream->pool = pool;
    const std::size_t at = output.size();
    output.resize(at + static_cast<std::size_t>(kBuffersPerSong) * kStreamFrames * 2);
    renderoffline(*stream, output.data() + at, kBuffersPerSong);
    stream->pool = nullptr;
    return output;
  };
  const std::vector<float> alone = render(nullptr);
  GearstackPool pool(2);
  EXPECT_TRUE(SameBits(render(&pool), alone));
  EXPECT_GT(pool.declinedLists(), 0);
}

}  // namespace
}  // namespace zek
