// The song builder: the song model filled as a loaded song would be, then written.
#include "tools/demo/demobuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "songfile/registry.h"
#include "songfile/songwriter.h"

namespace zek::demo {
namespace {

// Copies `name` into the fixed type-name field; snprintf cuts it to kTypeNameBytes - 1 characters
// and always writes the terminator, so a long name is shortened rather than overrunning the field.
void Name(char* field, const char* name) { std::snprintf(field, kTypeNameBytes, "%s", name); }

}  // namespace

SongBuilder::SongBuilder() {
  // The song model is created only on first use; later builders reuse the same model and empty it
  // below.
  if (theSong == nullptr) InitSongModel();
  for (Gearstack& slot : gearstacks) {
    // Each gearstack owns its instrument and effects, so they are deleted before the slot is reset
    // to a default Gearstack.
    delete slot.instrument;
    for (Effect* effect : slot.effects) delete effect;
    slot = Gearstack{};
  }
  for (Part*& part : partSlots) {
    delete part;
    part = nullptr;
  }
  Song& song = *theSong;
  // Only the first numKnobrecs records and numSparts entries are in use, so only those are reset
  // before the counts go back to zero.
  for (int i = 0; i < song.numKnobrecs; ++i) song.knobrecs[i] = Knobrec{};
  song.numKnobrecs = 0;
  for (int i = 0; i < song.numSparts; ++i) song.parts[i] = Spart{};
  song.numSparts = 0;
  stacklistCount = 0;
}

Swave& SongBuilder::AddSwave(int slot, const char* name) {
  auto* swave = new Swave();
  Name(swave->name, name);
  // The new instrument goes into the slot's gearstack, and the returned reference lets the caller
  // set its parameters.
  gearstacks[slot].instrument = swave;
  return *swave;
}

Protobass& SongBuilder::AddProtobass(int slot, const char* name) {
  auto* protobass = new Protobass();
  Name(protobass->name, name);
  gearstacks[slot].instrument = protobass;
  return *protobass;
}

Xnes& SongBuilder::AddXnes(int slot, const char* name) {
  auto* xnes = new Xnes();
  Name(xnes->name, name);
  gearstacks[slot].instrument = xnes;
  return *xnes;
}

Chip& SongBuilder::AddChip(int slot, const char* name) {
  auto* chip = new Chip();
  Name(chip->name, name);
  gearstacks[slot].instrument = chip;
  return *chip;
}

Vsmp& SongBuilder::AddVsmp(int slot, const char* name, const std::vector<float>& sample, int rootNote, bool loop) {
  auto* vsmp = new Vsmp();
  Name(vsmp->name, name);
  // The sample goes in with its frame count, and the loop set below spans the whole sample, 0.0 to
  // 1.0.
  vsmp->SetSample(sample.data(), static_cast<std::int32_t>(sample.size()));
  vsmp->block.rootNote = rootNote;
  vsmp->block.sampleLoop = loop ? 1 : 0;
  vsmp->block.sampleLoopStart = 0.0f;
  vsmp->block.sampleLoopEnd = 1.0f;
  gearstacks[slot].instrument = vsmp;
  return *vsmp;
}

Gapan& SongBuilder::AddGapan(int slot) {
  Gearstack& stack = gearstacks[slot];
  auto* gapan = new Gapan();
  stack.effects[stack.effectCount++] = gapan;
  return *gapan;
}

Part& SongBuilder::AddPart(int slot, std::int32_t periodTicks, std::initializer_list<Note> notes) {
  int index = 0;
  while (partSlots[index] != nullptr) ++index;
  auto* part = new Part(index);
  part->gearstackIndex = slot;
  part->gearstack = &gearstacks[slot];
  part->period = periodTicks;
  partSlots[index] = part;
  AddNotes(*part, notes);
  return *part;
}

void SongBuilder::AddNotes(Part& part, const std::vector<Note>& notes) {
  for (const Note& note : notes) {
    PartEvent event;
    event.note = note.note;
    // Times are in ticks, with a sixteenth of 2560. A note at step 3 starts at 7680, and a
    // two-step note lasts 5120 - 320 = 4800 ticks, or 5440 when slurred.
    event.time = note.at * kSixteenth;
    // A little air before the next note, or a little overlap for a slur.
    event.length = note.length * kSixteenth + (note.slur ? kSixteenth / 8 : -kSixteenth / 8);
    event.velocity = note.velocity;
    // Without a slide, the slide note is the note itself and slideLength is -1.
    event.slideNote = note.note;
    event.slideLength = -1;
    if (note.slideNote >= 0) {
      // The voice slides after `length` ticks and is released when the slide has run.
      event.length -= note.slideTicks;
      event.slideNote = note.slideNote;
      event.slideLength = note.slideTicks;
    }
    part.events.push_back(event);
  }
  // The stable sort merges these notes with those added by earlier calls. Notes with equal times,
  // such as a chord's, keep the order in which they were added.
  std::stable_sort(part.events.begin(), part.events.end(),
                   [](const PartEvent& a, const PartEvent& b) { return a.time < b.time; });
  // eventCount follows the vector after every call, so AddNotes may be called again and again on
  // one part.
  part.eventCount = static_cast<std::int32_t>(part.events.size());
}

void SongBuilder::AddHits(Part& part, int note, const char* pattern, float softVelocity) {
  std::vector<Note> hits;
  // Each character is one sixteenth step, and only 'x' and 'o' add a hit. "x.o." gives a full hit
  // at step 0 and a soft one at step 2.
  for (int step = 0; pattern[step] != '\0'; ++step) {
    if (pattern[step] == 'x') hits.push_back(Note{step, note, 1, 1.0f});
    if (pattern[step] == 'o') hits.push_back(Note{step, note, 1, softVelocity});
  }
  AddNotes(part, hits);
}

void SongBuilder::Place(Part& part, std::int32_t startTicks, std::int32_t passes) {
  // The placement is only recorded here; Write sorts the placements and turns them into song
  // parts.
  placements_.push_back(Placement{&part, startTicks, passes});
}

void SongBuilder::Automate(float* knob, std::initializer_list<std::pair<std::int32_t, float>> points) {
  Song& song = *theSong;
  std::vector<std::pair<std::int32_t, float>> entries;
  const auto* previous = points.begin();
  for (const auto* point = points.begin(); point != points.end(); ++point) {
    if (point != points.begin()) {
      // Straight line from the previous point, one entry per sixteenth.
      for (std::int32_t t = previous->first + kSixteenth; t < point->first; t += kSixteenth) {
        const float share = static_cast<float>(t - previous->first) / static_cast<float>(point->first - previous->first);
        entries.emplace_back(t, previous->second + (point->second - previous->second) * share);
      }
    }
    entries.emplace_back(point->first, point->second);
    previous = point;
  }
  Knobrec& record = song.knobrecs[song.numKnobrecs++];
  record = Knobrec{};
  record.knob = knob;
  // The base value is the knob's value at this call, so set the knob before automating it.
  record.baseValue = *knob;
  record.numEntries = static_cast<std::int32_t>(entries.size());
  record.capacity = record.numEntries + 4;
  record.times.reset(new std::int32_t[static_cast<std::size_t>(record.capacity)]());
  record.values.reset(new float[static_cast<std::size_t>(record.capacity)]());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    record.times[i] = entries[i].first;
    record.values[i] = entries[i].second;
  }
}

bool SongBuilder::Write(const std::string& path, float tempo, std::int32_t songEndTicks, bool loop,
                        std::int32_t loopStartTicks, std::string* error) {
  Song& song = *theSong;
  // The sequencer scans the arrangement in order of start.
  std::stable_sort(placements_.begin(), placements_.end(),
                   [](const Placement& a, const Placement& b) { return a.start < b.start; });
  song.numSparts = 0;
  for (const Placement& placement : placements_) {
    Spart& spart = song.parts[song.numSparts++];
    spart = Spart{};
    spart.part = placement.part;
    spart.start = placement.start;
    spart.repeatCount = placement.passes;
    // Rows cycle: the 1st placement takes row 1, the 57th row 57, and the 58th row 1 again.
    spart.row = (song.numSparts - 1) % 57 + 1;  // rows 1..57 play
  }
  songTempo = tempo;
  // The volume is fixed at 0.7 for every written song.
  songVolume = 0.7f;
  song.playStart = 0;
  song.songEnd = songEndTicks;
  song.loop = loop;
  song.loopStart = loopStartTicks;
  return WriteSong(path.c_str(), 4, error);
}

}  // namespace zek::demo
