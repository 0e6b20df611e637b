// Emptying the song model: what the loader does before it reads a new song, and after a load
// that failed once the old song was gone. Main thread, with the mix lock held.
#pragma once

namespace zek {

// Destroys every instrument and effect, frees every part, empties the stacklist, and leaves
// the Song without sparts and knobrecs (their arrays freed). Knob references into destroyed
// objects go with them, so nothing dangles.
void EmptySongModel();

// EmptySongModel, and the Song's stored fields back to those of a new song (its play state and
// the Song object itself are kept).
void ResetSongModel();

}  // namespace zek
