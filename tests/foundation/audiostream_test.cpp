// The stream's part list and the callback's silent modes, driven without a device.
#include <gtest/gtest.h>

#include <vector>

#include "audio/audiostream.h"
#include "audio/mixlock.h"
#include "song/songmodel.h"

namespace zek {
namespace {

TEST(ActiveParts, PlayMovesToTheEndAndRemoveKeepsOrder) {
  AudioStream stream;
  Part a(0), b(1), c(2);
  playpart(stream, &a);
  playpart(stream, &b);
  playpart(stream, &c);
  playpart(stream, &a);  // already active: moves to the end, never twice
  ASSERT_EQ(stream.activePartCount, 3);
  EXPECT_EQ(stream.activeParts[0].part, &b);
  EXPECT_EQ(stream.activeParts[1].part, &c);
  EXPECT_EQ(stream.activeParts[2].part, &a);

  Part stranger(3);
  removepart(stream, &stranger);
  EXPECT_EQ(stream.activePartCount, 3);
  removepart(stream, &c);
  ASSERT_EQ(stream.activePartCount, 2);
  EXPECT_EQ(stream.activeParts[0].part, &b);
  EXPECT_EQ(stream.activeParts[1].part, &a);

  clearstream(stream);
  EXPECT_EQ(stream.activePartCount, 0);
  EXPECT_TRUE(stream.loading);
}

TEST(Callback, WritesSilenceWhileTheMixLockIsHeldOrAFlagIsUp) {
  AudioStream stream;
  stream.left = new float[1024]();
  stream.right = new float[1024]();
  stream.buffersize = stream.allocatedFrames = 1024;
  std::vector<float> out(2048, 1.0f);
  {
    MixGuard guard;  // the main thread is changing the song
    RenderCallback(stream, out.data(), 1024);
  }
  for (float s : out) ASSERT_EQ(s, 0.0f);
  for (auto* flag : {&stream.loading, &stream.paused}) {
    std::fill(out.begin(), out.end(), 1.0f);
    *flag = true;
    RenderCallback(stream, out.data(), 1024);
    *flag = false;
    for (float s : out) ASSERT_EQ(s, 0.0f);
  }
}

}  // namespace
}  // namespace zek
