// Note numbers, their frequencies, and the song time unit (ticks).
#pragma once

#include <cstdint>

namespace zek {

constexpr int kNoteCount = 120;  // notes 0..119; note 57 is A4 = 440 Hz

// Frequency of each note in Hz, single precision. Filled once at start-up by BuildNoteTables.
extern float NoteFrequency[kNoteCount];

// Output frames during which 1600 ticks of song time pass (44 until a song sets its tempo;
// one beat is then 10240 ticks). Main thread writes it only while nothing renders.
extern std::int32_t framesPer1600Ticks;

// Fills NoteFrequency. Main thread, before any song is loaded.
void BuildNoteTables();

// frames * 1600 / framesPer1600Ticks, truncated toward zero.
std::int32_t FramesToTicks(std::int32_t frames);
// ticks * framesPer1600Ticks / 1600, truncated toward zero.
std::int32_t TicksToFrames(std::int32_t ticks);

}  // namespace zek
