// Play mode on Windows: the single-instance check by window and WM_COPYDATA, the console (for
// zekplay-cli.exe) and the notification icon.
#include <io.h>

#include <memory>
#include <string>
#include <vector>

#include "app/frontendfanout.h"
#include "app/liveengine.h"
#include "app/playmain.h"
#include "device/audiodevice.h"
#include "device/devices.h"
#include "platform/songargs.h"
#include "platform/terminalfrontend.h"
#include "platform/windowsinstance.h"
#include "platform/windowstray.h"

int Play(const zek::Options& options, const std::string& text, bool haveFiles) {
  int device = -1;
  if (!options.device.empty()) {
    std::string error;
    if (!zek::ResolveOutputDevice(options.device, &device, &error)) {
      Say("--device: " + error);
      return 2;
    }
  }
  zek::WindowsInstance instance;
  if (haveFiles) {  // a run without files has nothing to hand over and ends at once
    std::vector<std::string> cut;
    const std::string handOver = zek::FitCommandLineText(text, zek::kMaxCopyDataBytes, &cut);
    std::string error;
    switch (instance.HandOverOrBecomePlayer(handOver, &error)) {
      case zek::WindowsInstance::Role::HandedOver:
        for (const std::string& line : cut) Say(line);
        if (!options.quiet) Say("handed the files to the running player");
        return 0;
      case zek::WindowsInstance::Role::NoAnswer:
        Say("the running player does not answer; the files were not handed over");
        return 1;
      case zek::WindowsInstance::Role::Refused:
        Say("the running player refused the files; they were not handed over");
        return 1;
      case zek::WindowsInstance::Role::Failed:
        Say("cannot make the player's window: " + error);
        return 1;
      case zek::WindowsInstance::Role::Player:
        break;
    }
  }
  zek::PortAudioDevice output(device);
  zek::LiveEngine engine(output);
  zek::TerminalFrontend terminal(zek::FrontendMode::Play, options.quiet, haveFiles ? &instance : nullptr);
  // A run without files ends at once: no icon comes and goes for it.
  std::unique_ptr<zek::WindowsTray> tray;
  // Without a console (zekplay.exe started from Explorer) nobody reads stderr.
  if (haveFiles) tray = std::make_unique<zek::WindowsTray>(instance, _isatty(2) == 0);
  std::vector<zek::Frontend*> frontends = {&terminal};
  if (tray) frontends.push_back(tray.get());
  zek::FanoutFrontend frontend(std::move(frontends));
  zek::Player player(engine, frontend, PlayerOptionsFrom(options));
  const zek::PlayerOutcome outcome = player.Run(text);
  return zek::ExitStatus(outcome);
}
