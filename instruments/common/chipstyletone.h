// One oscillator of a chip-style voice as the shared core moves it: its periods, gate, phase,
// envelope position and step. A chip or vsmp voice is one such tone; an xnes voice has four
// channels, which keep their own field names and hand the core a ToneRef to them.
//
// Any thread (plain data); each voice owns its own.
#pragma once

#include <cstdint>

namespace zek {

// The tone's fields under the core's names, for the length of one call.
struct ToneRef {
  float& pitchPeriod;   // period now, after step transposition
  float& basePeriod;    // the note's period before step transposition
  bool& gate;           // output enabled
  bool& stopPending;    // a rest step came while the gate was open: close it at the next stop
  float& position;      // phase, 0..1
  float& fraction;      // position after the latest frame
  float& prevFraction;  // and before it
  float& envPos;        // amplitude envelope position, 0..1
  bool& released;
  std::int32_t& step;   // current step or chord note; -1 before the first
};

struct ChipStyleTone {
  float pitchPeriod = 0.0f;   // chip: frames per cycle; vsmp: output frames per sample frame
  float basePeriod = 0.0f;    // the note's period before step transposition
  bool gate = false;          // output enabled
  bool stopPending = false;   // close the gate at the next stop (chip: cycle end; vsmp: zero crossing)
  float position = 0.0f;      // chip: phase within the cycle; vsmp: fraction of the sample; 0..1
  float fraction = 0.0f;      // position after the latest frame
  float prevFraction = 0.0f;  // and before it
  float envPos = 0.0f;        // amplitude envelope position, 0..1
  bool released = false;      // vsmp: also when the sample has ended
  std::int32_t step = 0;      // current step or chord note; NoteOn starts it at -1

  ToneRef Tone() {
    return {.pitchPeriod = pitchPeriod,
            .basePeriod = basePeriod,
            .gate = gate,
            .stopPending = stopPending,
            .position = position,
            .fraction = fraction,
            .prevFraction = prevFraction,
            .envPos = envPos,
            .released = released,
            .step = step};
  }
};

}  // namespace zek
