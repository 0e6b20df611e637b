// The render's output file on every system: the target replaced only on commit, and abandoned
// without a trace.
#include "app/outputfile.h"
#include "outputfixture.h"

namespace zek {
namespace {

using test::Entries;
using test::Output;
using test::WriteAll;

// The target out.wav exists, so replaces() is true and the bytes go to a temporary file. The
// target still reads "old" until Commit puts the temporary in its place. Afterwards the folder
// again holds only out.wav.
TEST_F(Output, TargetKeepsItsContentUntilCommitThenHoldsTheNewOne) {
  OutputFile output;
  std::string error;
  ASSERT_TRUE(output.Open(dir.file("out.wav"), &error)) << error;
  EXPECT_TRUE(output.replaces());
  WriteAll(output.fd(), "new");
  EXPECT_EQ(test::ReadFile(dir.file("out.wav")), "old");
  ASSERT_TRUE(output.Commit(&error)) << error;
  EXPECT_EQ(test::ReadFile(dir.file("out.wav")), "new");
  EXPECT_EQ(Entries(dir.path()), 1u) << "the temporary file is still there";
}

TEST_F(Output, DiscardOrDestructionLeavesTheTargetAndNoTemporary) {
  // Both endings are checked: an explicit Discard, and destruction without Commit. Each must leave
  // "old" in the target and remove the half-written temporary.
  for (const bool explicitly : {true, false}) {
    {
      OutputFile output;
      std::string error;
      ASSERT_TRUE(output.Open(dir.file("out.wav"), &error)) << error;
      WriteAll(output.fd(), "half a render");
      if (explicitly) output.Discard();
    }
    EXPECT_EQ(test::ReadFile(dir.file("out.wav")), "old");
    EXPECT_EQ(Entries(dir.path()), 1u);
  }
}

}  // namespace
}  // namespace zek
