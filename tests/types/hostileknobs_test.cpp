// Whatever a song file or knob automation puts into the knobs of any registered type (NaN,
// infinities, huge or out-of-range values), every sample it puts out is finite and nothing
// reads outside its tables (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "base/notetable.h"
#include "types/blockbytes.h"
#include "types/blockfacts.h"
#include "types/hostilesound.h"

namespace zek::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kBadValues[] = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 1e30f, -1e30f, 1e20f,
                            -7.0f, -3.0f, -1.0f, 0.0f, 2.0f, 3.0f};
constexpr int kBlocks = 40;
constexpr int kEffectBlocks = 20;

class HostileKnobs : public ::testing::TestWithParam<RegisteredType> {
 protected:
  void SetUp() override {
    BuildNoteTables();
    framesPer1600Ticks = 3445;  // 120 bpm
    sound = FindSoundFacts(GetParam().key);
    ASSERT_NE(sound, nullptr) << "no row for \"" << GetParam().key << "\" in tests/types/soundfacts.cpp";
    block = FindBlockFacts(GetParam().key);
    ASSERT_NE(block, nullptr) << "no row for \"" << GetParam().key << "\" in tests/types/blockfacts.cpp";
    ASSERT_TRUE(probe.made());
    base = SoundBlock(GetParam(), *sound);
  }
  TypeKind kind() const { return GetParam().kind; }
  // The switch setting for case number `n`; none when the type has no switch.
  void Vary(std::string& stored, std::size_t n) const {
    if (sound->variationOffset < 0) return;
    const double value = sound->variationValues[n % sound->variationValues.size()];
    PokeBlock(stored, kind(), {sound->variationOffset, sound->variationType, value});
  }

  const SoundFacts* sound = nullptr;
  const BlockFacts* block = nullptr;
  TypeObject probe{GetParam()};  // holds the knob table the cases walk
  std::string base;              // the block every case starts from
};

// One knob at a time at every bad value, on a mono and a polyphonic instrument, arriving from
// the file or written by automation once the object is loaded.
TEST_P(HostileKnobs, EachKnobAtEveryBadValueKeepsEverySampleFinite) {
  struct Case {
    const FloatField* field;
    float value;
    bool mono;
    bool fromFile;
  };
  std::vector<Case> cases;
  std::vector<std::string> blocks;
  const std::span<const FloatField> fields = probe.Params().floats;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    for (std::size_t j = 0; j < std::size(kBadValues); ++j) {
      for (const bool mono : {false, true}) {
        if (mono && block->monoOffset < 0) continue;
        const Case c{&fields[i], kBadValues[j], mono, (i + j + (mono ? 1 : 0)) % 2 == 0};
        std::string& stored = blocks.emplace_back(base);
        for (const Poke& poke : sound->exercise) PokeBlock(stored, kind(), poke);
        Vary(stored, i + j);
        if (c.mono) PokeBlock(stored, kind(), {block->monoOffset, FieldType::Byte, 1});
        if (c.fromFile) SetField(stored, kind(), *c.field, c.value);
        cases.push_back(c);
      }
    }
  }
  BlockSequence loads(GetParam().key, blocks);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field->name) + " = " + std::to_string(c.value) + (c.mono ? ", mono" : "") +
                 (c.fromFile ? ", from the file" : ", by automation"));
    const auto object = NextLoaded(loads, GetParam());
    ASSERT_NE(object, nullptr);
    if (!c.fromFile) SetField(*object, *c.field, c.value);
    if (Instrument* instrument = object->instrument()) {
      for (int note : {0, 60, 119}) instrument->NoteOn(note, 1.0f, 300, 119, 10);
      ASSERT_EQ(RenderNonFinite(*instrument, kBlocks), "");
    } else {
      ASSERT_EQ(ProcessNonFinite(*object->effect(), kEffectBlocks), "");
    }
  }
}

// Every knob at once at the same bad value, and a note whose velocity is that value too.
TEST_P(HostileKnobs, EveryKnobAtOnceAtEveryBadValueKeepsEverySampleFinite) {
  struct Case {
    float value;
    bool fromFile;
    std::size_t setting;
  };
  std::vector<Case> cases;
  std::vector<std::string> blocks;
  const std::size_t settings = std::max<std::size_t>(1, sound->variationValues.size());
  for (const float value : kBadValues) {
    for (const bool fromFile : {true, false}) {
      for (std::size_t n = 0; n < settings; ++n) {
        std::string& stored = blocks.emplace_back(base);
        for (const Poke& poke : sound->exercise) PokeBlock(stored, kind(), poke);
        Vary(stored, n);
        if (fromFile) {
          for (const FloatField& field : probe.Params().floats) SetField(stored, kind(), field, value);
        }
        cases.push_back({value, fromFile, n});
      }
    }
  }
  BlockSequence loads(GetParam().key, blocks);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.fromFile ? ", from the file" : ", by automation") + ", setting " +
                 std::to_string(c.setting));
    const auto object = NextLoaded(loads, GetParam());
    ASSERT_NE(object, nullptr);
    if (!c.fromFile) {
      for (const FloatField& field : object->Params().floats) SetField(*object, field, c.value);
    }
    if (Instrument* instrument = object->instrument()) {
      instrument->Render(128);
      instrument->NoteOn(30, c.value, -1, 0, -1);
      instrument->NoteOn(60, 1.0f, -1, 0, -1);
      ASSERT_EQ(RenderNonFinite(*instrument, kBlocks), "");
    } else {
      ASSERT_EQ(ProcessNonFinite(*object->effect(), kEffectBlocks), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, HostileKnobs, ::testing::ValuesIn(RegisteredTypes()), TypeKeyName);

}  // namespace
}  // namespace zek::test
