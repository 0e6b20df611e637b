// Songs built in memory, in the global song model, as the loader would leave them: test
// instruments in gearstack slots, parts with events, sparts, knobrecs. For the engine's tests
// and benchmarks, without a song file.
//
// Main thread, with the mix lock held or while nothing renders.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "instruments/instrument.h"
#include "song/songmodel.h"
#include "support/testinstrument.h"

namespace zek {
struct AudioStream;
}

namespace zek::test {

struct Note {
  std::int32_t time = 0;
  std::int32_t note = 57;
  std::int32_t length = -1;
  float velocity = 1.0f;
  std::int32_t slideNote = 0;
  std::int32_t slideLength = -1;
};

// Destroys the instruments and parts of the song model (without calling them), leaves the
// sequencer stopped, empties the Song's sparts, knobrecs and splice space and its stored
// settings, empties the stream's lists and raises its loading flag.
void ClearMemorySong(AudioStream& stream);

class MemorySong {
 public:
  // Starts a new song (ClearMemorySong) at tempo 0.5 with the stream's levels at `level`.
  explicit MemorySong(AudioStream& stream, float level = 1.0f);

  TestInstrument& AddInstrument(int slot, int voices = 4, float level = 0.25f);
  // Puts an instrument of any type into the slot; the song model owns it from then on.
  template <typename T>
  T& SetInstrument(int slot, T* instrument) {
    delete gearstacks[slot].instrument;
    gearstacks[slot].instrument = instrument;
    return *instrument;
  }
  Part& AddPart(int slot, int gearstackSlot, std::initializer_list<Note> notes, std::int32_t period = 0);
  Spart& AddSpart(Part* part, std::int32_t start, std::int32_t repeatCount = 1, std::int32_t row = 1);
  // A knobrec bound to `knob` with (time, value) entries.
  Knobrec& AddKnobrec(float* knob, std::initializer_list<std::pair<std::int32_t, float>> entries,
                      float baseValue);

  // Hands every gearstack with an instrument to the stream, in slot order, and lowers the
  // loading flag.
  void Finish();

  Song& song() { return *theSong; }

 private:
  AudioStream& stream_;
};

}  // namespace zek::test
