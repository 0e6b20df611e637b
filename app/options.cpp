// Command-line parsing, with the values checked more strictly than CLI11 would.
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>

#include "app/terminaltext.h"

namespace zek {
namespace {

// A decimal unsigned 32-bit integer, nothing before or after it.
bool ParseSeed(const std::string& text, std::uint32_t* seed) {
  const char* end = text.data() + text.size();
  // from_chars skips no whitespace and takes no sign for an unsigned type, and a value such as
  // "4294967296" fails as out of range.
  const auto result = std::from_chars(text.data(), end, *seed);
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// A plain decimal number: digits with an optional point and fraction and an optional
// exponent, nothing else (no sign, no hexadecimal, no "inf" or "nan").
bool ParseDecimal(const std::string& text, double* value) {
  std::size_t at = 0;
  // Counts the digits starting at `at` and moves `at` past them.
  const auto digits = [&text, &at] {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  // Digits before and after the point both count, so "5", "5." and ".5" pass while "." alone
  // fails.
  std::size_t mantissaDigits = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissaDigits += digits();
  }
  if (mantissaDigits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // An exponent needs at least one digit: "1e" and "1e+" fail.
    if (digits() == 0) return false;
  }
  // Any trailing character, as in "1.5x" or "1 ", rejects the text.
  if (at != text.size()) return false;
  // The grammar is already checked, but from_chars can still fail, for example on "1e999", which
  // is out of range for a double.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// A gain must stay above 0 once rounded to the single precision the mixer uses: 1e-50 would
// silence every song.
bool ParseGain(const std::string& text, double* value) {
  // 1e-50 is above 0 as a double but rounds to 0.0f as a float.
  return ParseDecimal(text, value) && static_cast<float>(*value) > 0.0f;
}

// A whole number of render threads from 1 to kMaxRenderThreads, nothing before or after it.
bool ParseThreads(const std::string& text, int* threads) {
  const char* end = text.data() + text.size();
  // from_chars accepts a leading '-' for int, so "-3" parses and is then rejected by the range
  // check, as is "0".
  const auto result = std::from_chars(text.data(), end, *threads);
  return !text.empty() && result.ec == std::errc() && result.ptr == end && *threads >= 1 &&
         *threads <= kMaxRenderThreads;
}

}  // namespace

int ParseOptions(int argc, const char* const* argv, Options& options) {
  CLI::App app{"zekplay: plays song files of the modular synthesizer in real time"};
  app.set_version_flag("--version", std::string("zekplay ") + ZEK_VERSION);
  // The numeric options are read as strings so the parsers above judge them instead of CLI11's own
  // conversion.
  std::string seed;
  std::string volume;
  std::string seconds;
  std::string threads;
  app.add_option("files", options.files, "Song files, or directories of song files, to play in order");
  app.add_option("--render", options.renderFile,
                 "Write what a listener would hear to FILE (32-bit float stereo WAV) instead of playing")
      ->type_name("FILE");
  app.add_option("--threads", threads,
                 "With --render: render on N threads (1 renders on the main thread alone; default one per core)")
      ->type_name("N");
  app.add_option("--seed", seed, "Seed the random generator with N, so that renders repeat exactly")
      ->type_name("N");
  app.add_option("--volume", volume, "Fixed master gain X (linear, above 0) instead of calibrating each song")
      ->type_name("X");
  app.add_option("--seconds", seconds, "Cut each song after S seconds of play, without a fade")->type_name("S");
  app.add_flag("--quiet", options.quiet, "No status line and no progress line");
  app.add_flag("--list-devices", options.listDevices, "List the audio output devices and exit");
  app.add_option("--device", options.device, "Play on this output device (index or name) instead of the default")
      ->type_name("N|NAME");
  app.add_flag("--info", options.info, "Describe the song files and exit");
  app.add_flag("--json", options.json, "With --info: describe them as JSON");
  app.add_option("--log", options.logFile, "Write the debug log to FILE")->type_name("FILE");
  // CLI11's own errors (an unknown option, a missing value) read like every other message.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return "zekplay: " + TerminalText(error.what()) + " (zekplay --help for more)\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help, version or error and returns its status; help and version give 0,
    // and every other parse error is mapped to 2.
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }
  const auto usage = [](const std::string& message) {
    std::fprintf(stderr, "zekplay: %s\n", TerminalText(message).c_str());
    return 2;
  };
  // Also taken for "--seed=" with an empty value, so ParseSeed rejects it instead of the seed
  // being silently left unset.
  if (!seed.empty() || app.count("--seed") > 0) {
    if (!ParseSeed(seed, &options.seed)) return usage("--seed needs an integer from 0 to 4294967295, not \"" + seed + "\"");
    options.seedGiven = true;
  }
  double value = 0.0;
  // Without the option, options.volume keeps its default from Options.
  if (app.count("--volume") > 0) {
    // The bound is inclusive: "1000" passes, while "1000.5" fails.
    if (!ParseGain(volume, &value) || value > 1000.0) {
      return usage("--volume needs a linear gain above 0 (1 is unchanged), not \"" + volume + "\"");
    }
    options.volume = static_cast<float>(value);
  }
  if (app.count("--seconds") > 0) {
    // ParseDecimal accepts "0", so zero is rejected here, as is anything above 1e7 seconds.
    if (!ParseDecimal(seconds, &value) || value <= 0.0 || value > 1e7) {
      return usage("--seconds needs a number of seconds above 0, not \"" + seconds + "\"");
    }
    options.seconds = value;
  }
  if (app.count("--threads") > 0) {
    if (!ParseThreads(threads, &options.renderThreads)) {
      return usage("--threads needs a whole number from 1 to " + std::to_string(kMaxRenderThreads) + ", not \"" +
                   threads + "\"");
    }
    // Checked after the value, so a bad number is reported before the missing --render.
    if (options.renderFile.empty()) return usage("--threads works only with --render");
  }
  // An empty file name, as given by "--render=", would otherwise fall back to live playback.
  if (app.count("--render") > 0 && options.renderFile.empty()) return usage("--render needs a file name");
  if (!options.renderFile.empty() && options.files.empty()) return usage("--render needs song files");
  // -1 tells main to go on; any value of 0 or more is the exit status.
  return -1;
}

}  // namespace zek
