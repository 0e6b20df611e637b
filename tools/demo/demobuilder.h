// Builds a song in the global song model and writes it with the song writer: instruments,
// effect chains, parts from note lists and drum patterns, the arrangement, knob recordings.
//
// Main thread, with no audio running (the tool has no stream).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "effects/gapan/gapan.h"
#include "instruments/chip/chip.h"
#include "instruments/protobass/protobass.h"
#include "instruments/swave/swave.h"
#include "instruments/vsmp/vsmp.h"
#include "instruments/xnes/xnes.h"
#include "song/songmodel.h"

namespace zek::demo {

constexpr std::int32_t kBeat = 10240;        // ticks
constexpr std::int32_t kSixteenth = kBeat / 4;
constexpr std::int32_t kBar = 4 * kBeat;

// Note number of a pitch class (0 = C .. 11 = B) in an octave; A in octave 4 is 57 (440 Hz).
constexpr int N(int octave, int pitchClass) { return 12 * octave + pitchClass; }

struct Note {
  int at = 0;        // sixteenths from the start of the part
  int note = 0;
  int length = 1;    // sixteenths
  float velocity = 1.0f;
  bool slur = false;  // held a little past its length, so that a mono voice glides to the next note
  int slideNote = -1;            // glide to this note over the last `slideTicks` of the length
  std::int32_t slideTicks = 0;
};

class SongBuilder {
 public:
  // Empties the song model (creating it the first time).
  SongBuilder();

  Swave& AddSwave(int slot, const char* name);
  // A protobass, xnes or chip instrument with its constructor defaults.
  Protobass& AddProtobass(int slot, const char* name);
  Xnes& AddXnes(int slot, const char* name);
  Chip& AddChip(int slot, const char* name);
  // A vsmp instrument playing `sample` (looped whole when `loop`), at its stored rate on `rootNote`.
  Vsmp& AddVsmp(int slot, const char* name, const std::vector<float>& sample, int rootNote, bool loop);
  // Appends a gapan effect to the slot's chain.
  Gapan& AddGapan(int slot);

  // A part for the instrument in `slot`, repeating every `periodTicks` (0: played once).
  Part& AddPart(int slot, std::int32_t periodTicks, std::initializer_list<Note> notes);
  // Adds one hit per 'x' (full) or 'o' (soft) of a sixteenth-step pattern; '.' is a rest.
  static void AddHits(Part& part, int note, const char* pattern, float softVelocity = 0.55f);
  static void AddNotes(Part& part, const std::vector<Note>& notes);

  // Places the part at `startTicks` for `passes` passes.
  void Place(Part& part, std::int32_t startTicks, std::int32_t passes = 1);

  // Records `knob` moving in straight lines between (ticks, value) points, as steps of a
  // sixteenth; from the last point on the knob returns to its own value.
  void Automate(float* knob, std::initializer_list<std::pair<std::int32_t, float>> points);

  // Writes the song: tempo 0..1 (0.5 is 120 BPM), length, and a loop back to `loopStart`
  // when `loop` is set. False with the reason in *error.
  bool Write(const std::string& path, float tempo, std::int32_t songEndTicks, bool loop,
             std::int32_t loopStartTicks, std::string* error);

 private:
  std::vector<Part*> parts_;
  struct Placement {
    Part* part;
    std::int32_t start;
    std::int32_t passes;
  };
  std::vector<Placement> placements_;
};

}  // namespace zek::demo
