// Running the real zekplay binary from tests: fixture songs made with the song writer, child
// processes with their own HOME and runtime directory, WAV files read back.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace zek::e2e {

// Whether this build has the song writer the fixtures need.
bool HaveSongWriter();

// A swave song on its default tone: one note every beat at 120 BPM. `beats` long, after which
// the sequencer stops; `endless` songs go on for days instead.
struct FixtureSong {
  int beats = 4;
  bool endless = false;
  int note = 48;  // a C: the pitch class of the default tone's slot
};
// Writes the song; false with the reason in *error. `instrumentName` is stored as the swave's
// name (up to 63 bytes); empty keeps the type's own name.
bool WriteFixtureSong(const std::string& path, const FixtureSong& song, std::string* error,
                      const std::string& instrumentName = "");

// A song with a gearstack of each instrument type in turn (`gearstacks` of them), each with a
// gapan whose echo is on, all playing chords on every beat for `beats` beats at 120 BPM.
bool WriteMixedFixtureSong(const std::string& path, int gearstacks, int beats, std::string* error);

// Writes `dir`/.asoundrc whose default device is ALSA's file plugin over the null device
// (what the program plays lands in `dir`/out.raw), or, with `broken`, a default device that
// cannot be opened.
void WriteAsoundrc(const std::string& dir, bool broken = false);

struct Child {
  pid_t pid = -1;
  std::string out;  // files that receive stdout and stderr
  std::string err;
};

// What a child gets beyond Start's defaults.
struct ChildSetup {
  long long fileSizeLimitBytes = -1;  // RLIMIT_FSIZE (ulimit -f) in bytes; -1 leaves it
  std::vector<int> closedFds;         // of 0, 1 and 2: left closed instead of redirected
  // A command that runs zekplay, which it gets as its last arguments (zekplay's path first).
  std::vector<std::string> wrapper;
};

// Starts zekplay with `args` in `cwd`, with HOME and XDG_RUNTIME_DIR set to `home`, stdin
// from /dev/null, stdout and stderr to files in `home`.
Child Start(const std::vector<std::string>& args, const std::string& home, const std::string& cwd,
            const std::string& tag, const ChildSetup& setup = {});
// Waits up to `seconds` for the child; its exit status, or -1 (killed) on a timeout or a signal.
int Wait(const Child& child, int seconds = 120);
// Start and Wait; what the child wrote to stderr (and stdout) lands in *err (and *out).
int Run(const std::vector<std::string>& args, const std::string& home, const std::string& cwd = "",
        std::string* err = nullptr, std::string* out = nullptr);

// True once the file contains `text` (polled up to `seconds`).
bool WaitForText(const std::string& path, const std::string& text, int seconds = 30);

// The log's lines.
std::vector<std::string> Lines(const std::string& path);

struct Wav {
  int channels = 0;
  int sampleRate = 0;
  int format = 0;
  std::vector<float> samples;  // interleaved
  long long frames() const { return channels > 0 ? static_cast<long long>(samples.size()) / channels : 0; }
};
bool ReadWav(const std::string& path, Wav* wav);

// The binary under test.
std::string Binary();

}  // namespace zek::e2e
