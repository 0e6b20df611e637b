// The render's output: the engine's offline clock writing the buffers that fall due into the
// WAV sink, and the sink's refusal of a file it cannot write.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "app/wavsink.h"
#include "engine/audiostream.h"
#include "engine/offline.h"
#include "support/tempdir.h"

namespace zek {
namespace {

TEST(WavSink, TakesTheBuffersTheClockWritesAndTimeIsFramesWritten) {
  test::TempDir dir;
  WavSink sink;
  OfflineClock clock(&sink);  // no stream: the clock writes silence
  std::string error;
  ASSERT_TRUE(sink.Open(dir.file("out.wav"), &error)) << error;
  EXPECT_EQ(clock.NowMs(), 0u);
  clock.SleepMs(20);
  EXPECT_EQ(clock.framesRendered(), 1024);  // the first buffer starts within the sleep
  clock.SleepMs(1);
  EXPECT_EQ(clock.framesRendered(), 1024) << "the next buffer starts after 21 ms";
  EXPECT_EQ(clock.NowMs(), 1024u * 1000u / 44100u);
  for (int i = 0; i < 49; ++i) clock.SleepMs(20);  // 1001 ms in all
  EXPECT_GE(clock.framesRendered(), 44100 + 44);
  EXPECT_LT(clock.framesRendered(), 44100 + 44 + 1024);
  EXPECT_EQ(clock.framesRendered() % 1024, 0);
  const std::int64_t frames = clock.framesRendered();
  ASSERT_TRUE(sink.Close(&error)) << error;

  SF_INFO info{};
  SNDFILE* file = sf_open(dir.file("out.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.frames, frames);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  // A short render is a RIFF/WAVE file (its format chunk the extensible kind) of 32-bit floats.
  EXPECT_EQ(info.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
  EXPECT_EQ(test::ReadFile(dir.file("out.wav")).substr(0, 4), "RIFF");
  sf_close(file);
}

TEST(WavSink, UnwritableFileIsRefusedWithItsName) {
  test::TempDir dir;
  WavSink sink;
  std::string error;
  EXPECT_FALSE(sink.Open(dir.file("no/such/dir/out.wav"), &error));
  EXPECT_NE(error.find("no/such/dir/out.wav"), std::string::npos);
}

}  // namespace
}  // namespace zek
