// The engine under two threads, as the player runs it: the main thread loads song files,
// calibrates, starts, fades and switches songs while a second thread calls the audio callback
// without pause. Under ThreadSanitizer this shows that every change of what the mix reads is
// kept apart from the mix, that the values the main thread polls are read race-free, and, with
// the log on, that the lines the mix logs reach the file through the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/debuglog.h"
#include "base/logqueue.h"
#include "engine/audiostream.h"
#include "engine/calibration.h"
#include "engine/mixer.h"
#include "engine/mixlock.h"
#include "engine/offline.h"
#include "engine/songload.h"
#include "base/notetable.h"
#include "engine/sequencer.h"
#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/samplesong.h"
#include "songfile/songreset.h"
#include "songfile/songwriter.h"
#include "support/tempdir.h"
#include "twosongs.h"

namespace zek {
namespace {

// Write system calls (write, pwrite, writev, ...) made so far by the calling thread, as the
// kernel counts them; -1 when the kernel does not tell, or when a sanitizer's runtime is in
// the program (it probes memory by writing it to a pipe, on any thread), or on Windows (under
// Wine, where Linux counts the Wine server's requests of every thread too).
std::int64_t WriteCallsOfThisThread() {
#if defined(ZEK_SANITIZED) || defined(_WIN32)
  return -1;
#else
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
#endif
}

// Calls the callback like a device thread does, one 1024-frame buffer after another.
class CallbackThread {
 public:
  explicit CallbackThread(AudioStream& stream)
      : thread_([this, &stream] {
          std::vector<float> out(kStreamFrames * 2);
          const std::int64_t writesBefore = WriteCallsOfThisThread();
          const unsigned long logWritesBefore = debuglogfilewrites();
          while (running_.load()) {
            RenderCallback(stream, out.data(), kStreamFrames);
            for (float sample : out) {
              if (!std::isfinite(sample) || std::fabs(sample) > 1.0f) badSamples_.fetch_add(1);
            }
            buffers_.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
          const std::int64_t writesAfter = WriteCallsOfThisThread();
          writeCalls_ = writesBefore < 0 || writesAfter < 0 ? -1 : writesAfter - writesBefore;
          logFileWrites_ = debuglogfilewrites() - logWritesBefore;
        }) {}
  ~CallbackThread() { Join(); }

  // Waits until `count` more buffers have been rendered (bounded, so a stuck engine fails).
  bool WaitBuffers(int count) {
    const int target = buffers_.load() + count;
    for (int i = 0; i < 20000 && buffers_.load() < target; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return buffers_.load() >= target;
  }
  int badSamples() const { return badSamples_.load(); }
  // Write system calls the thread made while it rendered (-1: not counted), and the times it
  // opened the log file to write; after Join.
  std::int64_t writeCalls() const { return writeCalls_; }
  unsigned long logFileWrites() const { return logFileWrites_; }
  void Join() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> running_{true};
  std::int64_t writeCalls_ = -1;
  unsigned long logFileWrites_ = 0;
  std::atomic<int> buffers_{0};
  std::atomic<int> badSamples_{0};
  std::thread thread_;
};

class EngineThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildNoteTables();
    if (theSong == nullptr) InitSongModel();
    test::WriteTwoSongs(dir);
    stream = std::make_unique<AudioStream>();
    allocateworkbuffers(*stream, kStreamFrames);
    stream->song = theSong;
    audioStream = stream.get();
  }
  void TearDown() override {
    disabledebuglog();
    audioStream = nullptr;
  }

  // Four rounds of the player's work on the two songs while `callback` renders; the main
  // thread writes out the log's queue as it polls, as the player's loop does.
  void PlayRounds(CallbackThread& callback) {
    for (int round = 0; round < 4; ++round) {
      const bool looping = round % 2 == 0;
      std::string error;
      // The player's load: the song is stopped, then the next one replaces it.
      ASSERT_TRUE(loadsong(dir.file(looping ? "looping.zek" : "ending.zek").c_str(), &error)) << error;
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
        drainlog();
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

  test::TempDir dir;
  std::unique_ptr<AudioStream> stream;
};

TEST_F(EngineThreads, LoadsCalibratesPlaysAndSwitchesSongsWhileTheCallbackRuns) {
  CallbackThread callback(*stream);
  PlayRounds(callback);
}

TEST_F(EngineThreads, WithTheLogOnTheCallbackThreadNeverWritesAndItsLinesArriveInOrder) {
  const std::string logPath = dir.file("trace.log");
  setdebuglog(logPath.c_str());
  CallbackThread callback(*stream);
  PlayRounds(callback);
  callback.Join();
  drainlog();
  EXPECT_EQ(callback.logFileWrites(), 0u) << "the callback thread wrote the log file";
  if (callback.writeCalls() >= 0) {
    EXPECT_EQ(callback.writeCalls(), 0) << "the callback thread made write system calls";
  }

  // The looping song's end, as the mix on the callback thread logged it: the stop, the loop,
  // the new start, in this order.
  const std::string log = test::ReadFile(logPath);
  const std::size_t looped = log.find("song: looped - error=");
  ASSERT_NE(looped, std::string::npos) << log;
  const std::size_t stop = log.rfind("song: ---- stop\n", looped);
  EXPECT_NE(stop, std::string::npos);
  EXPECT_NE(log.find("song: ---- playing from 0\n", looped), std::string::npos);
  EXPECT_EQ(log.find("lines dropped"), std::string::npos);
}

}  // namespace
}  // namespace zek
