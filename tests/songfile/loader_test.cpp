// The loader's rules: file sizes of each version, the tempo correction, where gearstacks go,
// where sparts look for their parts, and how unknown types are passed over.
#include <gtest/gtest.h>

#include <string>

#include "base/debuglog.h"
#include "instruments/instrument.h"
#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/loadreport.h"
#include "songfile/registry.h"
#include "songfile/songreceiver.h"
#include "songfile/samplesong.h"
#include "support/songfixture.h"

namespace zek {
namespace {

// The factor the loader is expected to apply to the stored tempo of versions 0 to 3; version 4
// keeps the tempo as stored. Tests compare with EXPECT_EQ, so the expected value must be the same
// single-precision product: 0.5f gives 0.49214286f.
constexpr float kOldTempoScale = 0.9842857f;

// Each test starts from a fresh model and ends with the debug log turned off, so a test that calls
// setdebuglog does not write into the log of later tests.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override { test::FreshModel(); }
  void TearDown() override { disabledebuglog(); }
  // Clears error first so a message left by an earlier load is not read as the result of this one;
  // with no receiver the load runs without callbacks.
  bool Load(const std::string& path, SongReceiver* receiver = nullptr) {
    error.clear();
    return LoadSong(path.c_str(), &error, receiver);
  }
  // Number of lines of the debug log that contain `text`.
  int LogLines(const std::string& text) const {
    const std::string log = test::ReadFile(logPath);
    int count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  test::TempDir dir;
  // Built from dir, so dir must stay declared before logPath: members are initialised in
  // declaration order.
  std::string logPath = dir.file("log.txt");
  std::string error;
};

// Versions 0 to 3 write an empty model in 8454 bytes and version 4 in 8514, 60 more. Each must
// load back as empty, report its own version and list no problems.
TEST_F(Loader, EmptySongHasTheSizeOfItsVersionAndLoads) {
  const struct {
    int version;
    std::int64_t bytes;
  } cases[] = {{0, 8454}, {1, 8454}, {2, 8454}, {3, 8454}, {4, 8514}};
  for (const auto& c : cases) {
    test::FreshModel();
    const std::string path = test::WriteModel(dir, "empty.zek", c.version);
    EXPECT_EQ(test::FileSize(path), c.bytes) << "version " << c.version;
    // Filling the model first shows that the load replaced it, rather than the model being empty
    // from FreshModel.
    BuildSampleSong();  // something to replace
    ASSERT_TRUE(Load(path)) << error;
    EXPECT_EQ(versionIndex, c.version);
    EXPECT_TRUE(test::ModelIsEmpty());
    EXPECT_TRUE(LoadProblems().empty());
  }
}

// The block is measured as the distance from the part's block to the song block, so the song block
// must follow the only part. Worked: version 0 with two events gives 98 + 2 * 28 = 154 bytes, and
// versions 1 and 4 with none give 106.
TEST_F(Loader, PartBlockIs98BytesInZek01And106AfterAndOldPartsKeepTheDefaultViewSize) {
  for (int version : {0, 1, 4}) {
    for (int events : {0, 2}) {
      test::FreshModel();
      Part& part = test::AddPart(3, 0, events == 0 ? std::vector<std::pair<int, int>>{}
                                                   : std::vector<std::pair<int, int>>{{60, 0}, {62, 100}});
      part.viewWidth = 640;
      part.viewHeight = 480;
      SongLayout layout;
      const std::string path = test::WriteModel(dir, "part.zek", version, &layout);
      const std::int64_t blockBytes = layout.at.at("songBlock") - layout.at.at("part[0].block");
      EXPECT_EQ(blockBytes, (version == 0 ? 98 : 106) + 28 * events) << "version " << version;
      ASSERT_TRUE(Load(path)) << error;
      ASSERT_NE(partSlots[3], nullptr);
      // A version 0 file yields 450 by 300 in place of the 640 by 480 set before writing; later
      // versions keep the set size.
      EXPECT_EQ(partSlots[3]->viewWidth, version == 0 ? 450 : 640);
      EXPECT_EQ(partSlots[3]->viewHeight, version == 0 ? 300 : 480);
      EXPECT_EQ(partSlots[3]->eventCount, events);
    }
  }
}

// Version 4 keeps the tempo as written. Versions 0 and 3 come back multiplied by kOldTempoScale,
// and the product is compared exactly as a float.
TEST_F(Loader, TempoOfOlderVersionsIsCorrectedInSinglePrecision) {
  for (int version : {0, 3, 4}) {
    test::FreshModel();
    songTempo = 0.5f;
    const std::string path = test::WriteModel(dir, "tempo.zek", version);
    ASSERT_TRUE(Load(path)) << error;
    const float expected = version < 4 ? 0.5f * kOldTempoScale : 0.5f;
    EXPECT_EQ(songTempo, expected) << "version " << version;
  }
  // Pins the single-precision product, so a change in how the factor is rounded shows up here and
  // not only as a mismatch in the loop.
  EXPECT_EQ(0.5f * kOldTempoScale, 0.49214286f);
}

// Records what a load hands over.
struct RecordingReceiver final : SongReceiver {
  void BeginReplace() override { calls += "begin "; }
  void Install(const LoadedSong& song) override {
    calls += "install ";
    installed = song;
  }
  void Abandon() override { calls += "abandon "; }
  std::string calls;
  LoadedSong installed;
};

TEST_F(Loader, GearstacksAreHandedOverInSlotOrderWhateverTheFileOrder) {
  test::SetGearstack(2, MakeInstrument("protobass"));
  test::SetGearstack(5, MakeInstrument("protobass"));
  // Distinct names show which stored block ended up in which slot once the slot numbers in the
  // file are swapped.
  std::snprintf(gearstacks[2].instrument->name, kTypeNameBytes, "two");
  std::snprintf(gearstacks[5].instrument->name, kTypeNameBytes, "five");
  SongLayout layout;
  const std::string path = test::WriteModel(dir, "order.zek", 4, &layout);
  // Swap the slot numbers: the file now holds slot 5 ("two") first, then slot 2 ("five").
  test::PatchInt32(path, layout.at.at("stack[0].slot"), 5);
  test::PatchInt32(path, layout.at.at("stack[1].slot"), 2);

  RecordingReceiver receiver;
  ASSERT_TRUE(Load(path, &receiver)) << error;
  // A successful load announces the replacement once and installs once, with no abandon.
  EXPECT_EQ(receiver.calls, "begin install ");
  ASSERT_EQ(receiver.installed.gearstackCount, 2);
  // The slots come out ascending (2, then 5) even though the file now lists slot 5 first.
  EXPECT_EQ(receiver.installed.gearstackSlots[0], 2);
  EXPECT_EQ(receiver.installed.gearstackSlots[1], 5);
  EXPECT_STREQ(gearstacks[2].instrument->name, "five");
  EXPECT_STREQ(gearstacks[5].instrument->name, "two");
  // Compared exactly with the float product 0.5f * 0.5f * 0.5f, which is 0.125f.
  EXPECT_EQ(receiver.installed.level, 0.5f * 0.5f * 0.5f);
}

// A file refused before the model is touched gives no callbacks. A file that fails part way
// through gives begin then abandon, never install.
TEST_F(Loader, ReceiverHearsOfAFailureOnlyOnceTheModelWasTouched) {
  const std::string good = test::WriteModel(dir, "good.zek", 4);
  const std::string cut = dir.file("cut.zek");
  {
    std::FILE* file = std::fopen(cut.c_str(), "wb");
    const std::string bytes = test::ReadFile(good);
    std::fwrite(bytes.data(), 1, bytes.size() - 8, file);  // cut inside the song block
    std::fclose(file);
  }
  const std::string notASong = dir.file("text.zek");
  {
    std::FILE* file = std::fopen(notASong.c_str(), "wb");
    std::fputs("this is not a song file at all, only some text that is long enough", file);
    std::fclose(file);
  }
  RecordingReceiver receiver;
  // The text file is refused without a single callback, so the receiver's record stays empty.
  EXPECT_FALSE(Load(notASong, &receiver));
  EXPECT_EQ(receiver.calls, "") << "the previous song stays as it was";
  EXPECT_FALSE(Load(cut, &receiver));
  // The same receiver is reused; its record was empty after the first load, so this string holds
  // only the calls of the cut file.
  EXPECT_EQ(receiver.calls, "begin abandon ");
}

TEST_F(Loader, SpartsSearchOnlyUpToTheSlotOfTheLastPartInTheFile) {
  // Two parts in slots 0 and 7. The spart at 0 points at the part in slot 7, and the spart at 100
  // at the part in slot 0.
  Part& first = test::AddPart(0, 0);
  Part& second = test::AddPart(7, 0);
  test::AddSpart(&second, 0);
  test::AddSpart(&first, 100);
  SongLayout layout;
  const std::string path = test::WriteModel(dir, "search.zek", 4, &layout);
  ASSERT_TRUE(Load(path)) << error;
  EXPECT_EQ(theSong->parts[0].part, partSlots[7]);
  EXPECT_EQ(theSong->parts[1].part, partSlots[0]);

  // Stored in the order 7, 0 (slot numbers and ids swapped, blocks of the same size): the
  // search covers slot 0 only, so the spart on the part of slot 7 finds nothing.
  test::PatchInt32(path, layout.at.at("part[0].slot"), 7);
  // The int at offset 64 of each block is swapped together with the slot, so that, as checked
  // below, the part loaded into slot 7 carries id 7.
  test::PatchInt32(path, layout.at.at("part[0].block") + 64, 7);
  test::PatchInt32(path, layout.at.at("part[1].slot"), 0);
  test::PatchInt32(path, layout.at.at("part[1].block") + 64, 0);
  ASSERT_TRUE(Load(path)) << error;
  ASSERT_NE(partSlots[7], nullptr);
  EXPECT_EQ(partSlots[7]->id, 7);
  // The last part in the file is now the one in slot 0. The search stops there, so the spart that
  // names slot 7 is left without a part even though slot 7 is filled.
  EXPECT_EQ(theSong->parts[0].part, nullptr);
  EXPECT_EQ(theSong->parts[1].part, partSlots[0]);
}

TEST_F(Loader, UnknownTypesAreSkippedAndTheRestOfTheFileLoads) {
  // Slot 1 holds an instrument of an unknown type with 300 bytes of payload, and a chain whose
  // middle effect is of an unknown type between two known ones.
  test::SetGearstack(1, new test::RawInstrument("mystery", std::vector<std::uint8_t>(300, 0x55)),
                     {MakeEffect("gapan"), new test::RawEffect("gapan2"), MakeEffect("gapan")});
  Instrument* later = MakeInstrument("protobass");
  test::SetGearstack(4, later);
  const ParamBlockView view = later->Params();
  // A knob on the first float of the instrument in slot 4, which the file stores after the skipped
  // blocks. It binds only if skipping stepped over exactly the unknown bytes.
  test::AddKnobrec(test::FieldAt(view, view.floats[0].offset));
  Part& part = test::AddPart(2, 4, {{40, 0}});
  test::AddSpart(&part, 0);
  const std::string path = test::WriteModel(dir, "unknown.zek", 4);
  const std::string expected = test::DumpModel();

  ASSERT_TRUE(Load(path)) << error;
  // An unknown instrument leaves a null, and an unknown effect a null entry. The chain keeps all 3
  // entries, so the effects after it stay at their indexes.
  EXPECT_EQ(gearstacks[1].instrument, nullptr);
  ASSERT_EQ(gearstacks[1].effectCount, 3);
  EXPECT_NE(gearstacks[1].effects[0], nullptr);
  EXPECT_EQ(gearstacks[1].effects[1], nullptr);
  EXPECT_NE(gearstacks[1].effects[2], nullptr);
  // Everything after the skipped blocks, the knob in a later instrument included, is intact.
  const ParamBlockView loaded = gearstacks[4].instrument->Params();
  EXPECT_EQ(theSong->knobrecs[0].knob, test::FieldAt(loaded, loaded.floats[0].offset));
  // One problem per skipped block, in file order; an effect is named by its position in the chain.
  ASSERT_EQ(LoadProblems().size(), 2u);
  EXPECT_EQ(LoadProblems()[0], "slot 1: unknown instrument \"mystery\" - not loaded");
  EXPECT_EQ(LoadProblems()[1], "slot 1: unknown effect \"gapan2\" (chain entry 1) - not loaded");
  // The warning counter is cleared by a load that succeeds, even when that load listed problems.
  EXPECT_EQ(loadWarnings, 0) << "reset after a successful load";
  const std::string actual = test::DumpModel();
  EXPECT_NE(actual.find("part 2 "), std::string::npos);
  EXPECT_NE(actual.find("spart 2 at 0"), std::string::npos);
}

TEST_F(Loader, OnlyTheFirstFiveProblemsAreLoggedButEveryBlockIsSkipped) {
  // Seven instruments of unknown types in slots 0 to 6, so the problems outnumber the five that
  // are logged.
  for (int slot = 0; slot < 7; ++slot) {
    test::SetGearstack(slot, new test::RawInstrument(("nokey" + std::to_string(slot)).c_str()));
  }
  // A key filling all 64 bytes is cut to 63 characters: still unknown, still skipped.
  test::SetGearstack(7, new test::RawInstrument(std::string(70, 'x').c_str()));
  test::AddPart(9, 0, {{50, 0}});
  SongLayout layout;
  const std::string path = test::WriteModel(dir, "seven.zek", 4, &layout);
  // Overwrites the last byte of slot 7's 64-byte key with a non-zero byte, so no terminator falls
  // inside the field. The loader still cuts the key to 63 characters, as the last problem shows.
  test::PatchBytes(path, layout.at.at("stack[7].instrument") + 63, "y");
  setdebuglog(logPath.c_str());
  ASSERT_TRUE(Load(path)) << error;
  // Eight unknown instruments produce only five CAUTION lines, yet each of the eight logs a failed
  // load and is listed as a problem.
  EXPECT_EQ(LogLines("CAUTION: unknown instrument"), 5);
  EXPECT_EQ(LogLines("main: failed to load instrument"), 8);
  EXPECT_EQ(LoadProblems().size(), 8u);
  EXPECT_EQ(LoadProblems()[7], "slot 7: unknown instrument \"" + std::string(63, 'x') + "\" - not loaded");
  // The part stored after all eight skipped blocks loads with its event intact.
  ASSERT_NE(partSlots[9], nullptr);
  EXPECT_EQ(partSlots[9]->events[0].note, 50);
}

TEST_F(Loader, AFileWithAnotherMagicIsRefusedAndTheSongStaysLoaded) {
  BuildSampleSong();
  const std::string good = test::WriteModel(dir, "good.zek", 4);
  ASSERT_TRUE(Load(good)) << error;
  const std::string before = test::DumpModel();
  const std::string bad = test::WriteModel(dir, "bad.zek", 4);
  // The version 4 file is first loaded as good, then its magic is replaced at the byte that the
  // error names.
  test::PatchBytes(bad, 8196, "ZEK06");
  EXPECT_FALSE(Load(bad));
  EXPECT_EQ(error, "byte 8196: not a song file: the magic is \"ZEK06\", not ZEK01..ZEK05");
  // The version and the whole model stay those of the good load after a refused file, whether its
  // magic is wrong or it does not exist.
  EXPECT_EQ(versionIndex, 4);
  EXPECT_EQ(test::DiffLines(before, test::DumpModel()), "");
  EXPECT_FALSE(Load(dir.file("missing.zek")));
  // The reason after the colon is the platform's text for a missing file.
  EXPECT_EQ(error, "cannot open the file: No such file or directory");
  EXPECT_EQ(test::DiffLines(before, test::DumpModel()), "");
}

// Knobs bind only to songTempo, songVolume and float fields of a parameter block. Entries that
// point anywhere else are found as the byte count says, so that later entries stay in step.
TEST_F(Loader, KnobsBindOnlyToFloatParameters) {
  BuildSampleSong();
  SongLayout layout;
  const std::string path = test::WriteModel(dir, "narrow.zek", 4, &layout);
  ParamBlockView xnes = gearstacks[0].instrument->Params();
  std::int32_t intField = 0;
  while (IsFloatFieldStart(xnes, intField)) intField += 4;
  const std::int64_t xnesBlock = layout.at.at("stack[0].instrument") + 64 + 4 + 64;
  const std::int64_t bassBlock = layout.at.at("stack[2].instrument") + 64 + 4 + 64;
  const std::int64_t positions[] = {
      layout.at.at("songTempo") + 1,      // the middle of a float
      xnesBlock + intField,               // an int field of an instrument block
      bassBlock,                          // protobass cutoff: a float field
      layout.at.at("knobrec[0].record"),  // a knobrec record, read into a scratch buffer
  };
  test::PatchInt32(path, 0, 4);
  // Entry i gets the byte position positions[i] at 4 + 4i and the value 0x4B000001 + i at 4100 +
  // 4i; the trailing comment ties these to knobrecs 0 to 3.
  for (int i = 0; i < 4; ++i) {
    test::PatchInt32(path, 4 + 4 * i, static_cast<std::int32_t>(positions[i]));
    test::PatchInt32(path, 4100 + 4 * i, static_cast<std::int32_t>(0x4B000001 + i));  // knobrecs 0..3
  }
  ASSERT_TRUE(Load(path)) << error;
  EXPECT_EQ(theSong->knobrecs[0].knob, nullptr);
  EXPECT_EQ(theSong->knobrecs[1].knob, nullptr);
  const ParamBlockView bass = gearstacks[5].instrument->Params();
  // The third stack in the file sits in slot 5, so the knob binds to the start of slot 5's
  // parameter data, which is its first float field.
  EXPECT_EQ(theSong->knobrecs[2].knob, reinterpret_cast<float*>(bass.data));
  EXPECT_EQ(theSong->knobrecs[3].knob, nullptr);
  // One problem for each of the three unbound knobs. The one for knob 0 names byte 8202, the
  // position songTempo + 1 written above.
  ASSERT_EQ(LoadProblems().size(), 3u);
  EXPECT_EQ(LoadProblems()[0], "knob 0 (byte 8202) is not a float parameter - not bound");
  EXPECT_EQ(LoadProblems()[2],
            "knob 3 (byte " + std::to_string(positions[3]) + ") is not a float parameter - not bound");
}

// Each phrase is counted over the whole log. The counts follow the sample song: 5 stacks give 5
// instrument loads, 5 loaded-instrument lines and 5 effect loads.
TEST_F(Loader, LogsTheLoadInTheTraceVocabulary) {
  BuildSampleSong();
  const std::string path = test::WriteModel(dir, "log.zek", 4);
  setdebuglog(logPath.c_str());
  ASSERT_TRUE(Load(path)) << error;
  const struct {
    const char* line;
    int count;
  } expected[] = {
      {"main: load song", 1},          {"kfsaveknobs: loading header", 1},
      {"main: numstacks=5", 1},        {"main: loading stack 2 -> slot 5", 1},
      {"main: loading instrument", 5}, {"main: loaded instrument [", 5},
      {"main: loading effects", 5},    {"main: loading stacklist", 1},
      {"main: numparts=5", 1},         {"main: loading part 4 to slot 6", 1},
      {"main: loading song", 1},       {"song: loaded 6 sparts", 1},
      {"kfclose: remapping knobs", 1}, {"song: remapped knob 0 ($4B000001 -> $", 1},
      {"kfread: knob ", 9},            {"main: adding gearstack 12", 1},
      {"main: load took ", 1},
  };
  for (const auto& [line, count] : expected) EXPECT_EQ(LogLines(line), count) << line;
}

}  // namespace
}  // namespace zek
