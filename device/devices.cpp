// Output device listing and choice through PortAudio.
#include "device/devices.h"

#include <portaudio.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "device/quietstderr.h"

namespace zek {
namespace {

// Each byte goes through unsigned char so std::tolower never receives a negative value for bytes
// above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

bool ListOutputDevices(std::vector<OutputDevice>* devices, std::string* error) {
  // The list is cleared first, so after a failure *devices is empty.
  devices->clear();
  QuietStderr quiet;  // the library's probing chatter stays off the terminal
  const PaError result = Pa_Initialize();
  if (result != paNoError) {
    if (error != nullptr) *error = Pa_GetErrorText(result);
    return false;
  }
  const PaDeviceIndex defaultOutput = Pa_GetDefaultOutputDevice();
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    // Input-only devices and indices without info are skipped, so listed indices can have gaps.
    if (info == nullptr || info->maxOutputChannels <= 0) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    devices->push_back(OutputDevice{i, info->name != nullptr ? info->name : "",
                                    api != nullptr && api->name != nullptr ? api->name : "",
                                    info->maxOutputChannels, i == defaultOutput});
  }
  // PortAudio is started and terminated around each listing, so this works while no device is
  // open.
  Pa_Terminate();
  return true;
}

// The choice is resolved in three stages: the whole string as a number among the listed indices,
// then an exact name, then a unique case-insensitive substring. On failure *index is left
// unchanged.
bool ResolveOutputDevice(const std::string& choice, int* index, std::string* error) {
  std::vector<OutputDevice> devices;
  if (!ListOutputDevices(&devices, error)) return false;
  int number = -1;
  const char* end = choice.data() + choice.size();
  const auto parsed = std::from_chars(choice.data(), end, number);
  // "2" must equal a listed index. "2x" stops parsing early, so it falls through to name matching.
  // "-1" parses but matches no device.
  if (!choice.empty() && parsed.ec == std::errc() && parsed.ptr == end) {
    for (const OutputDevice& device : devices) {
      if (device.index != number) continue;
      *index = number;
      return true;
    }
    if (error != nullptr) *error = "no output device has the index " + choice + " (see --list-devices)";
    return false;
  }
  for (const OutputDevice& device : devices) {
    if (device.name != choice) continue;
    *index = device.index;
    return true;
  }
  const OutputDevice* found = nullptr;
  // An empty choice is a substring of every name, so it resolves only when exactly one device is
  // listed.
  for (const OutputDevice& device : devices) {
    if (Lower(device.name).find(Lower(choice)) == std::string::npos) continue;
    // A second substring match fails at once rather than picking either device.
    if (found != nullptr) {
      if (error != nullptr) *error = "several output devices match \"" + choice + "\" (see --list-devices)";
      return false;
    }
    found = &device;
  }
  if (found == nullptr) {
    if (error != nullptr) *error = "no output device matches \"" + choice + "\" (see --list-devices)";
    return false;
  }
  *index = found->index;
  return true;
}

std::string FormatDeviceList(const std::vector<OutputDevice>& devices) {
  if (devices.empty()) return "No audio output devices found.\n";
  std::string text;
  for (const OutputDevice& device : devices) {
    // Each line looks like "* 3: name (ALSA, 2 channels)", with two spaces in place of "* " for
    // devices that are not the default.
    text += (device.isDefault ? "* " : "  ") + std::to_string(device.index) + ": " + device.name + " (" +
            device.hostApi + ", " + std::to_string(device.channels) + " channels)\n";
  }
  text += "* marks the default device. Choose one with --device INDEX or --device NAME.\n";
  return text;
}

}  // namespace zek
