// libFuzzer target for the song loader: any bytes, loaded as a song file and reported as
// --info --json would. A file that loads is played for a few device buffers (every sample must
// stay finite), and must write back and load again (the writer and the loader agree on every
// version). Run through tools/fuzz/run.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/songinfo.h"
#include "engine/audiostream.h"
#include "engine/songload.h"
#include "engine/mixlock.h"
#include "engine/offline.h"
#include "base/loadmemory.h"
#include "engine/sequencer.h"
#include "base/notetable.h"
#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/songwriter.h"

namespace {

std::string inputPath;
std::string rewritePath;
std::FILE* devNull = nullptr;
// Device buffers rendered of each song that loads: 4 (93 ms) while fuzzing, so that the run
// stays fast; ZEK_FUZZ_PLAY_SECONDS=S plays the first S seconds instead (up to 60), for replaying
// a corpus through longer playing.
int playBuffers = 4;
std::vector<float> played;

// Plays the loaded song from its start through the device-free driver and checks the output.
void PlayLoadedSong() {
  zek::AudioStream& stream = *zek::audioStream;
  {
    zek::MixGuard guard;
    zek::PlayFrom(*zek::theSong, zek::theSong->playStart);
  }
  zek::renderoffline(stream, played.data(), playBuffers);
  for (float sample : played) {
    if (!std::isfinite(sample)) {
      std::fprintf(stderr, "a loaded song rendered a sample that is not finite\n");
      std::abort();
    }
  }
  zek::MixGuard guard;
  zek::Stop(*zek::theSong);
}

// A private file name in memory when /dev/shm exists (faster), else in the temporary directory.
std::string TempName(const char* suffix) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  return std::string(dir) + "/zek-fuzz-" + std::to_string(getpid()) + suffix;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A quarter of the player's budget: the refusal paths are the same, and a song at the limit
  // stays within the fuzzer's memory limit under AddressSanitizer.
  zek::SetLoadMemoryLimit(std::int64_t{256} << 20);
  if (const char* seconds = std::getenv("ZEK_FUZZ_PLAY_SECONDS")) {
    const int wanted = std::clamp(std::atoi(seconds), 1, 60);
    playBuffers = (wanted * 44100 + zek::kStreamFrames - 1) / zek::kStreamFrames;
  }
  played.assign(2 * static_cast<std::size_t>(zek::kStreamFrames) * playBuffers, 0.0f);
  zek::BuildNoteTables();
  zek::audioStream = new zek::AudioStream();
  zek::allocateworkbuffers(*zek::audioStream);
  zek::audioStream->song = zek::InitSongModel();
  inputPath = TempName(".zek");
  rewritePath = TempName("-again.zek");
  devNull = std::fopen("/dev/null", "w");
  std::atexit([] {
    std::remove(inputPath.c_str());
    std::remove(rewritePath.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(inputPath.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  zek::StreamSongReceiver receiver(*zek::audioStream);  // the song that loads is then played
  const int status = zek::RunInfo({inputPath}, true, devNull, devNull, &receiver);
  if (status != 0) return 0;
  PlayLoadedSong();
  std::string error;
  if (!zek::WriteSong(rewritePath.c_str(), zek::versionIndex, &error)) {
    std::fprintf(stderr, "a loaded song could not be written again: %s\n", error.c_str());
    std::abort();
  }
  if (!zek::LoadSong(rewritePath.c_str(), &error, &receiver)) {
    std::fprintf(stderr, "a rewritten song could not be loaded again: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
