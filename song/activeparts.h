// The song's active-part list: the parts the sequencer has started, which the mixer walks in
// list order every block.
//
// Threads: inside the mix (the sequencer starts parts), or on the main thread with the mix
// lock held.
#pragma once

namespace zek {

struct Part;
struct Song;

// Moves the part to the end of the list (adding it when absent). Nothing when the list is full.
void playpart(Song& song, Part* part);
// Removes the part's entry, keeping the order of the rest. Nothing when absent.
void removepart(Song& song, Part* part);

}  // namespace zek
