// The real PortAudio path on a machine without a sound card: ALSA's file plugin over the null
// PCM stands in as the default device, and what the callback wrote arrives in the file.
//
// ALSA reads its configuration once per process, so this area runs as its own executable and
// points HOME at the temporary configuration before anything touches the audio library.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "base/debuglog.h"
#include "device/audiodevice.h"
#include "engine/audiostream.h"
#include "engine/mixlock.h"
#include "support/tempdir.h"

namespace zek {
namespace {

class FileDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new test::TempDir();
    rawPath = dir->file("out.raw");
    std::ofstream rc(dir->file(".asoundrc"));
    rc << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << rawPath
       << "\"\n  format \"raw\"\n}\n";
    rc.close();
    setenv("HOME", dir->path().c_str(), 1);
    setdebuglog(dir->file("trace.log").c_str());
  }
  static void TearDownTestSuite() {
    disabledebuglog();
    delete dir;
  }

  // Waits until the file has grown by at least `bytes` (the null PCM runs faster than real time).
  static bool WaitForGrowth(std::uintmax_t from, std::uintmax_t bytes) {
    for (int i = 0; i < 400; ++i) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(rawPath, ec);
      if (!ec && size >= from + bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static test::TempDir* dir;
  static std::string rawPath;
};

test::TempDir* FileDevice::dir = nullptr;
std::string FileDevice::rawPath;

TEST_F(FileDevice, StreamRunsAndWritesExactZerosWhileLoadingOrCalibrating) {
  ASSERT_TRUE(initaudio());
  ASSERT_NE(audioStream, nullptr);
  PortAudioDevice device;
  std::string reason;
  ASSERT_TRUE(device.Open(*audioStream, &reason)) << "PortAudio: " << reason;
  EXPECT_EQ(audioStream->buffersize, 1024);
  {
    MixGuard guard;
    clearstream(*audioStream);  // the loading flag goes up
  }
  ASSERT_TRUE(WaitForGrowth(0, 64 * 1024));
  audioStream->loading = false;
  calibrating = true;
  std::error_code ec;
  const auto mark = std::filesystem::file_size(rawPath, ec);
  ASSERT_TRUE(WaitForGrowth(mark, 64 * 1024));
  calibrating = false;
  device.Close();

  const std::string raw = test::ReadFile(rawPath);
  ASSERT_GE(raw.size(), 128u * 1024u);
  for (char byte : raw) ASSERT_EQ(byte, 0);
}

TEST_F(FileDevice, BufferSizeMismatchIsLoggedOnceAndNeverRendersPastTheBuffers) {
  AudioStream stream;
  stream.left = new float[1024]();
  stream.right = new float[1024]();
  stream.buffersize = stream.allocatedFrames = 1024;
  std::vector<float> out(2 * 4096, 1.0f);
  audiocallback(nullptr, out.data(), 4096, nullptr, 0, &stream);  // more than the buffers hold
  audiocallback(nullptr, out.data(), 4096, nullptr, 0, &stream);
  EXPECT_EQ(stream.buffersize, 4096);
  for (float sample : out) ASSERT_EQ(sample, 0.0f);
  drainlog();  // the callback's lines wait in the log's queue for the main thread

  const std::string log = test::ReadFile(dir->file("trace.log"));
  const std::string caution = "audiostream: CAUTION! buffer size mismatch!";
  const auto first = log.find(caution);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(caution, first + 1), std::string::npos);
  EXPECT_NE(log.find("AudioStream: init done"), std::string::npos);
}

}  // namespace
}  // namespace zek
