// The render's virtual clock: sleeps write the buffers that fall due, time is frames written,
// and the per-song cut.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "app/render.h"
#include "audio/audiostream.h"
#include "support/tempdir.h"

namespace zek {
namespace {

TEST(RenderClock, SleepsWriteTheBuffersThatFallDueAndTimeIsFramesWritten) {
  ASSERT_EQ(audioStream, nullptr) << "without a stream the clock writes silence";
  test::TempDir dir;
  RenderClock clock;
  std::string error;
  ASSERT_TRUE(clock.Open(dir.file("out.wav"), &error)) << error;
  EXPECT_EQ(clock.NowMs(), 0u);
  clock.SleepMs(20);
  EXPECT_EQ(clock.framesWritten(), 1024);  // the first buffer starts within the sleep
  clock.SleepMs(1);
  EXPECT_EQ(clock.framesWritten(), 1024) << "the next buffer starts after 21 ms";
  EXPECT_EQ(clock.NowMs(), 1024u * 1000u / 44100u);
  for (int i = 0; i < 49; ++i) clock.SleepMs(20);  // 1001 ms in all
  EXPECT_GE(clock.framesWritten(), 44100 + 44);
  EXPECT_LT(clock.framesWritten(), 44100 + 44 + 1024);
  EXPECT_EQ(clock.framesWritten() % 1024, 0);
  const std::int64_t frames = clock.framesWritten();
  ASSERT_TRUE(clock.Close(&error)) << error;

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

TEST(RenderClock, CutIsReachedExactlyAfterTheArmedFrames) {
  RenderClock clock;  // no file: the frames are counted only
  clock.SleepMs(20);
  clock.Arm(1500);
  EXPECT_FALSE(clock.CutReached());
  clock.SleepMs(20);
  EXPECT_FALSE(clock.CutReached());
  clock.SleepMs(20);
  EXPECT_TRUE(clock.CutReached());
  clock.Arm(0);
  EXPECT_TRUE(clock.CutReached());
}

TEST(RenderClock, UnwritableFileIsRefusedWithItsName) {
  test::TempDir dir;
  RenderClock clock;
  std::string error;
  EXPECT_FALSE(clock.Open(dir.file("no/such/dir/out.wav"), &error));
  EXPECT_NE(error.find("no/such/dir/out.wav"), std::string::npos);
}

}  // namespace
}  // namespace zek
