// The command line: good values, and the usage errors that end with status 2.
#include <gtest/gtest.h>

#include <vector>

#include "app/options.h"

namespace zek {
namespace {

int Parse(std::vector<const char*> args, Options* options) {
  args.insert(args.begin(), "zekplay");
  return ParseOptions(static_cast<int>(args.size()), args.data(), *options);
}

TEST(Options, GoodValuesAreTakenAsGiven) {
  Options options;
  ASSERT_EQ(Parse({"--seed", "4294967295", "--volume", "0.25", "--seconds", "1.5", "--quiet", "--render", "o.wav",
                   "--device", "hw 1", "a.zek", "b c.zek"},
                  &options),
            -1);
  EXPECT_TRUE(options.seedGiven);
  EXPECT_EQ(options.seed, 4294967295u);
  EXPECT_FLOAT_EQ(options.volume, 0.25f);
  EXPECT_DOUBLE_EQ(options.seconds, 1.5);
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.renderFile, "o.wav");
  EXPECT_EQ(options.device, "hw 1");
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.zek", "b c.zek"}));
}

TEST(Options, DefaultsCalibrateAndPlayEverySongToItsEnd) {
  Options options;
  ASSERT_EQ(Parse({"a.zek"}, &options), -1);
  EXPECT_FALSE(options.seedGiven);
  EXPECT_EQ(options.volume, 0.0f);
  EXPECT_EQ(options.seconds, 0.0);
  EXPECT_TRUE(options.renderFile.empty());
}

class BadOption : public ::testing::TestWithParam<std::vector<const char*>> {};

TEST_P(BadOption, IsAUsageError) {
  Options options;
  EXPECT_EQ(Parse(GetParam(), &options), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadOption,
    ::testing::Values(std::vector<const char*>{"--seed", "-1"}, std::vector<const char*>{"--seed", "4294967296"},
                      std::vector<const char*>{"--seed", "12x"}, std::vector<const char*>{"--seed", ""},
                      std::vector<const char*>{"--volume", "0"}, std::vector<const char*>{"--volume", "-2"},
                      std::vector<const char*>{"--volume", "nan"}, std::vector<const char*>{"--volume", "inf"},
                      std::vector<const char*>{"--volume", "1e9"}, std::vector<const char*>{"--seconds", "0"},
                      std::vector<const char*>{"--seconds", "abc"}, std::vector<const char*>{"--seconds"},
                      std::vector<const char*>{"--render"}, std::vector<const char*>{"--unknown"}));

TEST(Options, HelpAndVersionEndWithStatusZero) {
  Options options;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Parse({"--help"}, &options), 0);
  EXPECT_EQ(Parse({"--version"}, &options), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("--render"), std::string::npos);
  EXPECT_NE(out.find("zekplay " ZEK_VERSION), std::string::npos);
}

}  // namespace
}  // namespace zek
