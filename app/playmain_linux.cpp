// Play mode on Linux: the single-instance socket, the terminal and the desktop bus.
#include <memory>
#include <string>
#include <vector>

#include "app/frontendfanout.h"
#include "app/liveengine.h"
#include "app/playmain.h"
#include "base/cancel.h"
#include "device/audiodevice.h"
#include "device/devices.h"
#include "platform/desktop/desktopfrontend.h"
#include "platform/singleinstance.h"
#include "platform/songargs.h"
#include "platform/terminalfrontend.h"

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
      const auto waiting = [&options] {
        if (!options.quiet) Say("waiting for the running player to answer...");
      };
      // A quit signal (Ctrl-C) ends the wait for a player that does not answer.
      const auto stop = [] { return zek::CancelRequested(); };
      switch (instance->HandOverOrListen(handOver, &warning, waiting, stop)) {
        case zek::SingleInstance::Role::HandedOver:
          for (const std::string& line : cut) Say(line);
          if (!options.quiet) Say("handed the files to the running player");
          return 0;
        case zek::SingleInstance::Role::NoAnswer:
          Say("the running player does not answer; the files were not handed over");
          return 1;
        case zek::SingleInstance::Role::Stopped:
          Say("stopped waiting for the running player; the files were not handed over");
          return 1;
        case zek::SingleInstance::Role::Alone:
          Say("playing without the single-instance socket: " + warning);
          instance.reset();
          break;
        case zek::SingleInstance::Role::Player:
          break;
      }
    }
  }
  zek::PortAudioDevice output(device);
  zek::LiveEngine engine(output);
  zek::TerminalFrontend terminal(zek::FrontendMode::Play, options.quiet, instance.get());
  // A run without files ends at once: no icon comes and goes for it.
  std::unique_ptr<zek::DesktopFrontend> desktop;
  if (haveFiles) desktop = std::make_unique<zek::DesktopFrontend>(!zek::HasControllingTerminal());
  std::vector<zek::Frontend*> frontends = {&terminal};
  if (desktop) frontends.push_back(desktop.get());
  zek::FanoutFrontend frontend(std::move(frontends));
  zek::Player player(engine, frontend, PlayerOptionsFrom(options));
  const zek::PlayerOutcome outcome = player.Run(text);
  return zek::ExitStatus(outcome);
}
