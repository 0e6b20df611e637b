// PortAudio's output devices, for --list-devices and --device.
//
// Main thread, before the engine starts.
#pragma once

#include <string>
#include <vector>

namespace zek {

struct OutputDevice {
  int index = -1;          // PortAudio's device index
  std::string name;
  std::string hostApi;     // "ALSA", "JACK Audio Connection Kit", ...
  int channels = 0;        // output channels
  bool isDefault = false;  // the default output device
};

// The devices that have output channels, in PortAudio's order. False, with
// PortAudio's reason in *error, when the library cannot start.
bool ListOutputDevices(std::vector<OutputDevice>* devices, std::string* error);

// The device an index or a name stands for: an index must be an output device; a name
// matches exactly, or else as the only device whose name contains it (ignoring case).
// False with the reason in *error.
bool ResolveOutputDevice(const std::string& choice, int* index, std::string* error);

// The listing that --list-devices prints.
std::string FormatDeviceList(const std::vector<OutputDevice>& devices);

}  // namespace zek
