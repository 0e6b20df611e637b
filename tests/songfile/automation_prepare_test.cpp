// An effect whose knob is automated takes what automation could make it need at load time.
#include <gtest/gtest.h>

#include "effects/gapan/gapan.h"
#include "instruments/protobass/protobass.h"
#include "songfile/loader.h"
#include "support/songfixture.h"

namespace zek {
namespace {

// Two identical Gapan effects both start with echo at 0, and only the first gets a knobrec that
// ramps echo from 0.0 up to 0.8 by 10240. The written file therefore stores echo 0 for both, and
// only automation could switch the first one's echo on while playing. The test expects LoadSong to
// give echo rings to that effect alone.
TEST(AutomatedEffects, EchoSwitchedOnOnlyByAKnobrecHasItsRingsAfterLoading) {
  test::TempDir dir;
  test::FreshModel();
  auto* automated = new Gapan();
  auto* still = new Gapan();
  test::SetGearstack(0, new Protobass(), {automated});
  test::SetGearstack(1, new Protobass(), {still});
  ASSERT_EQ(automated->params.echo, 0.0f);
  test::AddKnobrec(&automated->params.echo, {{0, 0.0f}, {10240, 0.8f}});
  const std::string path = test::WriteModel(dir, "automated.zek", 4);

  std::string error;
  ASSERT_TRUE(LoadSong(path.c_str(), &error)) << error;
  auto* loadedAutomated = dynamic_cast<Gapan*>(gearstacks[0].effects[0]);
  auto* loadedStill = dynamic_cast<Gapan*>(gearstacks[1].effects[0]);
  ASSERT_NE(loadedAutomated, nullptr);
  ASSERT_NE(loadedStill, nullptr);
  // The knobrec must point at the echo of the effect that was loaded, not the one that was
  // written, or the ring check below would be looking at an unbound effect.
  ASSERT_EQ(theSong->knobrecs[0].knob, &loadedAutomated->params.echo);
  EXPECT_TRUE(loadedAutomated->HasEchoRings());
  EXPECT_FALSE(loadedStill->HasEchoRings());
}

}  // namespace
}  // namespace zek
