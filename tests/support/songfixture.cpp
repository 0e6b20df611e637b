// Song-file test helpers.
#include "support/songfixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "songfile/knobtarget.h"
#include "songfile/songreset.h"

namespace zek::test {
namespace {

// Hashes the bytes one at a time, XOR then multiply by the 64-bit FNV prime. Blocks equal in
// length and content hash equally, so a dump can compare blocks without printing them.
std::uint64_t Fnv(const std::byte* data, std::int32_t bytes) {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::int32_t i = 0; i < bytes; ++i) hash = (hash ^ static_cast<std::uint8_t>(data[i])) * 1099511628211ull;
  return hash;
}

// A block shows as its size in decimal and its hash in hex after '#'. A null data pointer gives
// "no block".
std::string BlockText(const ParamBlockView& view) {
  if (view.data == nullptr) return "no block";
  std::ostringstream text;
  text << view.bytes << " bytes #" << std::hex << Fnv(view.data, view.bytes);
  return text.str();
}

// Two lowercase hex digits per byte, in memory order. pair holds the two digits plus snprintf's
// terminator.
std::string Hex(const void* data, std::size_t bytes) {
  std::string text;
  char pair[3];
  for (std::size_t i = 0; i < bytes; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", static_cast<const std::uint8_t*>(data)[i]);
    text += pair;
  }
  return text;
}

// An unbound knobrec shows the stored reference it carries; a bound one shows the owner, slot,
// effect, offset and field that FindKnobTarget finds for its knob pointer.
std::string KnobText(const Knobrec& knobrec) {
  const float* knob = knobrec.knob;
  if (knob == nullptr) return "unbound ref " + std::to_string(knobrec.storedRef);
  const KnobTarget target = FindKnobTarget(knob);
  std::ostringstream text;
  text << "owner " << static_cast<int>(target.owner) << " slot " << target.slot << " effect " << target.effect
       << " offset " << target.offset << " " << target.field;
  return text.str();
}

}  // namespace

// Carries a type key and a byte payload that is never parsed, so a block of any type can pass
// through the file code.
RawInstrument::RawInstrument(const char* key, std::vector<std::uint8_t> bytes) : payload(std::move(bytes)) {
  SetTypeName(key);
}
ParamBlockView RawInstrument::Params() {
  // The view points into payload, so it stays valid only while this object lives and the vector is
  // not resized.
  return {reinterpret_cast<std::byte*>(payload.data()), static_cast<std::int32_t>(payload.size()), {}};
}

RawEffect::RawEffect(const char* key, std::vector<std::uint8_t> bytes) : payload(std::move(bytes)) {
  SetTypeName(key);
}
int RawEffect::Process(AudioBlock&) { return 0; }
ParamBlockView RawEffect::Params() {
  return {reinterpret_cast<std::byte*>(payload.data()), static_cast<std::int32_t>(payload.size()), {}};
}

// Creates the model on first use, then resets it and sets tempo and volume to 0.5, so every test
// starts from the same song settings.
void FreshModel() {
  if (theSong == nullptr) InitSongModel();
  ResetSongModel();
  songTempo = 0.5f;
  songVolume = 0.5f;
}

// The previous instrument is deleted, but previous effects are overwritten, not deleted. Only the
// first effects.size() entries are set, and no bound is checked against the effects array.
Gearstack& SetGearstack(int slot, Instrument* instrument, std::vector<Effect*> effects) {
  Gearstack& gearstack = gearstacks[slot];
  delete gearstack.instrument;
  gearstack.instrument = instrument;
  gearstack.effectCount = static_cast<std::int32_t>(effects.size());
  for (std::size_t k = 0; k < effects.size(); ++k) gearstack.effects[k] = effects[k];
  return gearstack;
}

// Every note gets length 1000, velocity 0.75, a slide note two above it and spare 77, so a round
// trip checks each event field with nonzero values. For example, (60, 0) gives note 60, time 0 and
// slide note 62.
Part& AddPart(int slot, int gearstack, std::vector<std::pair<int, int>> noteTimes) {
  delete partSlots[slot];
  Part* part = new Part(slot);
  partSlots[slot] = part;
  part->gearstackIndex = gearstack;
  part->gearstack = &gearstacks[gearstack];
  for (const auto& [note, time] : noteTimes) {
    PartEvent event;
    event.note = note;
    event.time = time;
    event.length = 1000;
    event.velocity = 0.75f;
    event.slideNote = note + 2;
    event.slideLength = -1;
    event.spare = 77;
    part->events.push_back(event);
  }
  part->eventCount = static_cast<std::int32_t>(part->events.size());
  return *part;
}

