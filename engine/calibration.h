// The player's control over the engine: calibration, start, fades and the song-end queries.
// Main thread only; each takes the mix lock where it touches what the mix reads.
#pragma once

#include <cstdint>

namespace zek {

// Moves the song's play start past a long silent opening.
void gotostart();
// Plays silent test notes on every instrument, measures, and sets sysvolume (returned). Holds
// the mix lock throughout, its 150 ms settling sleep on clock() included; `calibrating` is up
// meanwhile, so a clock whose sleep renders through the callback gets silence, never the lock.
float adjustvolume();
// Starts the stopped sequencer at playStart (or stops a running one), resets the song-end
// counters; a fade-in time other than 0 ramps the level up over that many ms. Before the start
// it allocates what the song can need while playing (instrument buffers, knob splice space).
void playsong(std::uint32_t fadeInMs);
// Fades the current level to silence over `ms` (0: cut at the next block). Takes no lock.
void fadeout(std::uint32_t ms);
// True while the song still sounds. Takes no lock (atomic loads of the sequencer's position).
bool songplaying();
// Whole seconds since the last playsong.
std::uint32_t playseconds();

}  // namespace zek
