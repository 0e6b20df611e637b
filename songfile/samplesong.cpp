// The sample song: every type, a few parts, an arrangement and knob recordings.
#include "songfile/samplesong.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "instruments/instrument.h"
#include "song/songmodel.h"
#include "songfile/registry.h"
#include "songfile/songreset.h"

namespace zek {
namespace {

// Ticks per beat. A part period of four beats is 40960 ticks, and the song end of 16 beats is
// 163840.
constexpr std::int32_t kBeatTicks = 10240;

// The first float of the first float field of the object's block (its first knob).
float* FirstKnob(ParamBlockView view) {
  // Null when the object has no parameter block or no float field, in which case Stack sets
  // nothing and AddKnobrec gets a null knob.
  if (view.data == nullptr || view.floats.empty()) return nullptr;
  return reinterpret_cast<float*>(view.data + view.floats[0].offset);
}

float* KnobAt(ParamBlockView view, std::int32_t offset) {
  // Only an offset that starts a float field gives a knob; any other offset gives null rather than
  // a pointer into the middle of a field.
  return IsFloatFieldStart(view, offset) ? reinterpret_cast<float*>(view.data + offset) : nullptr;
}

Instrument* Stack(int slot, const char* type, const char* name, std::initializer_list<const char*> effects) {
  Gearstack& gearstack = gearstacks[slot];
  gearstack.instrument = MakeInstrument(type);
  std::snprintf(gearstack.instrument->name, sizeof gearstack.instrument->name, "%s", name);
  gearstack.keptWord1 = -999;
  // Effects are appended at effectCount in the order given, so the second "gapan" of slot 5
  // becomes effects[1].
  for (const char* effect : effects) gearstack.effects[gearstack.effectCount++] = MakeEffect(effect);
  // The first knob depends on the slot, so each stack differs: slot 5 gives 0.05 × 6 = 0.3.
  if (float* knob = FirstKnob(gearstack.instrument->Params())) *knob = 0.05f * static_cast<float>(slot + 1);
  return gearstack.instrument;
}

Part& AddPart(int slot, int gearstack, const char* name, std::initializer_list<std::pair<int, int>> notes) {
  Part* part = new Part(slot);
  partSlots[slot] = part;
  // Zeroed first so the bytes after the text are zeros, not leftovers.
  std::memset(part->name, 0, sizeof part->name);
  std::snprintf(part->name, sizeof part->name, "%s", name);
  part->gearstackIndex = gearstack;
  part->gearstack = &gearstacks[gearstack];
  part->period = 4 * kBeatTicks;
  part->viewWidth = 600;
  part->viewHeight = 400;
  part->viewScroll = 1.5f;
  for (const auto& [note, beat] : notes) {
    PartEvent event;
    event.note = note;
    // The pair's second number counts half beats: {60, 1} starts at 5120 ticks and lasts 5120.
    event.time = beat * kBeatTicks / 2;
    event.length = kBeatTicks / 2;
    event.velocity = 0.8f;
    event.slideNote = note;
    event.slideLength = -1;
    part->events.push_back(event);
  }
  // Kept equal to events.size(), as LoadPart keeps it.
  part->eventCount = static_cast<std::int32_t>(part->events.size());
  return *part;
}

void AddSpart(Part* part, int beat, int row, int repeats) {
  Song& song = *theSong;
  Spart& spart = song.parts[song.numSparts++];
  spart = Spart{};
  spart.part = part;
  // Spart starts are in whole beats, unlike part events: beat 4 starts at 40960 ticks.
  spart.start = beat * kBeatTicks;
  spart.row = row;
  spart.repeatCount = repeats;
  std::snprintf(spart.label, sizeof spart.label, "row%d", row);
}

void AddKnobrec(float* knob, std::uint32_t ref, std::initializer_list<std::pair<int, float>> entries) {
  Song& song = *theSong;
  Knobrec& knobrec = song.knobrecs[song.numKnobrecs++];
  knobrec = Knobrec{};
  knobrec.knob = knob;
  knobrec.storedRef = ref;
  knobrec.numEntries = static_cast<std::int32_t>(entries.size());
  // 4096 entries of room after the stored ones, the same room LoadKnobrec gives a loaded
  // recording. The () below zeroes both arrays.
  knobrec.capacity = knobrec.numEntries + 4096;
  knobrec.times.reset(new std::int32_t[static_cast<std::size_t>(knobrec.capacity)]());
  knobrec.values.reset(new float[static_cast<std::size_t>(knobrec.capacity)]());
  int i = 0;
  for (const auto& [beat, value] : entries) {
    // Times are in whole beats: {8, 0.62f} lands at 81920 ticks.
    knobrec.times[i] = beat * kBeatTicks;
    knobrec.values[i++] = value;
  }
  // The base value is the knob's value at this moment, or 0.5 when the recording has no knob.
  knobrec.baseValue = knob != nullptr ? *knob : 0.5f;
}

}  // namespace

void BuildSampleSong() {
  // The model is created only on first use and reset every time, so this can be called again to
  // rebuild the song.
  if (theSong == nullptr) InitSongModel();
  ResetSongModel();
  songTempo = 0.6f;
  songVolume = 0.7f;

  Instrument* lead = Stack(0, "xnes", "lead", {"gapan"});
  lead->auxValue = 0.3f;
  Instrument* arp = Stack(3, "chip", "arp", {});
  Instrument* bass = Stack(5, "protobass", "bass", {"gapan", "gapan"});
  gearstacks[5].keptWord2 = 12;
  gearstacks[5].keptBytes[0] = 1;
  Instrument* drums = Stack(9, "swave", "drums", {});
  Instrument* pad = Stack(12, "vsmp", "pad", {"gapan"});
  // stacklist names the slots that hold stacks, in ascending order.
  for (int slot : {0, 3, 5, 9, 12}) stacklist[stacklistCount++] = slot;

  Part& melody = AddPart(0, 0, "melody", {{57, 0}, {60, 1}, {64, 2}, {62, 3}, {60, 5}});
  Part& bassline = AddPart(1, 5, "bassline", {{33, 0}, {33, 2}, {36, 4}, {31, 6}});
  Part& beat = AddPart(2, 9, "beat", {{0, 0}, {4, 1}, {0, 2}, {4, 3}});
  Part& arpeggio = AddPart(4, 3, "arpeggio", {{69, 0}, {72, 1}, {76, 2}});
  Part& chords = AddPart(6, 12, "chords", {{48, 0}, {52, 0}, {55, 0}});
  // The third chord note slides from 55 to 57 over one beat, the only event with a slide.
  chords.events[2].slideNote = 57;
  chords.events[2].slideLength = kBeatTicks;

  Song& song = *theSong;
  AddSpart(&bassline, 0, 2, 4);
  AddSpart(&beat, 0, 3, 4);
  AddSpart(&chords, 0, 5, 2);
  AddSpart(&melody, 4, 1, 2);
  AddSpart(&arpeggio, 8, 4, 2);
  AddSpart(nullptr, 12, 6, 1);  // its part was deleted in the editor
  song.playStart = 0;
  song.songEnd = 16 * kBeatTicks;
  song.loopStart = 4 * kBeatTicks;
  song.loop = true;
  std::snprintf(song.songTexts[0], kSongTextBytes, "Sample song");
  std::snprintf(song.songTexts[1], kSongTextBytes, "ZEKPlay");
  song.rowMute[9] = 1;  // row 10 holds nothing, muted all the same

  AddKnobrec(&songTempo, 0, {{0, 0.6f}, {8, 0.62f}, {16, 0.6f}});
  AddKnobrec(&songVolume, 0, {{0, 0.7f}, {16, 0.7f}});
  AddKnobrec(FirstKnob(bass->Params()), 0, {{0, 0.2f}, {2, 0.4f}, {4, -1.0f}, {6, 0.8f}, {16, 0.0f}});
  // If no float field of the effect started at byte 52, KnobAt would give null and this recording
  // would have no knob.
  AddKnobrec(KnobAt(gearstacks[0].effects[0]->Params(), 52), 0, {{0, 0.1f}, {8, 0.3f}});  // echoTable[5]
  AddKnobrec(FirstKnob(arp->Params()), 0, {{8, 0.5f}, {12, 0.7f}});
  AddKnobrec(FirstKnob(lead->Params()), 0, {{4, 0.9f}, {8, 0.3f}});
  AddKnobrec(FirstKnob(drums->Params()), 0, {{0, 0.6f}});
  AddKnobrec(FirstKnob(pad->Params()), 0, {{0, 0.4f}, {8, 0.5f}});
  AddKnobrec(FirstKnob(gearstacks[5].effects[1]->Params()), 0, {{0, 0.5f}, {4, 0.6f}});
  AddKnobrec(nullptr, 0xDEAD, {{0, 1.0f}});                // its knob was deleted in the editor
  // With ten recordings, numKnobrecs - 2 is the ninth: the one on the bass stack's second gapan.
  song.knobrecs[song.numKnobrecs - 2].armed = true;  // armed for recording when saved
}

}  // namespace zek
