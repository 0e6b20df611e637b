// Echo rings kept for reuse once their echo is gone: a song load then takes rings whose pages
// the system has already mapped, instead of faulting in 513 KB per echo again (a playlist of
// echo-heavy songs, or one song loaded twice, pays the mapping once).
//
// Threads: the main thread, while nothing renders (song load and unload); a mutex makes any
// other non-audio thread safe too. Never the audio thread.
#pragma once

#include <cstdint>
#include <memory>

namespace zek {

// Gives a ring back to the store (or frees it when the store is full).
struct EchoRingGiveBack {
  void operator()(float* ring) const;
};
using EchoRing = std::unique_ptr<float[], EchoRingGiveBack>;

// Frames of every ring the store hands out: one ring with its mirrored head.
constexpr std::int32_t kEchoRingStoreFrames = 65536 + 128;

// A ring of kEchoRingStoreFrames floats whose every page is mapped; its values are unspecified
// (a fresh one holds one zero per page, a reused one what its last echo left).
EchoRing TakeEchoRing();

// The most rings the store keeps: those of 128 echoes, 67 MB. A process that once loaded more
// echoes frees the rest as they come back.
constexpr std::int32_t kEchoRingsKept = 256;

// Rings the store holds for reuse now (0..kEchoRingsKept).
std::int32_t EchoRingsKept();

// Frees every ring the store holds. A song load calls it once the new song has taken what it
// needs, so that the player never holds more ring memory than the song it plays uses.
void FreeKeptEchoRings();

}  // namespace zek
