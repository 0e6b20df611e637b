// The outputs checked against the inputs and each other before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <fstream>

#include "app/outputcheck.h"
#include "support/tempdir.h"

namespace zek {
namespace {

// One case: the --render and --log names, the song inputs, and a fragment the result must contain.
// Each name is relative to the test's folder, and an empty output name leaves that option out.
struct Case {
  const char* name;
  std::string render;
  std::string log;
  std::vector<std::string> inputs;
  const char* message;  // expected in the result; "" for none
};
// Lets gtest print a case by its name in test listings and failures.
void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

class OutputCheck : public ::testing::TestWithParam<Case> {};

TEST_P(OutputCheck, NamesTheClashOrNone) {
  // The folder holds two different files with the same text, a symbolic link and a hard link to
  // a.zek, and a directory. Cases can therefore tell two names for one file apart from two files
  // with equal content.
  test::TempDir dir;
  std::ofstream(dir.file("a.zek")) << "song";
  std::ofstream(dir.file("b.zek")) << "song";
  std::filesystem::create_symlink("a.zek", dir.file("link.zek"));
  std::filesystem::create_hard_link(dir.file("a.zek"), dir.file("hard.zek"));
  std::filesystem::create_directory(dir.file("sub"));
  // An empty name stays empty, so an option left out reaches CheckOutputs as "" and not as the
  // folder's own path.
  const auto at = [&dir](const std::string& name) { return name.empty() ? name : dir.file(name); };
  std::vector<std::string> inputs;
  for (const std::string& input : GetParam().inputs) inputs.push_back(at(input));
  // Each option goes in with its resolved path. A clash comes back as a non-empty message naming
  // it, and no clash as "".
  const std::string result = CheckOutputs({{"--render", at(GetParam().render)}, {"--log", at(GetParam().log)}}, inputs);
  if (std::string(GetParam().message).empty()) {
    EXPECT_EQ(result, "");
  } else {
    // Only the fragment must appear, so the rest of the message's wording may change.
    EXPECT_NE(result.find(GetParam().message), std::string::npos) << result;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputCheck,
    ::testing::Values(Case{"DistinctFiles", "out.wav", "trace.log", {"a.zek", "b.zek"}, ""},
                      Case{"NoOutputs", "", "", {"a.zek"}, ""},
                      Case{"InputMissing", "out.wav", "", {"missing.zek"}, ""},
                      Case{"RenderIsAnInput", "b.zek", "", {"a.zek", "b.zek"}, "--render"},
                      Case{"LogIsAnInput", "", "a.zek", {"a.zek"}, "--log"},
                      Case{"LinkToAnInput", "link.zek", "", {"a.zek"}, "names the song file"},
                      Case{"InputThroughALink", "a.zek", "", {"link.zek"}, "names the song file"},
                      Case{"HardLinkOfAnInput", "hard.zek", "", {"a.zek"}, "names the song file"},
                      Case{"SameNewFile", "out.wav", "sub/../out.wav", {"a.zek"}, "name the same file"},
                      Case{"SameExistingFile", "a.zek", "link.zek", {}, "name the same file"},
                      Case{"DifferentNewFiles", "out.wav", "sub/out.wav", {"a.zek"}, ""}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zek
