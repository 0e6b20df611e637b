// soak: loads, calibrates, plays and switches songs many times while a second thread renders
// the output without pause, as the player does with a device, over songs of every instrument
// type with malformed files between them that must be refused. Every sample must stay finite
// and within [-1, 1]; under ThreadSanitizer the run shows races, under AddressSanitizer bad
// accesses and leaks. Not a timing test: it reports how long it took.
//
//   soak               # 1000 switches
//   soak 30            # the short run of ./check
//   soak 200 --keep    # and keep the song files (they are always kept after a fault)
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/audiostream.h"
#include "base/notetable.h"
#include "song/songmodel.h"
#include "tools/soak/soaksongs.h"
#include "tools/soak/threadedengine.h"

namespace {

constexpr int kRefusedEvery = 4;      // every fourth switch loads a malformed file
constexpr int kPlayOutBuffers = 120;  // about 2.8 s: a type song has ended or looped by then
constexpr int kFadeBuffers = 40;      // bound for a fade of at most 100 ms to reach silence
constexpr float kMaxGain = 1.3f;      // calibration's ceiling
constexpr int kMaxSwitches = 100000000;

// How a played song gives way to the next.
enum class Ending {
  kNext,     // the user's "next" after a buffer or a few: the load stops the song
  kFade,     // a short fade-out to silence first
  kPlayOut,  // played until it stops or loops (bounded), as the main loop would see it end
};

// Renders `buffers` buffers one at a time, querying the engine between them as the player's
// main loop does while the callback runs. False when the callback thread stalled.
bool Play(zek::soak::ThreadedEngine& engine, int buffers) {
  for (int i = 0; i < buffers; ++i) {
    if (!engine.PlayBuffers(1)) return false;
    engine.SongPlaying();
    engine.PlaySeconds();
    engine.LoopCount();
    engine.Position();
  }
  return true;
}

bool Finish(zek::soak::ThreadedEngine& engine, Ending ending, int variant, std::string* fault) {
  *fault = "the callback thread stalled";
  switch (ending) {
    case Ending::kNext:
      return Play(engine, 1 + variant % 4);
    case Ending::kFade: {
      if (!Play(engine, 2)) return false;
      engine.FadeOut(static_cast<std::uint32_t>(30 + 35 * (variant % 3)));
      for (int waited = 0; zek::audioStream->level.currentLevel.load() > 0.0f; ++waited) {
        if (waited == kFadeBuffers) {
          *fault = "the fade did not reach silence";
          return false;
        }
        if (!Play(engine, 1)) return false;
      }
      return true;
    }
    case Ending::kPlayOut:
      for (int i = 0; i < kPlayOutBuffers && engine.SongPlaying() && engine.LoopCount() < 1; ++i) {
        if (!Play(engine, 1)) return false;
      }
      return true;
  }
  return true;
}

struct Tally {
  int played = 0;
  int refused = 0;
};

// One switch: the next file is loaded; a song is calibrated, started and played until it gives
// way; a malformed file must be refused with a reason, and the engine renders on regardless.
// False with the fault in *fault.
bool Switch(zek::soak::ThreadedEngine& engine, const std::string& path, bool mustLoad, int playableCount, Tally& tally,
            std::string* fault) {
  std::string error;
  const bool loaded = engine.Load(path, &error);
  if (!mustLoad) {
    if (loaded || error.empty()) {
      *fault = loaded ? "loaded, but the file is malformed" : "refused without a reason";
      return false;
    }
    ++tally.refused;
    *fault = "the callback thread stalled";
    return Play(engine, 2);
  }
  if (!loaded) {
    *fault = "cannot load: " + error;
    return false;
  }
  engine.GoToStart();
  const float gain = engine.AdjustVolume();
  if (!(gain > 0.0f && gain <= kMaxGain)) {
    *fault = "calibration set the gain " + std::to_string(gain);
    return false;
  }
  engine.PlaySong();
  // Each song meets every ending in turn over the rounds of the playlist.
  const int played = tally.played++;
  const auto ending = static_cast<Ending>((played + played / playableCount) % 3);
  return Finish(engine, ending, played, fault);
}

bool ParseArguments(int argc, char** argv, int* switches, bool* keep) {
  bool counted = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--keep") {
      *keep = true;
      continue;
    }
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(argument.c_str(), &end, 10);
    if (counted || argument.empty() || *end != '\0' || errno != 0 || count < 1 || count > kMaxSwitches) return false;
    *switches = static_cast<int>(count);
    counted = true;
  }
  return true;
}

