// In-memory songs for the engine's tests and benchmarks.
#include "support/memorysong.h"

#include <algorithm>

#include "engine/audiostream.h"
#include "engine/knobautomation.h"
#include "engine/sequencer.h"
#include "song/tempo.h"

namespace zek::test {

void ClearMemorySong(AudioStream& stream) {
  // The stream's lists, which Finish fills with gearstack pointers, are emptied before those
  // gearstacks' instruments and effects are deleted.
  clearstream(stream);
  for (Gearstack& slot : gearstacks) {
    for (Effect*& effect : slot.effects) {
      delete effect;
      effect = nullptr;
    }
    delete slot.instrument;
    // Resetting the whole slot also zeroes effectCount and the rest of the slot's state, so Finish
    // skips this slot until an instrument is set again.
    slot = Gearstack{};
  }
  for (Part*& part : partSlots) {
    delete part;
    part = nullptr;
  }
  // The model is created on first use; later calls reuse the same Song and only clear it.
  if (theSong == nullptr) InitSongModel();
  Song& song = *theSong;
  for (Spart& spart : song.parts) spart = Spart{};
  song.numSparts = 0;
  song.nextSpart = 0;
  for (Knobrec& knobrec : song.knobrecs) knobrec = Knobrec{};
  song.numKnobrecs = 0;
  song.recording = false;
  song.playing = false;  // stopped, as the player leaves it before every load
  song.caughtUp = false;
  // Each clear gives fresh splice buffers of kKnobScratchEntries entries. Assigning to the
  // unique_ptrs releases the previous buffers.
  song.scratchCapacity = kKnobScratchEntries;  // the splice space of a new song
  song.scratchTimes = std::make_unique<std::int32_t[]>(kKnobScratchEntries);
  song.scratchValues = std::make_unique<float[]>(kKnobScratchEntries);
  song.loop = false;
  song.playStart = 0;
  // Fixed end and loop positions, so every test starts from the same stored settings.
  song.songEnd = 491520;
  song.loopStart = 327680;
  std::fill(std::begin(song.rowMute), std::end(song.rowMute), std::uint8_t{0});
}

MemorySong::MemorySong(AudioStream& stream, float level) : stream_(stream) {
  ClearMemorySong(stream);
  // The stream plays the global song that ClearMemorySong has just cleared.
  stream.song = theSong;
  songTempo = 0.5f;
  SetTempo();
  // All three level fields get `level` and fadeStep is 0, so the stream starts at that level with
  // no fade in progress.
  stream.level.songLevel = level;
  stream.level.targetLevel = level;
  stream.level.currentLevel = level;
  stream.level.fadeStep = 0.0f;
}

TestInstrument& MemorySong::AddInstrument(int slot, int voices, float level) {
  auto* instrument = new TestInstrument(voices, level);
  // Any instrument already in the slot is deleted and replaced.
  delete gearstacks[slot].instrument;
  gearstacks[slot].instrument = instrument;
  return *instrument;
}

Part& MemorySong::AddPart(int slot, int gearstackSlot, std::initializer_list<Note> notes, std::int32_t period) {
  // Any part already in this slot is deleted and replaced.
  delete partSlots[slot];
  auto* part = new Part(slot);
  partSlots[slot] = part;
  for (const Note& n : notes) {
    PartEvent event;
    event.note = n.note;
    event.time = n.time;
    event.length = n.length;
    event.velocity = n.velocity;
    event.slideNote = n.slideNote;
    event.slideLength = n.slideLength;
    part->events.push_back(event);
  }
  // eventCount is set once, after every note is pushed, so it equals events.size().
  part->eventCount = static_cast<std::int32_t>(part->events.size());
  part->gearstackIndex = gearstackSlot;
  // The part points at the gearstack slot itself, not at its instrument, so an instrument set into
  // the slot later is still reached through it.
  part->gearstack = &gearstacks[gearstackSlot];
  part->period = period;
  return *part;
}

Spart& MemorySong::AddSpart(Part* part, std::int32_t start, std::int32_t repeatCount, std::int32_t row) {
  Song& s = song();
  // numSparts serves as both the next free index and the count. Nothing checks it against the
  // parts array, so callers must stay within its size.
  Spart& spart = s.parts[s.numSparts++];
  spart = Spart{};
  spart.part = part;
  spart.start = start;
  spart.repeatCount = repeatCount;
  spart.row = row;
  return spart;
}

Knobrec& MemorySong::AddKnobrec(float* knob, std::initializer_list<std::pair<std::int32_t, float>> entries,
                                float baseValue) {
  Song& s = song();
  Knobrec& knobrec = s.knobrecs[s.numKnobrecs++];
  // The record is reset first, so fields not set here hold their defaults rather than values left
  // from an earlier song.
  knobrec = Knobrec{};
  knobrec.knob = knob;
  knobrec.baseValue = baseValue;
  knobrec.numEntries = static_cast<std::int32_t>(entries.size());
  // Capacity leaves kKnobrecGrowEntries spare entries past the given ones; 3 entries give 3 +
  // kKnobrecGrowEntries slots.
  knobrec.capacity = knobrec.numEntries + kKnobrecGrowEntries;
  knobrec.times = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(knobrec.capacity));
  knobrec.values = std::make_unique<float[]>(static_cast<std::size_t>(knobrec.capacity));
  int i = 0;
  for (const auto& [time, value] : entries) {
    knobrec.times[static_cast<std::size_t>(i)] = time;
    knobrec.values[static_cast<std::size_t>(i)] = value;
    ++i;
  }
  return knobrec;
}

void MemorySong::Finish() {
  for (Gearstack& slot : gearstacks) {
    // Only slots holding an instrument are handed over, in slot order; a slot with only effects is
    // skipped.
    if (slot.instrument != nullptr) addgearstack(stream_, &slot);
  }
  stream_.loading = false;
}

}  // namespace zek::test
