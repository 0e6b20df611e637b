// Emptying and resetting the song model between loads.
#include "songfile/songreset.h"

#include <algorithm>
#include <cstring>

#include "instruments/instrument.h"
#include "song/songmodel.h"

namespace zek {

// Deletes every effect, instrument and part and nulls each pointer, so a second call has nothing
// left to delete.
void EmptySongModel() {
  for (Gearstack& slot : gearstacks) {
    for (Effect*& effect : slot.effects) {
      delete effect;
      effect = nullptr;
    }
    delete slot.instrument;
    slot.instrument = nullptr;
    slot.effectCount = 0;
  }
  for (Part*& part : partSlots) {
    delete part;
    part = nullptr;
  }
  stacklistCount = 0;
  // Without a Song only the global slots and the stacklist are emptied.
  if (theSong == nullptr) return;
  Song& song = *theSong;
  for (Spart& spart : song.parts) {
    // Sparts drop their part pointers because the parts they pointed at were deleted above.
    spart.part = nullptr;
    spart.started = false;
  }
  song.numSparts = 0;
  song.nextSpart = 0;
  // Assigning a default Knobrec drops whatever each entry held, its knob binding included.
  for (Knobrec& knobrec : song.knobrecs) knobrec = Knobrec{};
  song.numKnobrecs = 0;
  song.activePartCount = 0;  // the parts it listed are gone
}

void ResetSongModel() {
  EmptySongModel();
  if (theSong == nullptr) return;
  Song& song = *theSong;
  song.keptWord = 0;
  std::memset(song.songTexts, 0, sizeof song.songTexts);
  song.loop = false;
  song.playStart = 0;
  // Both values use 10240 per beat: 491520 / 48 and 327680 / 32.
  song.songEnd = 491520;   // 48 beats, as a new song
  song.loopStart = 327680; // 32 beats
  std::fill(std::begin(song.rowMute), std::end(song.rowMute), std::uint8_t{0});
  std::fill(std::begin(song.keptWords), std::end(song.keptWords), 0);
}

}  // namespace zek
