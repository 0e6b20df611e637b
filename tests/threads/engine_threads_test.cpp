// The engine under two threads, as the player runs it: the main thread loads song files,
// calibrates, starts, fades and switches songs while a second thread calls the audio callback
// without pause. Under ThreadSanitizer this shows that every change of what the mix reads is
// kept apart from the mix, and that the values the main thread polls are read race-free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audiostream.h"
#include "audio/calibration.h"
#include "audio/mixer.h"
#include "audio/mixlock.h"
#include "audio/offline.h"
#include "base/notetable.h"
#include "song/sequencer.h"
#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/samplesong.h"
#include "songfile/songreset.h"
#include "songfile/songwriter.h"
#include "support/tempdir.h"

namespace zek {
namespace {

// Calls the callback like a device thread does, one 1024-frame buffer after another.
class CallbackThread {
 public:
  explicit CallbackThread(AudioStream& stream)
      : thread_([this, &stream] {
          std::vector<float> out(kStreamFrames * 2);
          while (running_.load()) {
            RenderCallback(stream, out.data(), kStreamFrames);
            for (float sample : out) {
              if (!std::isfinite(sample) || std::fabs(sample) > 1.0f) badSamples_.fetch_add(1);
            }
            buffers_.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~CallbackThread() {
    running_ = false;
    thread_.join();
  }

  // Waits until `count` more buffers have been rendered (bounded, so a stuck engine fails).
  bool WaitBuffers(int count) {
    const int target = buffers_.load() + count;
    for (int i = 0; i < 20000 && buffers_.load() < target; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return buffers_.load() >= target;
  }
  int badSamples() const { return badSamples_.load(); }

 private:
  std::atomic<bool> running_{true};
  std::atomic<int> buffers_{0};
  std::atomic<int> badSamples_{0};
  std::thread thread_;
};

// Two song files from the sample song: one that loops after two beats, one that ends after
// two beats, at different tempos.
void WriteSongs(const test::TempDir& dir) {
  BuildSampleSong();
  songTempo = 1.0f;
  theSong->loop = true;
  theSong->loopStart = 0;
  theSong->songEnd = 20480;
  std::string error;
  ASSERT_TRUE(WriteSong(dir.file("looping.zek").c_str(), 4, &error)) << error;
  songTempo = 0.6f;
  theSong->loop = false;
  ASSERT_TRUE(WriteSong(dir.file("ending.zek").c_str(), 2, &error)) << error;
  ResetSongModel();
}

TEST(EngineThreads, LoadsCalibratesPlaysAndSwitchesSongsWhileTheCallbackRuns) {
  test::TempDir dir;
  BuildNoteTables();
  if (theSong == nullptr) InitSongModel();
  WriteSongs(dir);
  auto stream = std::make_unique<AudioStream>();
  allocateworkbuffers(*stream, kStreamFrames);
  stream->song = theSong;
  audioStream = stream.get();
  {
    CallbackThread callback(*stream);
    for (int round = 0; round < 4; ++round) {
      const bool looping = round % 2 == 0;
      {
        MixGuard guard;  // the player stops the song before it loads the next
        Stop(*theSong);
      }
      std::string error;
      ASSERT_TRUE(LoadSong(dir.file(looping ? "looping.zek" : "ending.zek").c_str(), &error)) << error;
      gotostart();
      const float gain = adjustvolume();
      EXPECT_GT(gain, 0.0f);
      EXPECT_LE(gain, 1.3f);
      playsong(0);

      // 64 buffers are 512 blocks: more than a loop of the looping song (195 blocks), the
      // whole of the other (297). Meanwhile the main thread polls as the player's loop does.
      for (int poll = 0; poll < 8; ++poll) {
        ASSERT_TRUE(callback.WaitBuffers(8));
        songplaying();
        playseconds();
        LoadShared(loopCount);
        LoadShared(theSong->songTime);
        avg_peak.load();
      }
      if (looping) {
        EXPECT_GE(LoadShared(loopCount), 1);
        EXPECT_TRUE(songplaying());
      } else {
        EXPECT_FALSE(LoadShared(theSong->playing));
        EXPECT_FALSE(songplaying());
      }
      fadeout(100);
      ASSERT_TRUE(callback.WaitBuffers(10));
      EXPECT_EQ(stream->level.currentLevel.load(), 0.0f);
    }
    {
      MixGuard guard;
      Stop(*theSong);
      clearstream(*stream);
      ResetSongModel();
      stream->loading = false;
    }
    ASSERT_TRUE(callback.WaitBuffers(2));
    EXPECT_EQ(callback.badSamples(), 0);
  }
  audioStream = nullptr;
}

}  // namespace
}  // namespace zek
