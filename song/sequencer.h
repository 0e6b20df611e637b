// The sequencer: runs the song clock in ticks, starts parts, hands out their due events, and
// loops or stops the song.
//
// Tick, CatchUp and NextDueEvent run inside the mix. SetTempo, PlayFrom and Stop run on the
// main thread with the mix lock held (or from Tick).
#pragma once

#include <cstdint>

namespace zek {

struct AudioStream;
struct Part;
struct PartEvent;
struct Song;

// Derives framesPer1600Ticks from songTempo.
void SetTempo();
// Starts the sequencer at song time t (ticks).
void PlayFrom(Song& song, std::int32_t t);
// Stops the sequencer, silences the instruments, splices armed knobrecs.
void Stop(Song& song);
// Advances the sequencer by one block of `step` ticks.
void Tick(Song& song, std::int32_t step, AudioStream& output);
// Starts the parts already under way at the play-from point.
void CatchUp(Song& song, AudioStream& output);
// The part's next event whose time has come at part time t, or null.
PartEvent* NextDueEvent(Part& part, std::int32_t t);

}  // namespace zek
