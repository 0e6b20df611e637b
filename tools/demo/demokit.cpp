// The swave drum kit and the pattern and chord helpers.
#include "tools/demo/demokit.h"

#include "tools/demo/demosamples.h"

namespace zek::demo {
namespace {

void SetDrumSlot(Swave& drums, int note, const std::vector<float>& sample, float level) {
  // The slot is the note modulo kSwaveSlots, so every note with that remainder triggers this drum.
  const int slot = note % kSwaveSlots;
  drums.samples[slot] = sample;
  drums.block.frameCount[slot] = static_cast<std::int32_t>(sample.size());
  drums.block.level[slot] = level;
  drums.block.speed[slot] = 0.5f;  // the stored rate
}

}  // namespace

Swave& AddDrums(SongBuilder& song, int slot) {
  Swave& drums = song.AddSwave(slot, "drums");
  SetDrumSlot(drums, kKick, Kick(), 0.6f);
  SetDrumSlot(drums, kSnare, Snare(), 0.42f);
  SetDrumSlot(drums, kClap, Clap(), 0.4f);
  SetDrumSlot(drums, kClosedHat, HiHat(0.018f), 0.28f);
  SetDrumSlot(drums, kOpenHat, HiHat(0.12f), 0.26f);
  return drums;
}

Part& Hits(SongBuilder& song, int slot, std::initializer_list<std::pair<int, const char*>> lines) {
  // A period of kBar makes the part repeat every bar. It starts empty, and each line adds its
  // hits.
  Part& part = song.AddPart(slot, kBar, {});
  for (const auto& [note, pattern] : lines) SongBuilder::AddHits(part, note, pattern);
  return part;
}

std::vector<Note> Chord(int at, std::initializer_list<int> notes, int length, float velocity) {
  std::vector<Note> chord;
  // Every note shares the start, length and velocity. AddNotes keeps them in list order, since
  // they start together.
  for (int note : notes) chord.push_back(Note{at, note, length, velocity});
  return chord;
}

}  // namespace zek::demo
