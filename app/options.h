// The zekplay command line.
//
// Main thread, at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zek {

constexpr int kMaxRenderThreads = 64;

struct Options {
  std::vector<std::string> files;  // files and directories, in order
  std::string logFile;             // --log: empty for no log
  std::string renderFile;          // --render: empty to play on the device
  int renderThreads = 0;           // --threads: threads that render each block; 0 for one per core
  bool seedGiven = false;
  std::uint32_t seed = 0;          // --seed
  float volume = 0.0f;             // --volume: above 0 replaces calibration
  double seconds = 0.0;            // --seconds: above 0 cuts every song
  bool quiet = false;              // --quiet
  bool listDevices = false;        // --list-devices
  std::string device;              // --device: index or name, empty for the default
  bool info = false;               // --info
  bool json = false;               // --json
};

// Parses the arguments into *options. Returns -1 to go on, otherwise the exit status: 0
// after --help or --version (their text printed on stdout), 2 for a usage error (the
// message printed on stderr).
int ParseOptions(int argc, const char* const* argv, Options& options);

}  // namespace zek
