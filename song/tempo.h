// The song's tempo as the engine plays it: songTempo (0..1, a knob of the song) turned into
// framesPer1600Ticks once, when a song is loaded; a knobrec that later moves songTempo changes
// the stored setting only.
//
// Threads: main thread, while nothing renders (song load).
#pragma once

namespace zek {

// Derives framesPer1600Ticks from songTempo. A tempo outside 0..1 is clamped into it; a NaN
// tempo plays at the default 0.5 (120 BPM).
void SetTempo();

}  // namespace zek
