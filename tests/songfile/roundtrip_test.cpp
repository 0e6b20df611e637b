// Writing the sample song in every version and loading it back: the model comes back field by
// field, knobs bind to the song, instrument and effect floats they were recorded on, and a
// second write gives the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "instruments/instrument.h"
#include "song/songmodel.h"
#include "songfile/knobtarget.h"
#include "songfile/loader.h"
#include "songfile/loadreport.h"
#include "songfile/samplesong.h"
#include "support/songfixture.h"

namespace zek {
namespace {

// The tempo factor that loading applies to versions 0 to 3.
constexpr float kOldTempoScale = 0.9842857f;

class RoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(RoundTrip, WriteLoadWriteKeepsEveryField) {
  const int version = GetParam();
  test::TempDir dir;
  BuildSampleSong();
  const float tempo = songTempo;
  const std::string built = test::DumpModel(version, false);
  // Two dumps of the built model; only the one made with true is compared after the first load,
  // and only for version 4.
  const std::string builtBlocks = test::DumpModel(version, true);

  const std::string first = test::WriteModel(dir, "first.zek", version);
  std::string error;
  ASSERT_TRUE(LoadSong(first.c_str(), &error)) << error;
  EXPECT_EQ(versionIndex, version);
  // Tempo is the one field that the load changes on purpose: versions 0 to 3 come back scaled.
  EXPECT_EQ(songTempo, version < 4 ? tempo * kOldTempoScale : tempo);
  // The message after << is evaluated only on failure, when the list is not empty, so front() has
  // an element to return.
  EXPECT_TRUE(LoadProblems().empty()) << LoadProblems().front();
  EXPECT_EQ(test::DiffLines(built, test::DumpModel(version, false)), "");
  if (version == 4) {
    EXPECT_EQ(test::DiffLines(builtBlocks, test::DumpModel(version, true)), "");
  }

  // Loaded once, the model writes the same file again and loads to the same model.
  const std::string loaded = test::DumpModel(version, true);
  // Puts back the tempo that the load scaled for old versions; otherwise the second write would
  // store the scaled value and its bytes would differ from the first file.
  songTempo = tempo;
  const std::string second = test::WriteModel(dir, "second.zek", version);
  EXPECT_TRUE(test::ReadFile(first) == test::ReadFile(second)) << "the second write differs";
  ASSERT_TRUE(LoadSong(second.c_str(), &error)) << error;
  EXPECT_EQ(test::DiffLines(loaded, test::DumpModel(version, true)), "");
}

INSTANTIATE_TEST_SUITE_P(AllVersions, RoundTrip, ::testing::Values(0, 1, 2, 3, 4));

TEST(KnobBinding, RecordedKnobsBindToSongInstrumentAndEffectFloats) {
  test::TempDir dir;
  BuildSampleSong();
  const std::string path = test::WriteModel(dir, "knobs.zek", 4);
  std::string error;
  ASSERT_TRUE(LoadSong(path.c_str(), &error)) << error;
  const Song& song = *theSong;
  // The sample song records 10 knobs: the song's tempo and volume, instrument floats and effect
  // floats. The last one was recorded with no knob left.
  ASSERT_EQ(song.numKnobrecs, 10);
  EXPECT_EQ(song.knobrecs[0].knob, &songTempo);
  EXPECT_EQ(song.knobrecs[1].knob, &songVolume);
  const ParamBlockView bass = gearstacks[5].instrument->Params();
  EXPECT_EQ(song.knobrecs[2].knob, reinterpret_cast<float*>(bass.data + bass.floats[0].offset));
  const ParamBlockView echo = gearstacks[0].effects[0]->Params();
  // The float 52 bytes into the first effect's parameters of slot 0, which FindKnobTarget names
  // echoTable[5] below.
  EXPECT_EQ(song.knobrecs[3].knob, reinterpret_cast<float*>(echo.data + 52));
  const KnobTarget target = FindKnobTarget(song.knobrecs[3].knob);
  EXPECT_EQ(target.owner, KnobOwner::Effect);
  EXPECT_EQ(target.slot, 0);
  EXPECT_EQ(target.effect, 0);
  EXPECT_EQ(target.field, "echoTable[5]");
  const ParamBlockView secondEcho = gearstacks[5].effects[1]->Params();
  EXPECT_EQ(song.knobrecs[8].knob, reinterpret_cast<float*>(secondEcho.data + secondEcho.floats[0].offset));
  EXPECT_EQ(song.knobrecs[9].knob, nullptr) << "its knob was gone when the song was saved";
  // Knobrecs 3 to 8 must all bind, including those not checked one by one above.
  for (int i = 3; i <= 8; ++i) EXPECT_NE(song.knobrecs[i].knob, nullptr) << "knobrec " << i;
}

}  // namespace
}  // namespace zek
