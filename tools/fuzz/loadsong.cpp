// libFuzzer target for the song loader: any bytes, loaded as a song file from memory and
// reported as --info --json would. A file that loads is played for a few device buffers (every
// sample must stay finite), and must write back and load again, in memory (the writer and the
// loader agree on every version). Run through tools/fuzz/run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/songinfo.h"
#include "base/loadmemory.h"
#include "base/notetable.h"
#include "engine/audiostream.h"
#include "engine/mixlock.h"
#include "engine/offline.h"
#include "engine/sequencer.h"
#include "engine/songload.h"
#include "song/songmodel.h"
#include "songfile/loader.h"
#include "songfile/songwriter.h"

namespace {

std::FILE* devNull = nullptr;
// Device buffers rendered of each song that loads: 4 (93 ms) while fuzzing, so that the run
// stays fast; ZEK_FUZZ_PLAY_SECONDS=S plays the first S seconds instead (up to 60), for replaying
// a corpus through longer playing.
int playBuffers = 4;
std::vector<float> played;
std::vector<std::uint8_t> rewritten;  // the loaded song written again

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
  devNull = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zek::StreamSongReceiver receiver(*zek::audioStream);  // the song that loads is then played
  std::string error;
  const bool loaded = zek::LoadSongFromMemory(data, size, &error, &receiver);
  zek::ReportLoad("input.zek", loaded, error, true, devNull, devNull);
  if (!loaded) return 0;
  PlayLoadedSong();
  if (!zek::WriteSongToMemory(&rewritten, zek::versionIndex, &error)) {
    std::fprintf(stderr, "a loaded song could not be written again: %s\n", error.c_str());
    std::abort();
  }
  if (!zek::LoadSongFromMemory(rewritten.data(), rewritten.size(), &error, &receiver)) {
    std::fprintf(stderr, "a rewritten song could not be loaded again: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
