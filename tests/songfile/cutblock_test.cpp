// A block cut short at any field of its frame (stored size, name, parameter block), for every
// type the registry knows: the song is refused with the same message naming the field's block,
// its offset, the bytes needed and those left; nothing of it stays in the model; and the object
// whose block was cut keeps what it had, so no half-read parameters are ever used.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "instruments/instrument.h"
#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/registry.h"
#include "songfile/songreader.h"
#include "songfile/songwriter.h"
#include "support/songfixture.h"

namespace zek {
namespace {

enum class FrameField { Size, Name, Parameters };

struct CutCase {
  std::string key;
  bool effect = false;
  FrameField field = FrameField::Size;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  static const char* const kFields[] = {"size", "name", "parameter block"};
  *out << c.key << " cut in its " << kFields[static_cast<int>(c.field)];
}

// Every registered type with every field its frame has: effects store no name.
std::vector<CutCase> AllCases() {
  std::vector<CutCase> cases;
  for (const InstrumentType& type : InstrumentTypes()) {
    for (FrameField field : {FrameField::Size, FrameField::Name, FrameField::Parameters}) {
      cases.push_back({type.key, false, field});
    }
  }
  for (const EffectType& type : EffectTypes()) {
    for (FrameField field : {FrameField::Size, FrameField::Parameters}) cases.push_back({type.key, true, field});
  }
  return cases;
}

// One object of the type under test, instrument or effect, owned until it is handed over.
struct Object {
  explicit Object(const CutCase& c) {
    if (c.effect) {
      effect.reset(MakeEffect(c.key.c_str()));
    } else {
      instrument.reset(MakeInstrument(c.key.c_str()));
    }
  }
  ParamBlockView Params() { return instrument ? instrument->Params() : effect->Params(); }
  // The object as a user of it sees it: name, voices in use and the bytes of its block.
  std::string State() {
    const ParamBlockView view = Params();
    std::string state(reinterpret_cast<const char*>(view.data), static_cast<std::size_t>(view.bytes));
    if (instrument) state += std::string("|") + instrument->name + "|" + std::to_string(instrument->voiceCount);
    return state;
  }
  std::unique_ptr<Instrument> instrument;
  std::unique_ptr<Effect> effect;
};

// Where the cut field starts, counted from the block's type key, and how long it is.
struct FieldSpan {
  std::int64_t offset;
  std::int32_t bytes;
};

FieldSpan SpanOf(const CutCase& c, std::int32_t paramBytes) {
  const std::int32_t nameBytes = c.effect ? 0 : kTypeNameBytes;
  switch (c.field) {
    case FrameField::Size:
      return {kTypeNameBytes, 4};
    case FrameField::Name:
      return {kTypeNameBytes + 4, kTypeNameBytes};
    case FrameField::Parameters:
      break;
  }
  return {kTypeNameBytes + 4 + nameBytes, paramBytes};
}

class CutBlock : public ::testing::TestWithParam<CutCase> {
 protected:
  void SetUp() override { test::FreshModel(); }

  test::TempDir dir;
};

TEST_P(CutBlock, RefusesTheSongWithTheFieldAndKeepsNothingHalfRead) {
  const CutCase& c = GetParam();
  // The source differs from a new object in its name and first knob, so that a half-read block
  // would show.
  Object source(c);
  const ParamBlockView view = source.Params();
  ASSERT_FALSE(view.floats.empty());
  *test::FieldAt(view, view.floats[0].offset) = 0.123f;
  if (source.instrument) std::strcpy(source.instrument->name, "from the file");
  const FieldSpan span = SpanOf(c, view.bytes);
  const std::int32_t cut = span.bytes / 2;

  // The whole song: a gearstack with the object, cut inside the field.
  if (c.effect) {
    test::SetGearstack(0, MakeInstrument("protobass"), {source.effect.release()});
  } else {
    test::SetGearstack(0, source.instrument.release());
  }
  SongLayout layout;
  const std::string path = test::WriteModel(dir, "cut.zek", 4, &layout);
  const std::int64_t blockAt = layout.at.at(c.effect ? "stack[0].effect[0]" : "stack[0].instrument");
  test::Truncate(path, blockAt + span.offset + cut);
  std::string error;
  EXPECT_FALSE(LoadSong(path.c_str(), &error));
  const std::string block = c.effect ? "effect \"" + c.key + "\" 0 of slot 0" : "instrument \"" + c.key + "\" of slot 0";
  EXPECT_EQ(error, "byte " + std::to_string(blockAt + span.offset) + ": the file ends early in block of " + block +
                       " (" + std::to_string(span.bytes) + " bytes needed, " + std::to_string(cut) + " left)");
  EXPECT_TRUE(test::ModelIsEmpty()) << test::DumpModel();

  // The block alone, read into an object of the type: it keeps what it had.
  const std::string song = test::ReadFile(path);
  const std::string cutBlock = song.substr(static_cast<std::size_t>(blockAt));
  Object target(c);
  const std::string before = target.State();
  SongReader reader;
  reader.OpenMemory(cutBlock.data(), cutBlock.size());
  char key[kTypeNameBytes];
  reader.ReadPlain(key, sizeof key);
  EXPECT_EQ(std::string(key), c.key);
  const bool loaded = c.effect ? LoadEffectBlock(*target.effect, reader, 4)
                               : LoadInstrumentBlock(*target.instrument, reader, 4);
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(reader.Refused());
  EXPECT_EQ(target.State(), before) << "the cut block changed the object";
}

std::string CaseName(const ::testing::TestParamInfo<CutCase>& param) {
  static const char* const kFields[] = {"Size", "Name", "Parameters"};
  std::string name;
  for (char ch : param.param.key) {
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  }
  return name + "Cut" + kFields[static_cast<int>(param.param.field)];
}

INSTANTIATE_TEST_SUITE_P(EveryType, CutBlock, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace zek
