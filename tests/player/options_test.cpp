// The command line: good values, and the usage errors that end with status 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/options.h"

namespace zek {
namespace {

// Adds a program name as argv[0]. The tests expect -1 when parsing succeeds and the run goes on, 0
// for help or version, and 2 for a usage error.
int Parse(std::vector<const char*> args, Options* options) {
  args.insert(args.begin(), "zekplay");
  return ParseOptions(static_cast<int>(args.size()), args.data(), *options);
}

// The seed may reach the largest 32-bit value. Values and file names holding spaces stay single
// arguments.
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

// The tests read volume 0 as "calibrate" and seconds 0 as "no limit".
TEST(Options, DefaultsCalibrateAndPlayEverySongToItsEnd) {
  Options options;
  ASSERT_EQ(Parse({"a.zek"}, &options), -1);
  EXPECT_FALSE(options.seedGiven);
  EXPECT_EQ(options.volume, 0.0f);
  EXPECT_EQ(options.seconds, 0.0);
  EXPECT_TRUE(options.renderFile.empty());
  EXPECT_EQ(options.renderThreads, 0);  // one per core
}

// Thread counts from 1 to 64 are accepted together with --render.
TEST(Options, ThreadsAreTakenWithRenderFrom1To64) {
  for (const char* text : {"1", "2", "64"}) {
    Options options;
    ASSERT_EQ(Parse({"--render", "o.wav", "--threads", text, "a.zek"}, &options), -1) << text;
    EXPECT_EQ(options.renderThreads, std::atoi(text));
  }
}

class BadOption : public ::testing::TestWithParam<std::vector<const char*>> {};

TEST_P(BadOption, IsAUsageError) {
  Options options;
  EXPECT_EQ(Parse(GetParam(), &options), 2);
}

// Refused: a seed outside 32-bit range, not all digits, or empty. Also refused: a volume or
// seconds value that is zero, negative, not finite, hex or missing, and a volume over 1000. A
// render with no files, or with threads outside 1 to 64, is refused, as is --threads without
// --render.
INSTANTIATE_TEST_SUITE_P(
    Values, BadOption,
    ::testing::Values(std::vector<const char*>{"--seed", "-1"}, std::vector<const char*>{"--seed", "4294967296"},
                      std::vector<const char*>{"--seed", "12x"}, std::vector<const char*>{"--seed", ""},
                      std::vector<const char*>{"--volume", "0"}, std::vector<const char*>{"--volume", "-2"},
                      std::vector<const char*>{"--volume", "nan"}, std::vector<const char*>{"--volume", "inf"},
                      std::vector<const char*>{"--volume", "1e9"}, std::vector<const char*>{"--seconds", "0"},
                      std::vector<const char*>{"--seconds", "abc"}, std::vector<const char*>{"--seconds", "0x10"},
                      std::vector<const char*>{"--seconds", "inf"}, std::vector<const char*>{"--seconds"},
                      std::vector<const char*>{"--render"}, std::vector<const char*>{"--unknown"},
                      std::vector<const char*>{"--render", "o.wav"},
                      std::vector<const char*>{"--render", "o.wav", "--threads", "0", "a.zek"},
                      std::vector<const char*>{"--render", "o.wav", "--threads", "65", "a.zek"},
                      std::vector<const char*>{"--render", "o.wav", "--threads", "2x", "a.zek"},
                      std::vector<const char*>{"--render", "o.wav", "--threads", "-1", "a.zek"},
                      std::vector<const char*>{"--threads", "2", "a.zek"}));

// --volume takes plain decimal numbers only, above 0 once rounded to single precision.
class VolumeText : public ::testing::TestWithParam<std::pair<const char*, float>> {};

// A gain of 0 in the table marks text that must be refused.
TEST_P(VolumeText, IsTakenOnlyAsAPlainDecimalAbove0) {
  Options options;
  const auto [text, gain] = GetParam();
  const int status = Parse({"--volume", text, "a.zek"}, &options);
  if (gain > 0.0f) {
    ASSERT_EQ(status, -1) << text;
    EXPECT_FLOAT_EQ(options.volume, gain) << text;
  } else {
    EXPECT_EQ(status, 2) << text;
  }
}

// Refused besides hex and infinity: a sign, spaces, a comma, a bare "." or incomplete exponent, a
// value over 1000, and 1e-50, which rounds to 0 in single precision.
INSTANTIATE_TEST_SUITE_P(
    Values, VolumeText,
    ::testing::Values(std::pair{"1", 1.0f}, std::pair{"0.25", 0.25f}, std::pair{"2.", 2.0f}, std::pair{".5", 0.5f},
                      std::pair{"1e-3", 0.001f}, std::pair{"2.5E+2", 250.0f}, std::pair{"1000", 1000.0f},
                      std::pair{"0x10", 0.0f}, std::pair{"0x1p-2", 0.0f}, std::pair{"infinity", 0.0f},
                      std::pair{"NAN", 0.0f}, std::pair{"1e-50", 0.0f}, std::pair{"0.0", 0.0f},
                      std::pair{"+1", 0.0f}, std::pair{" 1", 0.0f}, std::pair{"1 ", 0.0f}, std::pair{"1,5", 0.0f},
                      std::pair{".", 0.0f}, std::pair{"e5", 0.0f}, std::pair{"1e", 0.0f}, std::pair{"1e+", 0.0f},
                      std::pair{"1000.001", 0.0f}, std::pair{"1e400", 0.0f}, std::pair{"", 0.0f}));

TEST(Options, HelpAndVersionEndWithStatusZero) {
  Options options;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Parse({"--help"}, &options), 0);
  EXPECT_EQ(Parse({"--version"}, &options), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("--render"), std::string::npos);
  // The version line is the program name and ZEK_VERSION joined by string-literal concatenation.
  EXPECT_NE(out.find("zekplay " ZEK_VERSION), std::string::npos);
}

}  // namespace
}  // namespace zek