Spart& AddSpart(Part* part, std::int32_t start, std::int32_t row, std::int32_t repeats) {
  Spart& spart = theSong->parts[theSong->numSparts++];
  spart = Spart{};
  spart.part = part;
  spart.start = start;
  spart.row = row;
  spart.repeatCount = repeats;
  // The label is numbered from the count after the increment, so the first spart is "s1".
  std::snprintf(spart.label, sizeof spart.label, "s%d", theSong->numSparts);
  return spart;
}

Knobrec& AddKnobrec(float* knob, std::vector<std::pair<std::int32_t, float>> entries) {
  const int index = theSong->numKnobrecs++;
  Knobrec& knobrec = theSong->knobrecs[index];
  knobrec = Knobrec{};
  knobrec.knob = knob;
  // Each knobrec gets a distinct stored reference of 0x1000 plus its index; the third gets 0x1002.
  knobrec.storedRef = 0x1000u + static_cast<std::uint32_t>(index);
  knobrec.numEntries = static_cast<std::int32_t>(entries.size());
  knobrec.capacity = knobrec.numEntries + 4096;
  // The () after new[] zero-fills both arrays, including the spare entries past numEntries.
  knobrec.times.reset(new std::int32_t[static_cast<std::size_t>(knobrec.capacity)]());
  knobrec.values.reset(new float[static_cast<std::size_t>(knobrec.capacity)]());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    knobrec.times[i] = entries[i].first;
    knobrec.values[i] = entries[i].second;
  }
  knobrec.baseValue = 0.125f;
  return knobrec;
}

std::string WriteModel(const TempDir& dir, const std::string& name, int version, SongLayout* layout) {
  const std::string path = dir.file(name);
  std::string error;
  // A failed write is recorded with its error text, and the path is still returned so the test can
  // go on.
  EXPECT_TRUE(WriteSong(path.c_str(), version, &error, layout)) << error;
  return path;
}

void PatchBytes(const std::string& path, std::int64_t offset, const std::string& bytes) {
  // "r+b" opens the existing file for update without truncating it, so only the bytes at offset
  // change. A failing ASSERT returns from this void helper.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fseek(file, static_cast<long>(offset), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
}

void PatchInt32(const std::string& path, std::int64_t offset, std::int32_t value) {
  // Written little-endian through an unsigned copy, so 0x01020304 becomes the bytes 04 03 02 01,
  // and negative values shift without sign issues.
  const auto v = static_cast<std::uint32_t>(value);
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  PatchBytes(path, offset, std::string(bytes, 4));
}

void Truncate(const std::string& path, std::int64_t size) {
  // Cuts the file to `size` bytes, or extends it with zeros; std::filesystem throws on failure.
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
}

std::int64_t FileSize(const std::string& path) { return static_cast<std::int64_t>(std::filesystem::file_size(path)); }