long PeakMemoryMB() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize >> 20);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
#endif
}

// A new directory of its own in the temporary directory.
bool MakeSongDirectory(std::string* dir) {
#ifdef _WIN32
  // No mkdtemp on Windows: a random name, taken only when no one has it.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() / ("zek-soak-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      *dir = candidate.string();
      return true;
    }
    if (error) return false;
  }
  return false;
#else
  *dir = (std::filesystem::temp_directory_path() / "zek-soak-XXXXXX").string();
  return mkdtemp(dir->data()) != nullptr;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  int switches = 1000;
  bool keep = false;
  if (!ParseArguments(argc, argv, &switches, &keep)) {
    std::fprintf(stderr,
                 "usage: soak [SWITCHES] [--keep]\n"
                 "  SWITCHES: songs to load, good and malformed, 1..%d (default 1000)\n",
                 kMaxSwitches);
    return 2;
  }

  std::string dir;
  if (!MakeSongDirectory(&dir)) {
    std::perror("soak: cannot make a directory for the songs");
    return 1;
  }
  zek::BuildNoteTables();
  zek::InitSongModel();
  zek::soak::SongSet set;
  std::string error;
  if (!zek::soak::WriteSongSet(dir, &set, &error)) {
    std::fprintf(stderr, "soak: cannot write the songs: %s\n", error.c_str());
    return 1;
  }

  const auto started = std::chrono::steady_clock::now();
  zek::soak::ThreadedEngine engine;
  if (!engine.Start(&error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 1;
  }
  Tally tally;
  const int playableCount = static_cast<int>(set.playable.size());
  for (int i = 0; i < switches; ++i) {
    engine.SetLabel(i);
    const bool mustLoad = i % kRefusedEvery != kRefusedEvery - 1;
    const std::string& path = mustLoad ? set.playable[static_cast<std::size_t>(tally.played % playableCount)]
                                       : set.refused[static_cast<std::size_t>(tally.refused) % set.refused.size()];
    std::string fault;
    if (!Switch(engine, path, mustLoad, playableCount, tally, &fault)) {
      std::fprintf(stderr, "soak: switch %d, %s: %s (the songs are kept in %s)\n", i + 1, path.c_str(), fault.c_str(),
                   dir.c_str());
      return 1;
    }
  }
  engine.Shutdown();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  if (engine.badSamples() > 0) {
    std::fprintf(stderr,
                 "soak: %lld samples not finite or beyond [-1, 1], the first at switch %d "
                 "(the songs are kept in %s)\n",
                 static_cast<long long>(engine.badSamples()), engine.firstBadLabel() + 1, dir.c_str());
    return 1;
  }
  if (keep) {
    std::printf("soak: the songs are in %s\n", dir.c_str());
  } else {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::printf(
      "soak: %d switches in %.1f s: %d songs loaded, calibrated and played, %d malformed files refused; "
      "%lld buffers rendered on the callback thread (%lld with sound), every sample finite and within [-1, 1]; "
      "peak memory %ld MB\n",
      switches, seconds, tally.played, tally.refused, static_cast<long long>(engine.buffersRendered()),
      static_cast<long long>(engine.soundingBuffers()), PeakMemoryMB());
  return 0;
}
