// Knob automation: recorded knob values written into their knobs as the song clock runs.
// All three run inside the mix or from PlayFrom/Stop (mix lock held).
#pragma once

namespace zek {

struct Song;

void PrepareKnobrecs(Song& song);
void PlayKnobrecs(Song& song);
void SpliceKnobrec(Song& song, int i);

}  // namespace zek
