// Knob automation: recorded knob values written into their knobs as the song clock runs, and
// the recording of new stretches that a stop splices into the record.
//
// PlayKnobrecs runs inside the mix (from Tick). PrepareKnobrecs and SpliceKnobrec run from
// PlayFrom and Stop: on the main thread with the mix lock held, or inside the mix when Tick
// loops or ends the song. ReserveKnobSpace runs on the main thread with the mix lock held.
#pragma once

#include <cstdint>

namespace zek {

struct Knobrec;
struct Song;

// Entries a knobrec's arrays grow by when a write would come within two entries of the end.
constexpr std::int32_t kKnobrecGrowEntries = 4096;
// Entries the splice scratch arrays grow by.
constexpr std::int32_t kKnobScratchGrowEntries = 16384;

// Armed knobrecs open a new stretch at songTime; the others restart from their first entry.
void PrepareKnobrecs(Song& song);
// Writes every bound knobrec's value for songTime into its knob (or records the knob's changes
// while the song records). Nothing when the song is not playing.
void PlayKnobrecs(Song& song);
// Merges knobrec i's open stretch into its record (Stop calls it for every armed knobrec).
void SpliceKnobrec(Song& song, int i);

// Makes room, ahead of playback, for everything a play-through without recording writes into
// the knobrecs: the stretch that PlayFrom opens in each armed knobrec, its closing entry, and
// the scratch space of the splice at the song's end. After it, playing the song allocates
// nothing. Idempotent; the player calls it (through playsong) before the song starts.
void ReserveKnobSpace(Song& song);

// Grows the knobrec's arrays, contents kept, until index k + 2 lies below its capacity.
void EnsureKnobrecRoom(Knobrec& knobrec, std::int32_t k);

}  // namespace zek
