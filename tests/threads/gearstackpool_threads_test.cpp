// The gearstack pool under the player's work: songs of every instrument and effect type loaded,
// calibrated (the calibration's mixes go through the pool too), started and switched, rendered
// with the pool's threads and without them. Under ThreadSanitizer this shows that each block's
// hand-over to the pool's threads and back orders every write, across song switches.
#include <gtest/gtest.h>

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

  // Loads the song, calibrates and starts it as the player does, and renders some buffers.
  void PlaySong(const std::string& name, std::vector<float>* output) {
    std::string error;
    ASSERT_TRUE(loadsong(dir.file(name).c_str(), &error)) << error;
    gotostart();
    adjustvolume();
    playsong(0);
    const std::size_t at = output->size();
    output->resize(at + static_cast<std::size_t>(kBuffersPerSong) * kStreamFrames * 2);
    renderoffline(*stream, output->data() + at, kBuffersPerSong);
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
