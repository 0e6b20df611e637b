// Starting and removing parts in the song's active-part list.
#include "song/activeparts.h"

#include <algorithm>
#include <cstdint>

#include "base/debuglog.h"
#include "song/songmodel.h"

namespace zek {

// Calling removepart first moves a part that is already listed to the end instead of listing it
// twice. That removal always frees a slot, so the full-list check can only turn away a part that
// was absent.
void playpart(Song& song, Part* part) {
  removepart(song, part);
  if (song.activePartCount >= kMaxActiveParts) return;
  // A new entry starts unfinished, so the mixer keeps it until it delivers its last event.
  song.activeParts[song.activePartCount++] = ActivePart{part, false};
}

void removepart(Song& song, Part* part) {
  for (int i = 0; i < song.activePartCount; ++i) {
    if (song.activeParts[i].part != part) continue;
    debuglog("audiostream: removed part %i (%.8X)", i,
             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(part)));
    // Shifts the later entries one place left, keeping their start order. std::copy allows this
    // overlap because the destination begins before the source.
    std::copy(song.activeParts + i + 1, song.activeParts + song.activePartCount, song.activeParts + i);
    --song.activePartCount;
    // Stops at the first match; playpart's remove-then-add keeps each part listed at most once.
    return;
  }
}

}  // namespace zek
