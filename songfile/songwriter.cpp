// The song writer: the file layout of the loader, written from the song model.
#include "songfile/songwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "instruments/instrument.h"
#include "song/songmodel.h"
#include "songfile/blocks/blockframe.h"
#include "songfile/fieldio.h"
#include "songfile/knobwriter.h"
#include "base/leio.h"
#include "songfile/magic.h"
#include "songfile/registry.h"

namespace zek {
namespace {

// Index 4 is the newest layout, and only it stores the per-stack aux float and the rowMute bytes.
constexpr int kNewestVersion = 4;
constexpr int kGearstackRecordBytes = 148;
constexpr int kKnobrecRecordBytes = 32;
constexpr int kSpartRecordBytes = 27;
constexpr int kEventRecordBytes = 28;
constexpr std::uint32_t kFirstKnobRef = 0x4B000001;  // any values do; these are easy to spot

// Points at a caller's SongLayout only while WriteTo runs WriteBody, so Mark records nothing at
// any other time or when no layout was asked for.
SongLayout* layout = nullptr;

void Mark(const KnobWriter& writer, const std::string& name) {
  // Records the writer's position just before the named field is written.
  if (layout != nullptr) layout->at[name] = writer.Pos();
}

// Indexed("stack", 0, "slot") gives "stack[0].slot"; without a field, Indexed("spart", 3) gives
// "spart[3]".
std::string Indexed(const char* base, int i, const char* field = nullptr) {
  std::string name = std::string(base) + "[" + std::to_string(i) + "]";
  if (field != nullptr) name += std::string(".") + field;
  return name;
}

// j is the stack's index in the file and s its slot. Writes the slot, a 148-byte record, the
// instrument block, the aux float on the newest version, then the effect count and blocks. Returns
// false with *why set, which ends the whole body.
bool WriteStack(KnobWriter& writer, int j, int s, int version, std::string* why) {
  const Gearstack& slot = gearstacks[s];
  Mark(writer, Indexed("stack", j, "slot"));
  WriteInt32(writer, s);
  // The stored references are the saving program's addresses and are never read back.
  std::uint8_t record[kGearstackRecordBytes] = {};
  // Bytes 0..131 stay zero; only the effect count and the kept words and bytes from offset 132
  // onward are stored.
  PutInt32(record + 132, slot.effectCount);
  PutInt32(record + 136, slot.keptWord1);
  PutInt32(record + 140, slot.keptWord2);
  std::memcpy(record + 144, slot.keptBytes, sizeof slot.keptBytes);
  Mark(writer, Indexed("stack", j, "record"));
  WriteBytes(writer, record, sizeof record);
  Mark(writer, Indexed("stack", j, "instrument"));
  if (slot.instrument == nullptr) {
    WriteRawBlock(writer, "", nullptr, 0);
  } else if (!WriteInstrumentBlock(*slot.instrument, writer, version)) {
    *why = "the instrument \"" + std::string(slot.instrument->typeName) + "\" of slot " + std::to_string(s) +
           " cannot write its block";
    return false;
  }
  if (version == kNewestVersion) {
    Mark(writer, Indexed("stack", j, "aux"));
    WriteFloat(writer, slot.instrument != nullptr ? slot.instrument->auxValue : 0.0f);
  }
  // A negative count writes 0 and one above kMaxEffects writes kMaxEffects, so the loop never
  // reads past the effects array.
  const int effectCount = std::clamp(slot.effectCount, 0, kMaxEffects);
  Mark(writer, Indexed("stack", j, "effectCount"));
  WriteInt32(writer, effectCount);
  for (int k = 0; k < effectCount; ++k) {
    Mark(writer, Indexed("stack", j, ("effect[" + std::to_string(k) + "]").c_str()));
    Effect* effect = slot.effects[k];
    if (effect == nullptr) {
      WriteRawBlock(writer, "", nullptr, 0);
    } else if (!WriteEffectBlock(*effect, writer, version)) {
      *why = "the effect \"" + std::string(effect->typeName) + "\" " + std::to_string(k) + " of slot " +
             std::to_string(s) + " cannot write its block";
      return false;
    }
  }
  return true;
}

void WritePart(const Part& part, KnobWriter& writer, int version, int k) {
  WriteBytes(writer, part.name, sizeof part.name);
  WriteInt32(writer, part.id);
  WriteInt32(writer, part.period);
  WriteByte(writer, part.viewFlagA);
  WriteByte(writer, part.viewFlagB);
  WriteInt32(writer, part.viewPosX);
  WriteInt32(writer, part.viewPosY);
  // View width and height exist only from version 1 on; version 0 omits them.
  if (version >= 1) {
    WriteInt32(writer, part.viewWidth);
    WriteInt32(writer, part.viewHeight);
  }
  WriteFloat(writer, part.viewScroll);
  WriteFloat(writer, part.viewZoom);
  // The count is the smaller of eventCount and the events actually held, kept within
  // 0..kMaxPartEvents: eventCount 10 with 6 events writes 6.
  const int count = std::clamp(std::min(part.eventCount, static_cast<std::int32_t>(part.events.size())), 0,
                               kMaxPartEvents);
  Mark(writer, Indexed("part", k, "eventCount"));
  WriteInt32(writer, count);
  // Events are packed at 28 bytes each into one buffer and written in a single call; with no
  // events nothing follows the count.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kEventRecordBytes);
  for (int i = 0; i < count; ++i) {
    const PartEvent& event = part.events[i];
    std::uint8_t* p = bytes.data() + kEventRecordBytes * i;
    PutInt32(p, event.note);
    PutInt32(p + 4, event.time);
    PutInt32(p + 8, event.length);
    PutFloat(p + 12, event.velocity);
    PutInt32(p + 16, event.slideNote);
    PutInt32(p + 20, event.slideLength);
    PutInt32(p + 24, event.spare);
  }
  WriteBytes(writer, bytes.data(), bytes.size());
  Mark(writer, Indexed("part", k, "gearstackIndex"));
  WriteInt32(writer, part.gearstackIndex);
}

// An id that no part carries, for sparts whose part is none, so that they stay unresolved.
std::int32_t UnusedPartId() {
  std::set<std::int32_t> ids;
  for (const Part* part : partSlots) {
    if (part != nullptr) ids.insert(part->id);
  }
  // If parts carry ids -1 and -2, the search stops at -3.
  std::int32_t id = -1;
  while (ids.count(id) != 0) --id;
  return id;
}

void WriteSongBlock(const Song& song, KnobWriter& writer, int version) {
  Mark(writer, "songBlock");
  WriteInt32(writer, song.keptWord);
  WriteInt32(writer, song.playStart);
  WriteInt32(writer, song.songEnd);
  WriteInt32(writer, song.loopStart);
  WriteByte(writer, song.loop ? 1 : 0);
  WriteInt32(writer, song.keptWords[0]);
  WriteInt32(writer, song.keptWords[1]);
  WriteBytes(writer, song.songTexts, sizeof song.songTexts);
  const int numSparts = std::clamp(song.numSparts, 0, kMaxSparts);
  Mark(writer, "numSparts");
  WriteInt32(writer, numSparts);
  const std::int32_t noPart = UnusedPartId();
  for (int i = 0; i < numSparts; ++i) {
    const Spart& spart = song.parts[i];
    std::uint8_t record[kSpartRecordBytes] = {};
    // A spart without a part stores the unused id, so it does not resolve to any part on load.
    PutInt32(record, spart.part != nullptr ? spart.part->id : noPart);
    PutInt32(record + 4, spart.start);
    PutInt32(record + 8, spart.repeatCount);
    PutInt32(record + 12, spart.row);
    record[16] = spart.keptByte;
    std::memcpy(record + 17, spart.label, 10);
    Mark(writer, Indexed("spart", i));
    WriteBytes(writer, record, sizeof record);
  }
  if (version == kNewestVersion) {
    Mark(writer, "rowMute");
    WriteBytes(writer, song.rowMute, sizeof song.rowMute);
  }
  const int numKnobrecs = std::clamp(song.numKnobrecs, 0, kMaxKnobrecs);
  Mark(writer, "numKnobrecs");
  WriteInt32(writer, numKnobrecs);
  for (int i = 0; i < numKnobrecs; ++i) {
    const Knobrec& knobrec = song.knobrecs[i];
    // Entries are written only when both arrays exist, and a negative numEntries writes 0. Each
    // array then follows the record as that many 4-byte values.
    const std::int32_t entries = knobrec.times && knobrec.values ? std::max(knobrec.numEntries, 0) : 0;
    std::uint8_t record[kKnobrecRecordBytes] = {};
    PutUint32(record, knobrec.storedRef);
    record[4] = knobrec.armed ? 1 : 0;
    PutInt32(record + 8, knobrec.cursor);
    PutInt32(record + 12, entries);
    PutInt32(record + 16, knobrec.capacity);
    PutFloat(record + 20, knobrec.baseValue);
    Mark(writer, Indexed("knobrec", i, "record"));
    // numEntries sits at offset 12 in the record, so its layout entry is the record's position
    // plus 12.
    if (layout != nullptr) layout->at[Indexed("knobrec", i, "numEntries")] = writer.Pos() + 12;
    writer.WriteWatched(record, sizeof record);
    WriteBytes(writer, knobrec.times.get(), 4 * static_cast<std::size_t>(entries));
    WriteBytes(writer, knobrec.values.get(), 4 * static_cast<std::size_t>(entries));
  }
}

bool WriteBody(KnobWriter& writer, int version, std::string* why) {
  Mark(writer, "magic");
  WriteBytes(writer, kSongMagics[version], kSongMagicBytes);
  // The song's own knobs go through the knob watch, so knobrecs may drive them.
  Mark(writer, "songTempo");
  writer.WriteWatched(&songTempo, 4);
  Mark(writer, "songVolume");
  writer.WriteWatched(&songVolume, 4);
  std::vector<int> slots;
  // A slot is stored when it has an instrument or a positive effect count, and j numbers the
  // stored slots from 0 in slot order.
  for (int s = 0; s < kGearstackSlots; ++s) {
    if (gearstacks[s].instrument != nullptr || gearstacks[s].effectCount > 0) slots.push_back(s);
  }
  Mark(writer, "numStacks");
  WriteInt32(writer, static_cast<std::int32_t>(slots.size()));
  for (std::size_t j = 0; j < slots.size(); ++j) {
    if (!WriteStack(writer, static_cast<int>(j), slots[j], version, why)) return false;
  }
  const int stackEntries = std::clamp(stacklistCount, 0, kStacklistCapacity);
  Mark(writer, "stacklistCount");
  WriteInt32(writer, stackEntries);
  for (int i = 0; i < stackEntries; ++i) WriteInt32(writer, stacklist[i]);
  int numParts = 0;
  // Parts are counted first so numParts comes before them; k then numbers them in slot order.
  for (const Part* part : partSlots) numParts += part != nullptr ? 1 : 0;
  Mark(writer, "numParts");
  WriteInt32(writer, numParts);
  int k = 0;
  for (int s = 0; s < kPartSlots; ++s) {
    if (partSlots[s] == nullptr) continue;
    Mark(writer, Indexed("part", k, "slot"));
    WriteInt32(writer, s);
    Mark(writer, Indexed("part", k, "block"));
    WritePart(*partSlots[s], writer, version, k);
    ++k;
  }
  // theSong is non-null here because WriteTo checks it before the body is written.
  WriteSongBlock(*theSong, writer, version);
  return true;
}

}  // namespace

// References held by unbound knobrecs are collected first so that none is handed out again. Each
// bound knob takes the next free value from kFirstKnobRef, and a later knobrec on the same knob
// copies the first one's value. For knobs A, B, A, with an unbound knobrec holding 0x4B000002: A
// gets 0x4B000001, B gets 0x4B000003, and the second A gets 0x4B000001.
void AssignKnobRefs(Song& song) {
  const int count = std::clamp(song.numKnobrecs, 0, kMaxKnobrecs);
  std::set<std::uint32_t> taken;
  for (int i = 0; i < count; ++i) {
    if (song.knobrecs[i].knob == nullptr) taken.insert(song.knobrecs[i].storedRef);
  }
  std::uint32_t next = kFirstKnobRef;
  for (int i = 0; i < count; ++i) {
    Knobrec& knobrec = song.knobrecs[i];
    if (knobrec.knob == nullptr) continue;
    const auto first = std::find_if(song.knobrecs, song.knobrecs + i,
                                    [&](const Knobrec& other) { return other.knob == knobrec.knob; });
    if (first != song.knobrecs + i) {
      knobrec.storedRef = first->storedRef;
      continue;
    }
    while (taken.count(next) != 0) ++next;
    knobrec.storedRef = next++;
  }
}

namespace {

// WriteSong into a writer that `create` opens (false with the reason when it cannot).
template <typename Create>
bool WriteTo(KnobWriter& writer, int version, std::string* error, SongLayout* layoutOut, Create create) {
  std::string why;
  // Both checks come before anything is created, so a bad version or a missing song leaves no file
  // behind.
  if (version < 0 || version > kNewestVersion) {
    why = "no such version index " + std::to_string(version);
  } else if (theSong == nullptr) {
    why = "no song model";
  }
  if (why.empty()) {
    AssignKnobRefs(*theSong);
    if (create(&why)) {
      layout = layoutOut;
      if (layout != nullptr) layout->at.clear();
      const bool ok = WriteBody(writer, version, &why);
      if (layout != nullptr) layout->bytes = writer.Pos();
      layout = nullptr;
      // The knob header follows only a complete body.
      if (ok) writer.SaveKnobs();
      // Only the first reason is kept: a block that failed, then the writer's refusal, then a
      // failed close.
      if (why.empty() && writer.Refused()) why = writer.Refusal();
      // Close runs even after a failure, so the file or stream is always finished.
      if (writer.Close() != 0 && why.empty()) why = "could not finish writing the file";
    }
  }
  if (!why.empty() && error != nullptr) *error = why;
  return why.empty();
}

}  // namespace

bool WriteSong(const char* path, int version, std::string* error, SongLayout* layoutOut) {
  KnobWriter writer;
  return WriteTo(writer, version, error, layoutOut, [&](std::string* why) {
    if (writer.CreateFile(path)) return true;
    *why = std::string("cannot create the file: ") + std::strerror(errno);
    return false;
  });
}

bool WriteSongToMemory(std::vector<std::uint8_t>* bytes, int version, std::string* error, SongLayout* layoutOut) {
  KnobWriter writer;
  const bool ok = WriteTo(writer, version, error, layoutOut, [&](std::string*) {
    writer.CreateInMemory();
    return true;
  });
  // *bytes is replaced only on success; after a failure it keeps what it held.
  if (ok) *bytes = writer.Bytes();
  return ok;
}

}  // namespace zek
