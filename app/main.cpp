// zekplay: plays song files of the modular synthesizer in real time, or renders them to a file.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/debuglog.h"
#include "app/devices.h"
#include "app/liveengine.h"
#include "app/options.h"
#include "app/player.h"
#include "app/render.h"
#include "app/songinfo.h"
#include "app/terminaltext.h"
#include "platform/signals.h"
#include "platform/singleinstance.h"
#include "platform/songargs.h"
#include "platform/terminalfrontend.h"
#include "song/random.h"

namespace {

void Say(const std::string& line) { std::fprintf(stderr, "zekplay: %s\n", zek::TerminalText(line).c_str()); }

zek::PlayerOptions PlayerOptionsFrom(const zek::Options& options) {
  return zek::PlayerOptions{options.volume, options.seconds};
}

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

// The playlist goes to a file on a virtual clock; no other instance is asked or told.
int Render(const zek::Options& options, const std::string& text) {
  zek::RenderEngine engine;
  std::string error;
  if (!engine.Open(options.renderFile, &error)) {
    Say(error);
    return 1;
  }
  zek::TerminalFrontend frontend(zek::FrontendMode::Render, options.quiet, nullptr);
  frontend.SetStopCheck([&engine] { return engine.failed(); });
  zek::Player player(engine, frontend, PlayerOptionsFrom(options));
  const zek::PlayerOutcome outcome = player.Run(text);
  if (engine.failed()) {
    Say(engine.failure());
    return 1;
  }
  return zek::ExitStatus(outcome);
}

// Hands the files to a running player, or becomes the player and plays them on the device.
int Play(const zek::Options& options, const std::string& text, bool haveFiles) {
  int device = -1;
  if (!options.device.empty()) {
    std::string error;
    if (!zek::ResolveOutputDevice(options.device, &device, &error)) {
      Say("--device: " + error);
      return 2;
    }
  }
  std::unique_ptr<zek::SingleInstance> instance;
  if (haveFiles) {  // a run without files has nothing to hand over and ends at once
    std::string error;
    const std::string socketPath = zek::SocketPath(&error);
    if (socketPath.empty()) {
      Say("playing without the single-instance socket: " + error);
    } else {
      instance = std::make_unique<zek::SingleInstance>(socketPath);
      // A running player could hold only 1024 entries of a list this long anyway.
      std::vector<std::string> cut;
      const std::string handOver = zek::FitCommandLineText(text, zek::kMaxHandOverBytes, &cut);
      std::string warning;
      switch (instance->HandOverOrListen(handOver, &warning)) {
        case zek::SingleInstance::Role::HandedOver:
          for (const std::string& line : cut) Say(line);
          if (!options.quiet) Say("handed the files to the running player");
          return 0;
        case zek::SingleInstance::Role::Alone:
          Say("playing without the single-instance socket: " + warning);
          instance.reset();
          break;
        case zek::SingleInstance::Role::Player:
          break;
      }
    }
  }
  zek::LiveEngine engine(device);
  zek::TerminalFrontend frontend(zek::FrontendMode::Play, options.quiet, instance.get());
  zek::Player player(engine, frontend, PlayerOptionsFrom(options));
  const zek::PlayerOutcome outcome = player.Run(text);
  return zek::ExitStatus(outcome);
}

}  // namespace

int main(int argc, char** argv) {
  zek::Options options;
  const int parsed = zek::ParseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;
  if (!options.logFile.empty()) zek::setdebuglog(options.logFile.c_str());
  if (options.listDevices) return ListDevices();
  if (options.info || options.json) {
    std::vector<std::string> warnings;
    const std::vector<std::string> paths = zek::ExpandSongArguments(options.files, &warnings);
    for (const std::string& warning : warnings) Say(warning);
    if (paths.empty()) {
      Say("--info needs song files");
      return 2;
    }
    return zek::RunInfo(paths, options.json, stdout, stderr);
  }

  std::vector<std::string> warnings;
  const std::vector<std::string> paths = zek::ExpandSongArguments(options.files, &warnings);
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
