// The song's active-part list and the callback's silent modes, driven without a device.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audiostream.h"
#include "engine/mixlock.h"
#include "song/activeparts.h"
#include "song/songmodel.h"

namespace zek {
namespace {

// playpart appends a part; playing an active part again moves it to the end, so each part is
// listed at most once.
TEST(ActiveParts, PlayMovesToTheEndAndRemoveKeepsOrder) {
  auto song = std::make_unique<Song>();
  Part a(0), b(1), c(2);
  playpart(*song, &a);
  playpart(*song, &b);
  playpart(*song, &c);
  playpart(*song, &a);  // already active: moves to the end, never twice
  ASSERT_EQ(song->activePartCount, 3);
  EXPECT_EQ(song->activeParts[0].part, &b);
  EXPECT_EQ(song->activeParts[1].part, &c);
  EXPECT_EQ(song->activeParts[2].part, &a);

  Part stranger(3);
  // Removing a part that is not in the list leaves the count unchanged.
  removepart(*song, &stranger);
  EXPECT_EQ(song->activePartCount, 3);
  // Removing from the middle closes the gap and keeps the remaining order: b, then a.
  removepart(*song, &c);
  ASSERT_EQ(song->activePartCount, 2);
  EXPECT_EQ(song->activeParts[0].part, &b);
  EXPECT_EQ(song->activeParts[1].part, &a);

  AudioStream stream;
  stream.song = song.get();
  // clearstream empties the song's active list and raises the loading flag.
  clearstream(stream);
  EXPECT_EQ(song->activePartCount, 0);
  EXPECT_TRUE(stream.loading);
}

TEST(Callback, WritesSilenceWhileTheMixLockIsHeldOrAFlagIsUp) {
  AudioStream stream;
  stream.left = new float[1024]();
  stream.right = new float[1024]();
  stream.buffersize = stream.allocatedFrames = 1024;
  // The output is filled with 1.0 so that zeros prove the callback wrote all 2048 interleaved
  // samples, 1024 frames times two channels.
  std::vector<float> out(2048, 1.0f);
  {
    MixGuard guard;  // the main thread is changing the song
    RenderCallback(stream, out.data(), 1024);
  }
  for (float s : out) ASSERT_EQ(s, 0.0f);
  // Each flag is raised alone and lowered again, so each one on its own must silence the output.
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
