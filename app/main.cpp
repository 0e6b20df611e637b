// zekplay: plays song files of the modular synthesizer in real time, or renders them to a file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/debuglog.h"
#include "app/options.h"
#include "app/outputcheck.h"
#include "app/player.h"
#include "app/playmain.h"
#include "app/render.h"
#include "app/songinfo.h"
#include "app/terminaltext.h"
#include "device/devices.h"
#include "platform/arguments.h"
#include "platform/signals.h"
#include "platform/songargs.h"
#include "platform/stdstreams.h"
#include "platform/terminalfrontend.h"
#include "base/random.h"

void Say(const std::string& line) { std::fprintf(stderr, "zekplay: %s\n", zek::TerminalText(line).c_str()); }

zek::PlayerOptions PlayerOptionsFrom(const zek::Options& options) {
  return zek::PlayerOptions{options.volume, options.seconds};
}

namespace {

int ListDevices() {
  std::vector<zek::OutputDevice> devices;
  std::string error;
  if (!zek::ListOutputDevices(&devices, &error)) {
    Say("the audio library cannot start (PortAudio: " + error + ")");
    return 3;
  }
  std::fputs(zek::FormatDeviceList(devices).c_str(), stdout);
  return 0;
}

// Why the outputs may not be written (an input, the other output, or a song file under an
// output's name); empty when they may.
std::string OutputClash(const zek::Options& options, const std::vector<std::string>& paths) {
  const std::vector<zek::NamedOutput> outputs = {{"--render", options.renderFile}, {"--log", options.logFile}};
  const std::string clash = zek::CheckOutputs(outputs, paths);
  if (!clash.empty()) return clash;
  for (const zek::NamedOutput& output : outputs) {
    // A song that is not among the inputs is still no place for a render or a log.
    if (zek::HasSongMagic(output.path)) return output.option + " \"" + output.path + "\" is a song file; nothing was written";
  }
  return "";
}

// --threads, or one per core when the processor count is known.
int RenderThreads(const zek::Options& options) {
  if (options.renderThreads > 0) return options.renderThreads;
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, zek::kMaxRenderThreads);
}

// The playlist goes to a file on a virtual clock; no other instance is asked or told. The file
// appears at its name only when at least one song was rendered and every write succeeded.
int Render(const zek::Options& options, const std::string& text) {
  if (text.empty()) {
    Say("nothing to render");
    return 1;
  }
  zek::RenderEngine engine(RenderThreads(options));
  std::string error;
  if (!engine.Open(options.renderFile, &error)) {
    Say(error);
    return 1;
  }
  zek::RemoveOnForcedQuit(engine.temporaryPath());
  zek::TerminalFrontend frontend(zek::FrontendMode::Render, options.quiet, nullptr);
  frontend.SetStopCheck([&engine] { return engine.failed(); });
  zek::Player player(engine, frontend, PlayerOptionsFrom(options));
  const zek::PlayerOutcome outcome = player.Run(text);
  int status = zek::ExitStatus(outcome);
  if (engine.failed()) {
    engine.Discard();
    Say(engine.failure());
    status = 1;
  } else if (engine.songsLoaded() == 0) {
    engine.Discard();
    // A song that failed to load or an output that did not start has said so already.
    if (outcome == zek::PlayerOutcome::Finished) Say("nothing to render");
    if (status == 0) status = 1;
  } else if (!engine.Keep(&error)) {
    Say(error);
    status = 1;
  }
  zek::RemoveOnForcedQuit("");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  zek::OpenMissingStandardStreams();
  zek::IgnoreFileSizeLimitSignal();
  // The arguments in UTF-8 whatever the system gives (Windows: its UTF-16 command line).
  std::vector<std::string> arguments = zek::ProgramArguments(argc, argv);
  std::vector<char*> utf8Argv;
  for (std::string& argument : arguments) utf8Argv.push_back(argument.data());
  utf8Argv.push_back(nullptr);
  zek::Options options;
  const int parsed = zek::ParseOptions(static_cast<int>(arguments.size()), utf8Argv.data(), options);
  if (parsed >= 0) return parsed;

  std::vector<std::string> warnings;
  std::vector<std::string> paths;
  if (!options.listDevices) paths = zek::ExpandSongArguments(options.files, &warnings);
  // Nothing is opened for writing before this: a swapped argument must not cost a song.
  const std::string clash = OutputClash(options, paths);
  if (!clash.empty()) {
    for (const std::string& warning : warnings) Say(warning);
    Say(clash);
    return 2;
  }
  if (!options.logFile.empty()) zek::setdebuglog(options.logFile.c_str());
  if (options.listDevices) return ListDevices();
  if (options.info || options.json) {
    for (const std::string& warning : warnings) Say(warning);
    if (paths.empty()) {
      Say("--info needs song files");
      return 2;
    }
    return zek::RunInfo(paths, options.json, stdout, stderr);
  }

  // Every path absolute: the log and a hand-over name the same files whatever the directory.
  const std::string text = zek::CommandLineText(paths, true, &warnings);
  for (const std::string& warning : warnings) Say(warning);
  if (options.files.empty()) Say("usage: zekplay [options] FILE... (zekplay --help for more)");

  // The two start-up seeds (the process, then the time) unless a fixed seed replaces both.
  if (options.seedGiven) {
    zek::fixrandseed(options.seed);
  } else {
    zek::srand(static_cast<std::uint32_t>(getpid()));
  }
  zek::InstallSignalHandlers();
  if (!options.renderFile.empty()) return Render(options, text);
  return Play(options, text, !paths.empty());
}
