// The engine's side of a song load: the loaded song goes into play under the mix lock, with its
// gearstacks in slot order and at its level; a failed load leaves the output silent and free.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "enginefixture.h"
#include "engine/mixlock.h"
#include "engine/songload.h"
#include "songfile/samplesong.h"
#include "songfile/songwriter.h"
#include "support/tempdir.h"

namespace zek::test {
namespace {

using SongLoad = EngineTest;

// Whether a thread other than this one could take the mix lock now, as the callback tries to.
bool MixLockFree() {
  bool free = false;
  std::thread other([&free] {
    if (mixMutex().try_lock()) {
      free = true;
      mixMutex().unlock();
    }
  });
  other.join();
  return free;
}

TEST_F(SongLoad, SongFilePlaysAtItsLevelWithItsGearstacksInSlotOrder) {
  TempDir dir;
  BuildSampleSong();
  songVolume = 0.5f;
  std::string error;
  ASSERT_TRUE(WriteSong(dir.file("sample.zek").c_str(), 4, &error)) << error;
  ClearMemorySong(*stream);

  ASSERT_TRUE(loadsong(dir.file("sample.zek").c_str(), &error)) << error;
  EXPECT_FALSE(stream->loading);
  EXPECT_TRUE(MixLockFree());
  int expected = 0;
  for (Gearstack& slot : gearstacks) {
    if (slot.instrument == nullptr) continue;
    ASSERT_LT(expected, stream->gearstackCount);
    EXPECT_EQ(stream->gearstackList[expected++], &slot);
  }
  EXPECT_GT(expected, 1);
  EXPECT_EQ(stream->gearstackCount, expected);
  EXPECT_EQ(stream->level.songLevel.load(), 0.125f);
  EXPECT_EQ(stream->level.targetLevel.load(), 0.125f);
  EXPECT_EQ(stream->level.currentLevel.load(), 0.125f);
}

TEST_F(SongLoad, NothingRendersFromTheModelWhileItIsReplaced) {
  MemorySong song(*stream, 1.0f);
  song.AddInstrument(3);
  song.Finish();
  stream->level.fadeStep = 0.01f;
  StreamSongReceiver receiver(*stream);

  receiver.BeginReplace();
  EXPECT_TRUE(stream->loading);
  EXPECT_EQ(stream->gearstackCount, 0);
  EXPECT_FALSE(MixLockFree());
  LoadedSong loaded;
  loaded.level = 0.5f;
  loaded.gearstackSlots[0] = 3;
  loaded.gearstackCount = 1;
  receiver.Install(loaded);
  EXPECT_FALSE(stream->loading);
  EXPECT_TRUE(MixLockFree());
  ASSERT_EQ(stream->gearstackCount, 1);
  EXPECT_EQ(stream->gearstackList[0], &gearstacks[3]);
  EXPECT_EQ(stream->level.currentLevel.load(), 0.5f);
  EXPECT_EQ(stream->level.fadeStep.load(), 0.0f) << "a new song starts without a fade";

  receiver.BeginReplace();
  EXPECT_FALSE(MixLockFree());
  receiver.Abandon();
  EXPECT_FALSE(stream->loading);
  EXPECT_TRUE(MixLockFree());
  EXPECT_EQ(stream->gearstackCount, 0) << "a failed load leaves nothing to render";
}

}  // namespace
}  // namespace zek::test
