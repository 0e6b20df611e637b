// Recorded knobs on every registered type: a knobrec driving any float of the parameter block is
// carried by the knob header of the file the block is written to, and binds to the same float
// of the object that loads the block; so each type reads its block through the knob watch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/songmodel.h"
#include "songfile/knobwriter.h"
#include "songfile/songreader.h"
#include "types/registeredtype.h"

namespace zek::test {
namespace {

constexpr std::uint32_t kFirstRef = 0x4B000001;

class KnobBinding : public ::testing::TestWithParam<RegisteredType> {
 protected:
  void SetUp() override {
    if (theSong == nullptr) InitSongModel();
    ClearKnobrecs();
    ASSERT_TRUE(source.made());
  }
  // Knobrecs left bound to these objects would put entries into later files' headers.
  void TearDown() override { ClearKnobrecs(); }
  static void ClearKnobrecs() {
    for (Knobrec& knobrec : theSong->knobrecs) knobrec = Knobrec{};
    theSong->numKnobrecs = 0;
  }
  static float* FloatAt(TypeObject& object, std::int32_t offset) {
    return reinterpret_cast<float*>(object.Params().data + offset);
  }

  TypeObject source{GetParam()};
  TypeObject target{GetParam()};
};

TEST_P(KnobBinding, AKnobOnTheFirstAndTheLastFloatOfEveryFieldBindsToTheLoadedFloat) {
  std::vector<std::pair<std::int32_t, std::string>> knobs;  // (offset, field)
  for (const FloatField& field : source.Params().floats) {
    knobs.emplace_back(field.offset, field.name);
    const std::int32_t count = field.rows * field.cols;
    if (count > 1) knobs.emplace_back(field.offset + 4 * (count - 1), field.name);
  }
  ASSERT_LE(knobs.size(), static_cast<std::size_t>(kMaxKnobrecs));
  Song& song = *theSong;
  for (std::size_t i = 0; i < knobs.size(); ++i) {
    song.knobrecs[i].knob = FloatAt(source, knobs[i].first);
    song.knobrecs[i].storedRef = kFirstRef + static_cast<std::uint32_t>(i);
  }
  song.numKnobrecs = static_cast<std::int32_t>(knobs.size());

  KnobWriter out;
  out.CreateInMemory();
  EXPECT_TRUE(source.WriteBlock(out, 4));
  EXPECT_EQ(out.HeaderCount(), song.numKnobrecs) << "every driven knob is entered in the header";
  out.SaveKnobs();
  out.Close();
  ASSERT_FALSE(out.Refused()) << out.Refusal();
  const std::vector<std::uint8_t> bytes = out.Bytes();
  for (Knobrec& knobrec : song.knobrecs) knobrec.knob = nullptr;

  SongReader in;
  in.OpenMemory(bytes.data(), bytes.size());
  in.ReadKnobHeader();
  char key[kTypeNameBytes];
  in.ReadPlain(key, sizeof key);
  EXPECT_TRUE(target.Load(in, 4));
  EXPECT_EQ(in.knobs().FoundCount(), song.numKnobrecs) << "the block is read through the knob watch";
  EXPECT_FALSE(in.Refused()) << in.Refusal();
  in.Close();
  for (std::size_t i = 0; i < knobs.size(); ++i) {
    EXPECT_EQ(song.knobrecs[i].knob, FloatAt(target, knobs[i].first))
        << knobs[i].second << " at byte " << knobs[i].first;
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, KnobBinding, ::testing::ValuesIn(RegisteredTypes()), TypeKeyName);

}  // namespace
}  // namespace zek::test
