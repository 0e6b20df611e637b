// zekplay --info: the report of what each file holds, as JSON lines and as text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/songinfo.h"
#include "song/songmodel.h"
#include "songfile/samplesong.h"
#include "support/songfixture.h"

namespace zek {
namespace {

struct InfoRun {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs RunInfo with two temporary files standing in for the output and error streams, then reads
// each back whole into the returned InfoRun, so a test can compare exactly what was written and
// where.
InfoRun RunInfoOn(const std::vector<std::string>& files, bool json) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  InfoRun run;
  run.status = RunInfo(files, json, out, err);
  // The loop copies each pair, but text points into run, so each append lands in run.out or
  // run.err.
  for (auto [file, text] : {std::pair{out, &run.out}, std::pair{err, &run.err}}) {
    // Writing leaves the stream at its end; without the rewind, fread would find nothing and both
    // strings would stay empty.
    std::rewind(file);
    char buffer[4096];
    // Reads in 4096-byte chunks until fread returns 0, so output of any length is kept whole.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text->append(buffer, got);
    std::fclose(file);
  }
  return run;
}

// Splits on '\n' and drops whatever follows the last newline: "a\nb" gives {"a"} and empty text
// gives no lines. Size checks on the result therefore also require every reported line to end with
// a newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(SongInfo, JsonReportsTheFactsOfEveryVersion) {
  test::TempDir dir;
  std::vector<std::string> files;
  // The sample song is rebuilt before each write; version 0 through 4 are expected to be reported
  // as ZEK01 through ZEK05.
  for (int version = 0; version < 5; ++version) {
    BuildSampleSong();
    files.push_back(test::WriteModel(dir, "v" + std::to_string(version) + ".zek", version));
  }
  const InfoRun run = RunInfoOn(files, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u);
  for (int version = 0; version < 5; ++version) {
    const std::string& line = lines[static_cast<std::size_t>(version)];
    // Files at versions 0 to 3 must report tempo 0.59057146 (140 bpm) and no muted rows; only the
    // version 4 file holds tempo 0.6 (142 bpm) and muted row 10.
    const bool old = version < 4;
    const std::vector<std::string> facts = {
        "{\"file\":\"" + files[static_cast<std::size_t>(version)] + "\",\"ok\":true,",
        "\"version\":\"ZEK0" + std::to_string(version + 1) + "\"",
        old ? "\"songTempo\":0.59057146,\"bpm\":140,\"framesPer1600Ticks\":2953"
            : "\"songTempo\":0.6,\"bpm\":142,\"framesPer1600Ticks\":2912",
        "\"songVolume\":0.7,\"playStart\":0,\"songEnd\":163840,\"loopStart\":40960,\"loop\":true",
        "\"gearstacks\":[{\"slot\":0,\"instrument\":\"xnes\",\"name\":\"lead\",\"effects\":[\"gapan\"]},"
        "{\"slot\":3,\"instrument\":\"chip\",\"name\":\"arp\",\"effects\":[]},"
        "{\"slot\":5,\"instrument\":\"protobass\",\"name\":\"bass\",\"effects\":[\"gapan\",\"gapan\"]},"
        "{\"slot\":9,\"instrument\":\"swave\",\"name\":\"drums\",\"effects\":[]},"
        "{\"slot\":12,\"instrument\":\"vsmp\",\"name\":\"pad\",\"effects\":[\"gapan\"]}]",
        "\"parts\":5,\"events\":19,\"sparts\":6,\"unresolvedSparts\":1,\"stacklist\":5",
        old ? "\"mutedRows\":[]" : "\"mutedRows\":[10]",
        "\"songTexts\":[\"Sample song\",\"ZEKPlay\",\"\",\"\"]",
        "{\"index\":0,\"bound\":true,\"entries\":3,\"armed\":false,\"knob\":{\"owner\":\"song\",\"field\":\"tempo\"}}",
        "{\"index\":1,\"bound\":true,\"entries\":2,\"armed\":false,\"knob\":{\"owner\":\"song\",\"field\":\"volume\"}}",
        "{\"index\":2,\"bound\":true,\"entries\":5,\"armed\":false,\"knob\":{\"owner\":\"instrument\",\"slot\":5,"
        "\"offset\":0,\"field\":\"cutoff\"}}",
        "{\"index\":3,\"bound\":true,\"entries\":2,\"armed\":false,\"knob\":{\"owner\":\"effect\",\"slot\":0,"
        "\"effect\":0,\"offset\":52,\"field\":\"echoTable[5]\"}}",
        "{\"index\":8,\"bound\":true,\"entries\":2,\"armed\":true,\"knob\":{\"owner\":\"effect\",\"slot\":5,"
        "\"effect\":1,\"offset\":0,\"field\":\"gain\"}}",
        "{\"index\":9,\"bound\":false,\"entries\":1,\"armed\":false}],\"warnings\":[]}",
    };
    // Each fact is looked for as a substring, so the order of the facts within the line is not
    // checked, only the text inside each one; a failure prints the missing fact and the whole
    // line.
    for (const std::string& fact : facts) EXPECT_NE(line.find(fact), std::string::npos) << fact << "\nin " << line;
  }
}

// good and bad are written from the same model at version 4; bad then has bytes overwritten at
// offset 8196, which the error must name. odd comes from a fresh model whose slot 3 holds an
// instrument name with a control byte and a byte that is not UTF-8.
TEST(SongInfo, EveryFileIsReportedAfterAFailureAndTheStatusSaysSo) {
  test::TempDir dir;
  BuildSampleSong();
  const std::string good = test::WriteModel(dir, "good.zek", 4);
  const std::string bad = test::WriteModel(dir, "bad.zek", 4);
  test::PatchBytes(bad, 8196, "RIFF!");
  test::FreshModel();
  test::SetGearstack(3, new test::RawInstrument("mystery\x01\xff"));
  const std::string odd = test::WriteModel(dir, "odd.zek", 2);

  // The failing file comes first, so the test shows that later files still get their own lines;
  // one failure among four makes the status 1, and the missing file is a second failure.
  const InfoRun json = RunInfoOn({bad, good, dir.file("none.zek"), odd}, true);
  EXPECT_EQ(json.status, 1);
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "{\"file\":\"" + bad +
                          "\",\"ok\":false,\"error\":\"byte 8196: not a song file: the magic is \\\"RIFF!\\\", not "
                          "ZEK01..ZEK05\",\"warnings\":[]}");
  EXPECT_NE(lines[1].find("\"ok\":true"), std::string::npos);
  EXPECT_NE(lines[2].find("\"ok\":false,\"error\":\"cannot open the file: No such file or directory\""),
            std::string::npos);
  // The unknown instrument is left out of gearstacks, yet the file stays ok and carries a warning
  // whose bytes are escaped as JsonString escapes them.
  EXPECT_NE(lines[3].find("\"gearstacks\":[],"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("\"warnings\":[\"slot 3: unknown instrument \\\"mystery\\u0001\\uFFFD\\\" - not loaded\"]"),
            std::string::npos)
      << lines[3];
  // Two error lines, one for each file that fails; the warning for odd.zek adds none. The error
  // stream prints the message unescaped, after a "zekplay: " prefix.
  EXPECT_EQ(Lines(json.err).size(), 2u);
  EXPECT_EQ(Lines(json.err)[0], "zekplay: " + bad + ": byte 8196: not a song file: the magic is \"RIFF!\", not ZEK01..ZEK05");

  const InfoRun text = RunInfoOn({bad, good}, false);
  EXPECT_EQ(text.status, 1);
  // In text mode a failed file gets a single "not loaded" line carrying the same message, and the
  // status is still 1.
  EXPECT_EQ(Lines(text.out)[0], bad + ": not loaded: byte 8196: not a song file: the magic is \"RIFF!\", not ZEK01..ZEK05");
  EXPECT_NE(text.out.find(good + ": ZEK05, tempo 0.6 (142 bpm, framesPer1600Ticks 2912), volume 0.7\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  knobrec 3: 2 entries, effect 0 of slot 0, echoTable[5] (byte 52)\n"), std::string::npos);
}

TEST(SongInfo, JsonTextEscapesControlsQuotesAndBytesThatAreNotUtf8) {
  const struct {
    std::string bytes;
    const char* json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\tnl\n\x7f", "\"tab\\u0009nl\\u000A\\u007F\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9\""},
      // Each byte that is not UTF-8 is the replacement character: JSON text cannot hold the
      // byte itself, and its value as a code point would read as a letter the name lacks.
      {"\xff\xc3", "\"\\uFFFD\\uFFFD\""},                                    // a stray byte, a cut sequence
      {"\xc0\xaf\xed\xa0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\\uFFFD\\uFFFD\""},  // overlong, surrogate
      {"\x9b\xc2\x85\xc2\xa0", "\"\\uFFFD\\u0085\xc2\xa0\""},  // raw C1, C1 as UTF-8, no-break space
      {"\x1b]0;t\x07", "\"\\u001B]0;t\\u0007\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.bytes.data(), c.bytes.size()), c.json);
}

// JsonFloat writes the fewest digits that read back to the same float, drops ".0" from whole
// numbers, and uses an exponent form such as "-2.5e-07" for small values; NaN and infinities have
// no JSON number, so they become null.
TEST(SongInfo, JsonFloatsAreTheShortestTextThatReadsBack) {
  EXPECT_EQ(JsonFloat(0.5f), "0.5");
  EXPECT_EQ(JsonFloat(0.1f), "0.1");
  EXPECT_EQ(JsonFloat(1.0f), "1");
  EXPECT_EQ(JsonFloat(0.5f * 0.9842857f), "0.49214286");
  EXPECT_EQ(JsonFloat(-2.5e-7f), "-2.5e-07");
  EXPECT_EQ(JsonFloat(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(JsonFloat(-std::numeric_limits<float>::infinity()), "null");
  // The round trip is also checked at the smallest denormal and at the largest finite float.
  for (float value : {0.6f, 0.59057146f, 1e-45f, 3.4028235e38f, 123456.79f}) {
    EXPECT_EQ(std::strtof(JsonFloat(value).c_str(), nullptr), value);
  }
}

// The binary itself: --info --json on the command line, without an audio device.
TEST(SongInfo, ZekplayInfoJsonEndToEnd) {
  // The path comes from the ZEK_BINARY_DIR macro; the test is skipped rather than failed when no
  // binary is there.
  const std::string zekplay = std::string(ZEK_BINARY_DIR) + "/zekplay";
  if (!std::filesystem::exists(zekplay)) GTEST_SKIP() << "zekplay is not built";
  test::TempDir dir;
  BuildSampleSong();
  const std::string song = test::WriteModel(dir, "song.zek", 1);
  // stderr is thrown away, so only the JSON lines are read; the missing file makes the expected
  // exit status 1.
  const std::string command = zekplay + " --info --json " + song + " " + dir.file("missing.zek") + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  const int status = pclose(pipe);
#ifdef _WIN32
  EXPECT_EQ(status, 1);  // _pclose gives the exit status itself
#else
  // On POSIX, pclose returns a wait status, and WEXITSTATUS takes the exit code out of it.
  EXPECT_EQ(WEXITSTATUS(status), 1);
#endif
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  // rfind with position 0 finds the prefix only at the start, so comparing with 0 is a starts-with
  // check; version 1 is written as ZEK02.
  EXPECT_EQ(lines[0].rfind("{\"file\":\"" + song + "\",\"ok\":true,\"version\":\"ZEK02\",", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("{\"file\":\"" + dir.file("missing.zek") + "\",\"ok\":false,", 0), 0u) << lines[1];
}

}  // namespace
}  // namespace zek
