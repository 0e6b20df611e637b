// Notes that no song should hold, on every registered instrument: velocities that are not
// finite or are huge (also against a huge knob), and step sequences whose steps and last step
// lie outside their range. Every sample stays finite and nothing reads outside its tables.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/notetable.h"
#include "types/hostilesound.h"

namespace zek::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kBlocks = 40;

class HostileNotes : public ::testing::TestWithParam<RegisteredType> {
 protected:
  void SetUp() override {
    BuildNoteTables();
    framesPer1600Ticks = 3445;  // 120 bpm
    sound = FindSoundFacts(GetParam().key);
    ASSERT_NE(sound, nullptr) << "no row for \"" << GetParam().key << "\" in tests/types/soundfacts.cpp";
    ASSERT_TRUE(probe.made());
    base = SoundBlock(GetParam(), *sound);
  }

  const SoundFacts* sound = nullptr;
  TypeObject probe{GetParam()};  // holds the knob table the cases walk
  std::string base;              // the block every case starts from
};

TEST_P(HostileNotes, VelocitiesThatAreNotFiniteOrHugeKeepEverySampleFinite) {
  const std::span<const FloatField> fields = probe.Params().floats;
  const float velocities[] = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 1e30f, -1e30f};
  // Each velocity with the knobs as they are, then with each knob in turn at 1e30 to meet it.
  const std::size_t cases = std::size(velocities) * (fields.size() + 1);
  BlockSequence loads(GetParam().key, std::vector<std::string>(cases, base));
  for (const float velocity : velocities) {
    for (std::size_t huge = 0; huge <= fields.size(); ++huge) {
      SCOPED_TRACE("velocity " + std::to_string(velocity) +
                   (huge < fields.size() ? ", " + std::string(fields[huge].name) + " = 1e30" : ""));
      const auto object = NextLoaded(loads, GetParam());
      ASSERT_NE(object, nullptr);
      if (huge < fields.size()) SetField(*object, fields[huge], 1e30f);
      Instrument& instrument = *object->instrument();
      for (int note : {0, 60, 119}) instrument.NoteOn(note, velocity, 300, 119, 10);
      ASSERT_EQ(RenderNonFinite(instrument, kBlocks), "");
    }
  }
}

// Instruments with step sequences.
class HostileSteps : public HostileNotes {};

TEST_P(HostileSteps, OutOfRangeStepsAndLastStepKeepEverySampleFinite) {
  const std::int32_t lastSteps[] = {-7, 0, 31, 500};
  const std::int32_t steps[] = {-100, 100, 998, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()};
  const TypeKind kind = GetParam().kind;
  std::vector<std::string> blocks;
  for (const std::int32_t lastStep : lastSteps) {
    for (const std::int32_t step : steps) {
      std::string& stored = blocks.emplace_back(base);
      PokeBlock(stored, kind, {sound->stepSpeedOffset, FieldType::Float, 1.3});  // a step every frame or so
      for (std::int32_t at : sound->sequences) {
        for (std::int32_t k = 0; k < 32; ++k) PokeBlock(stored, kind, {at + 4 * k, FieldType::Int32, double(step)});
        PokeBlock(stored, kind, {at + 128, FieldType::Int32, double(lastStep)});
      }
    }
  }
  BlockSequence loads(GetParam().key, blocks);
  for (const std::int32_t lastStep : lastSteps) {
    for (const std::int32_t step : steps) {
      SCOPED_TRACE("lastStep " + std::to_string(lastStep) + ", every step " + std::to_string(step));
      const auto object = NextLoaded(loads, GetParam());
      ASSERT_NE(object, nullptr);
      Instrument& instrument = *object->instrument();
      for (int note : {0, 119}) instrument.NoteOn(note, 1.0f, -1, 0, -1);
      ASSERT_EQ(RenderNonFinite(instrument, 20), "");
    }
  }
}

bool HasSequences(const SoundFacts& facts) { return !facts.sequences.empty(); }

INSTANTIATE_TEST_SUITE_P(Registry, HostileNotes, ::testing::ValuesIn(RegisteredInstruments()), TypeKeyName);
INSTANTIATE_TEST_SUITE_P(Registry, HostileSteps,
                         ::testing::ValuesIn(TypesWhere(RegisteredInstruments(), FindSoundFacts, HasSequences)),
                         TypeKeyName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HostileSteps);

}  // namespace
}  // namespace zek::test