// Prints the model as one line per item so two dumps can be compared with DiffLines. version
// decides which fields appear: aux values and row mutes only at 4, part size only from 1. blocks
// false leaves block text empty.
std::string DumpModel(int version, bool blocks) {
  std::ostringstream out;
  out << "volume " << songVolume << "\n";
  for (int s = 0; s < kGearstackSlots; ++s) {
    Gearstack& slot = gearstacks[s];
    // A slot with neither an instrument nor effects is left out, so empty slots add nothing to the
    // dump.
    if (slot.instrument == nullptr && slot.effectCount == 0) continue;
    out << "slot " << s << " kept " << slot.keptWord1 << " " << slot.keptWord2 << " "
        << Hex(slot.keptBytes, sizeof slot.keptBytes) << "\n";
    if (slot.instrument != nullptr) {
      out << "  instrument " << slot.instrument->typeName << " \"" << slot.instrument->name << "\" "
          << (blocks ? BlockText(slot.instrument->Params()) : "") << "\n";
      if (version == 4) out << "  aux " << slot.instrument->auxValue << "\n";
    }
    for (int k = 0; k < slot.effectCount; ++k) {
      Effect* effect = slot.effects[k];
      out << "  effect " << k << " " << (effect ? effect->typeName : "none") << " "
          << (effect && blocks ? BlockText(effect->Params()) : "") << "\n";
    }
  }
  out << "stacklist";
  for (int i = 0; i < stacklistCount; ++i) out << " " << stacklist[i];
  out << "\n";
  for (int s = 0; s < kPartSlots; ++s) {
    const Part* part = partSlots[s];
    if (part == nullptr) continue;
    out << "part " << s << " \"" << part->name << "\" id " << part->id << " period " << part->period << " flags "
        << int{part->viewFlagA} << int{part->viewFlagB} << " pos " << part->viewPosX << "," << part->viewPosY;
    if (version >= 1) out << " size " << part->viewWidth << "x" << part->viewHeight;
    out << " scroll " << part->viewScroll << " zoom " << part->viewZoom << " stack " << part->gearstackIndex
        << (part->gearstack == &gearstacks[part->gearstackIndex] ? "" : " (wrong gearstack)") << "\n";
    for (int i = 0; i < part->eventCount; ++i) {
      const PartEvent& e = part->events[i];
      out << "  event " << e.note << " " << e.time << " " << e.length << " " << e.velocity << " " << e.slideNote
          << " " << e.slideLength << " " << e.spare << "\n";
    }
  }
  const Song& song = *theSong;
  out << "song kept " << song.keptWord << " " << song.keptWords[0] << " " << song.keptWords[1] << " play "
      << song.playStart << " end " << song.songEnd << " loop " << song.loop << " from " << song.loopStart << "\n";
  for (const auto& text : song.songTexts) out << "text " << Hex(text, sizeof text) << "\n";
  for (int i = 0; i < song.numSparts; ++i) {
    const Spart& spart = song.parts[i];
    // A spart with no part shows -999999 in place of an id.
    out << "spart " << (spart.part ? spart.part->id : -999999) << " at " << spart.start << " row " << spart.row
        << " x" << spart.repeatCount << " kept " << int{spart.keptByte} << " \"" << spart.label << "\"\n";
  }
  if (version == 4) out << "mutes " << Hex(song.rowMute, sizeof song.rowMute) << "\n";
  for (int i = 0; i < song.numKnobrecs; ++i) {
    const Knobrec& knobrec = song.knobrecs[i];
    out << "knobrec " << i << " " << KnobText(knobrec) << " armed " << knobrec.armed << " cursor "
        << knobrec.cursor << " base " << knobrec.baseValue << " entries " << knobrec.numEntries << ":";
    for (int k = 0; k < knobrec.numEntries; ++k) out << " " << knobrec.times[k] << "=" << knobrec.values[k];
    out << "\n";
  }
  return out.str();
}

std::string DiffLines(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected), b(actual);
  std::string left, right, diff;
  int line = 1;
  for (;; ++line) {
    const bool moreLeft = static_cast<bool>(std::getline(a, left));
    const bool moreRight = static_cast<bool>(std::getline(b, right));
    if (!moreLeft && !moreRight) break;
    if (!moreLeft) left = "(none)";
    if (!moreRight) right = "(none)";
    if (left != right) diff += "line " + std::to_string(line) + ":\n  - " + left + "\n  + " + right + "\n";
  }
  return diff;
}

float* FieldAt(const ParamBlockView& view, std::int32_t offset) {
  // A failed check is only recorded, and the pointer is returned anyway.
  EXPECT_TRUE(IsFloatFieldStart(view, offset)) << "offset " << offset;
  return reinterpret_cast<float*>(view.data + offset);
}

bool ModelIsEmpty() {
  for (const Gearstack& slot : gearstacks) {
    if (slot.instrument != nullptr || slot.effectCount != 0) return false;
    // Every effect pointer is checked as well as the count, so a pointer left beyond effectCount
    // still counts as content.
    for (const Effect* effect : slot.effects) {
      if (effect != nullptr) return false;
    }
  }
  for (const Part* part : partSlots) {
    if (part != nullptr) return false;
  }
  // The shared stacklist must also be empty.
  return theSong->numSparts == 0 && theSong->numKnobrecs == 0 && stacklistCount == 0;
}

}  // namespace zek::test
