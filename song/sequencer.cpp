// Placeholder sequencer until the engine lands.
#include "song/sequencer.h"

#include "song/songmodel.h"

namespace zek {

void SetTempo() {}
void PlayFrom(Song& song, std::int32_t t) {
  song.songTime = t;
  song.playing = true;
}
void Stop(Song& song) { song.playing = false; }
void Tick(Song&, std::int32_t, AudioStream&) {}
void CatchUp(Song&, AudioStream&) {}
PartEvent* NextDueEvent(Part&, std::int32_t) { return nullptr; }

}  // namespace zek
