// The soak run's song set, written with the song writer and patched where a file must be bad.
#include "tools/soak/soaksongs.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "base/random.h"
#include "songfile/samplesong.h"
#include "songfile/songreset.h"
#include "songfile/songwriter.h"
#include "tools/demo/demokit.h"
#include "tools/demo/demosamples.h"
#include "tools/demo/songs.h"

namespace zek::soak {
namespace {

using demo::kBar;
using demo::N;
using demo::Note;
using demo::SongBuilder;

constexpr int kSlot = 1;
constexpr int kNewestVersion = 4;  // ZEK05

std::string Join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// The instrument of one type-song in kSlot, and the notes its part plays.
struct TypeSong {
  const char* file;
  void (*add)(SongBuilder& song);
  int notes[4];
  bool loops;  // the arrangement loops (else the song ends)
};

void AddProtobass(SongBuilder& song) { song.AddProtobass(kSlot, "bass"); }
void AddXnes(SongBuilder& song) { song.AddXnes(kSlot, "lead"); }
void AddChip(SongBuilder& song) { song.AddChip(kSlot, "arp"); }
void AddDrums(SongBuilder& song) { demo::AddDrums(song, kSlot); }
void AddLoopedVsmp(SongBuilder& song) { song.AddVsmp(kSlot, "pad", demo::SawCycle(802, 4, 0.6f), N(3, 9), true); }
// The loop switched on with both loop points at 0: the sample plays through, then holds its
// last frame until the note's release.
void AddEmptyLoopVsmp(SongBuilder& song) {
  Vsmp& vsmp = song.AddVsmp(kSlot, "pluck", demo::SoftCycle(3000, 12), N(4, 9), true);
  vsmp.block.sampleLoopStart = 0.0f;
  vsmp.block.sampleLoopEnd = 0.0f;
}

const TypeSong kTypeSongs[] = {
    {"protobass.zek", AddProtobass, {N(2, 0), N(2, 3), N(2, 7), N(3, 0)}, true},
    {"xnes.zek", AddXnes, {N(4, 0), N(4, 4), N(4, 7), N(5, 0)}, false},
    {"chip.zek", AddChip, {N(4, 2), N(4, 5), N(4, 9), N(5, 2)}, true},
    {"swave.zek", AddDrums, {demo::kKick, demo::kSnare, demo::kClosedHat, demo::kOpenHat}, false},
    {"vsmp.zek", AddLoopedVsmp, {N(3, 9), N(4, 0), N(4, 4), N(4, 9)}, true},
    {"vsmp-emptyloop.zek", AddEmptyLoopVsmp, {N(4, 9), N(5, 0), N(4, 7), N(4, 4)}, false},
};

// The instrument through a gapan with its echo on, a one-bar part of four notes, and knob
// recordings on the instrument's first knob and on the effect's filter. The song lasts a bar
// (2 s), then ends or loops.
bool WriteTypeSong(const std::string& path, const TypeSong& type, std::string* error) {
  SongBuilder song;
  type.add(song);
  Gapan& gapan = song.AddGapan(kSlot);
  gapan.params.echo = 0.4f;
  gapan.params.echoTime = 0.1f;
  Part& part = song.AddPart(kSlot, kBar, {});
  std::vector<Note> notes;
  for (int i = 0; i < 4; ++i) notes.push_back(Note{4 * i, type.notes[i], 3, 0.9f});
  SongBuilder::AddNotes(part, notes);
  song.Place(part, 0, 1);
  const ParamBlockView view = gearstacks[kSlot].instrument->Params();
  if (!view.floats.empty()) {
    auto* knob = reinterpret_cast<float*>(view.data + view.floats[0].offset);
    song.Automate(knob, {{0, *knob}, {kBar / 2, *knob * 0.5f}, {kBar, *knob}});
  }
  song.Automate(&gapan.params.filter, {{0, 0.0f}, {kBar, 0.6f}});
  return song.Write(path, 0.5f, kBar, type.loops, 0, error);
}

bool ReadAll(const std::string& path, std::vector<char>* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad() || bytes->empty()) {
    *error = "cannot read back " + path;
    return false;
  }
  return true;
}

bool WriteAll(const std::string& path, const char* data, std::size_t size, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// The sample song as the newest version writes it, with the bytes at `field` replaced.
bool WritePatched(const std::string& path, const std::string& field, const std::vector<char>& patch,
                  std::string* error) {
  BuildSampleSong();
  SongLayout layout;
  if (!WriteSong(path.c_str(), kNewestVersion, error, &layout)) return false;
  const auto at = layout.at.find(field);
  if (at == layout.at.end()) {
    *error = "the sample song has no field " + field;
    return false;
  }
  std::vector<char> bytes;
  if (!ReadAll(path, &bytes, error)) return false;
  const auto offset = static_cast<std::size_t>(at->second);
  if (offset + patch.size() > bytes.size()) {
    *error = field + " lies beyond the end of " + path;
    return false;
  }
  std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return WriteAll(path, bytes.data(), bytes.size(), error);
}

// An int32 as the file stores it, little-endian.
std::vector<char> Int32Bytes(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::vector<char> bytes(4);
  for (std::size_t k = 0; k < 4; ++k) bytes[k] = static_cast<char>((bits >> (8 * k)) & 0xFF);
  return bytes;
}

// Good songs: one per instrument type, the sample song (every type) in all five versions,
// and the demo songs.
bool WritePlayable(const std::string& dir, SongSet* set, std::string* error) {
  for (const TypeSong& type : kTypeSongs) {
    const std::string path = Join(dir, type.file);
    if (!WriteTypeSong(path, type, error)) return false;
    set->playable.push_back(path);
  }
  for (int version = 0; version <= kNewestVersion; ++version) {
    BuildSampleSong();
    const std::string path = Join(dir, "sample-v" + std::to_string(version + 1) + ".zek");
    if (!WriteSong(path.c_str(), version, error)) return false;
    set->playable.push_back(path);
  }
  zek::srand(1);  // the composers draw part names: the same files on every run
  const struct {
    const char* file;
    bool (*write)(const std::string&, std::string*);
  } demos[] = {{"lantern.zek", demo::Lantern},
               {"tidepool.zek", demo::Tidepool},
               {"firefly.zek", demo::Firefly},
               {"undertow.zek", demo::Undertow}};
  for (const auto& piece : demos) {
    const std::string path = Join(dir, piece.file);
    if (!piece.write(path, error)) return false;
    set->playable.push_back(path);
  }
  return true;
}

// Bad files: refused before the old song goes (no file, no magic) and after it has gone
// (a cut-short file, counts beyond their limits or beyond the file).
bool WriteRefused(const std::string& dir, SongSet* set, std::string* error) {
  set->refused.push_back(Join(dir, "missing.zek"));

  const std::string empty = Join(dir, "empty.zek");
  if (!WriteAll(empty, "", 0, error)) return false;
  set->refused.push_back(empty);

  // Text long enough to hold a knob header, so that the magic is what refuses it.
  const std::string text = Join(dir, "not-a-song.zek");
  std::string lines;
  while (lines.size() < 8192) lines += "a text file, not a song\n";
  if (!WriteAll(text, lines.data(), lines.size(), error)) return false;
  set->refused.push_back(text);

  const std::string cut = Join(dir, "cut-short.zek");
  BuildSampleSong();
  std::vector<char> bytes;
  if (!WriteSong(cut.c_str(), kNewestVersion, error) || !ReadAll(cut, &bytes, error)) return false;
  if (!WriteAll(cut, bytes.data(), bytes.size() / 2, error)) return false;
  set->refused.push_back(cut);

  const struct {
    const char* file;
    const char* field;
    std::vector<char> bytes;
  } patches[] = {{"wrong-magic.zek", "magic", {'Z', 'E', 'K', '0', '9'}},
                 {"effect-count.zek", "stack[0].effectCount", Int32Bytes(100000)},
                 {"event-count.zek", "part[1].eventCount", Int32Bytes(0x7fffffff)},
                 {"knob-entries.zek", "knobrec[2].numEntries", Int32Bytes(0x7fffffff)},
                 {"negative-entries.zek", "knobrec[0].numEntries", Int32Bytes(-5)}};
  for (const auto& patch : patches) {
    const std::string path = Join(dir, patch.file);
    if (!WritePatched(path, patch.field, patch.bytes, error)) return false;
    set->refused.push_back(path);
  }
  return true;
}

}  // namespace

bool WriteSongSet(const std::string& dir, SongSet* set, std::string* error) {
  const bool ok = WritePlayable(dir, set, error) && WriteRefused(dir, set, error);
  ResetSongModel();
  return ok;
}

}  // namespace zek::soak
