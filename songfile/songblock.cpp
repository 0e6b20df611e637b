// The part block and the song block of a song file: notes, arrangement, knob recordings.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/debuglog.h"
#include "song/songmodel.h"
#include "songfile/fieldio.h"
#include "songfile/songreader.h"
#include "base/leio.h"
#include "songfile/loader.h"
#include "songfile/reserve.h"

namespace zek {
namespace {

constexpr int kEventRecordBytes = 28;
constexpr int kSpartRecordBytes = 27;
constexpr int kKnobrecRecordBytes = 32;
constexpr int kLabelBytes = 10;
constexpr std::int32_t kKnobrecHeadroom = 4096;  // entries beyond numEntries, room for recording
constexpr int kNewestVersion = 4;

void DecodeEvent(const std::uint8_t* bytes, PartEvent& event) {
  event.note = GetInt32(bytes);
  event.time = GetInt32(bytes + 4);
  event.length = GetInt32(bytes + 8);
  event.velocity = GetFloat(bytes + 12);
  event.slideNote = GetInt32(bytes + 16);
  event.slideLength = GetInt32(bytes + 20);
  event.spare = GetInt32(bytes + 24);
}

// Reads a long array in pieces and stops at the first refusal (an early end, an interruption),
// so that the zero-fill of what was not read never touches more than one piece: a refused
// recording of hundreds of megabytes is given up at once.
bool ReadArray(SongReader& reader, void* dest, std::size_t bytes, const char* field, int index) {
  constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
  auto* out = static_cast<std::uint8_t*>(dest);
  for (std::size_t done = 0; done < bytes;) {
    const std::size_t piece = std::min(kPieceBytes, bytes - done);
    if (!ReadBytes(reader, out + done, piece, field, index)) return false;
    done += piece;
  }
  return !reader.Refused();
}

bool ReadByteField(SongReader& reader, std::uint8_t& value, const char* field) {
  return ReadBytes(reader, &value, 1, "%s", field);
}

// The first part among slots 0..searchCount-1 whose id is `id`.
Part* FindPart(Part** parts, int searchCount, std::int32_t id) {
  for (int s = 0; s < searchCount; ++s) {
    if (parts[s] != nullptr && parts[s]->id == id) return parts[s];
  }
  return nullptr;
}

bool LoadSparts(Song& song, SongReader& reader, Part** parts, int searchCount) {
  std::int32_t count = 0;
  if (!ReadInRange(reader, count, 0, kMaxSparts, "numSparts")) return false;
  std::uint8_t record[kSpartRecordBytes];
  for (int i = 0; i < count; ++i) {
    if (!ReadBytes(reader, record, sizeof record, "spart %d", i)) return false;
    Spart& spart = song.parts[i];
    spart.part = FindPart(parts, searchCount, GetInt32(record));
    spart.start = GetInt32(record + 4);
    spart.repeatCount = GetInt32(record + 8);
    spart.row = GetInt32(record + 12);
    spart.keptByte = record[16];
    std::memcpy(spart.label, record + 17, kLabelBytes);
    spart.label[kLabelBytes] = '\0';
    spart.started = false;
    song.numSparts = i + 1;
  }
  return true;
}

bool LoadKnobrec(Song& song, SongReader& reader, int i) {
  // The record is read with the knob watch on, into a buffer that is no knob: a header entry
  // pointing here is found (later entries stay in step) but binds nothing.
  std::uint8_t record[kKnobrecRecordBytes];
  const std::int32_t at = reader.Pos();
  reader.Field("knobrec %d record", i);
  reader.knobs().ClearOwner();
  reader.ReadWatched(record, sizeof record);
  if (reader.Refused()) return false;
  const std::int32_t numEntries = GetInt32(record + 12);
  const std::int64_t needed = static_cast<std::int64_t>(numEntries) * 8;
  const std::int64_t left = reader.BytesLeft();
  if (numEntries < 0) {
    reader.RefuseAt(at + 12, "knobrec %d: numEntries is %d (must not be negative)", i, numEntries);
    return false;
  }
  if (needed > left) {
    reader.RefuseAt(at + 12, "knobrec %d: numEntries is %d, which needs %lld bytes, but only %lld are left", i,
                    numEntries, static_cast<long long>(needed), static_cast<long long>(left));
    return false;
  }
  // Both arrays hold the entries and the room for recording; the sum is taken in 64 bits.
  const std::int64_t capacity = static_cast<std::int64_t>(numEntries) + kKnobrecHeadroom;
  const std::int64_t arrayBytes = 2 * 4 * capacity;
  if (!kfreserveat(reader, at + 12, arrayBytes,
                   "knobrec %d: numEntries is %d (%lld bytes with the room for recording)", i, numEntries,
                   static_cast<long long>(arrayBytes))) {
    return false;
  }
  if (capacity > INT32_MAX) {
    reader.RefuseAt(at + 12, "knobrec %d: numEntries is %d (at most %d)", i, numEntries, INT32_MAX - kKnobrecHeadroom);
    return false;
  }
  Knobrec& knobrec = song.knobrecs[i];
  knobrec = Knobrec{};
  knobrec.storedRef = GetUint32(record);
  knobrec.armed = record[4] != 0;
  knobrec.cursor = GetInt32(record + 8);
  knobrec.numEntries = numEntries;
  knobrec.baseValue = GetFloat(record + 20);
  knobrec.capacity = static_cast<std::int32_t>(capacity);
  reader.Field("knobrec %d entries", i);
  // Left unfilled here: the read fills the entries, and only the room after them is zeroed,
  // so a long recording is not written twice.
  const auto slots = static_cast<std::size_t>(capacity);
  knobrec.times.reset(new std::int32_t[slots]);
  knobrec.values.reset(new float[slots]);
  song.numKnobrecs = i + 1;
  const auto entries = static_cast<std::size_t>(numEntries);
  std::fill(knobrec.times.get() + entries, knobrec.times.get() + slots, 0);
  std::fill(knobrec.values.get() + entries, knobrec.values.get() + slots, 0.0f);
  // The arrays are little-endian images, as the host holds them.
  if (!ReadArray(reader, knobrec.times.get(), 4 * entries, "knobrec %d times", i)) return false;
  return ReadArray(reader, knobrec.values.get(), 4 * entries, "knobrec %d values", i);
}

}  // namespace

bool LoadPart(Part& part, SongReader& reader, int version) {
  std::uint8_t name[kPartNameBytes];
  if (!ReadBytes(reader, name, sizeof name, "part %d name", part.id)) return false;
  std::memcpy(part.name, name, sizeof part.name);
  part.name[kPartNameBytes - 1] = '\0';
  const std::int32_t slot = part.id;
  bool ok = ReadInt32(reader, part.id, "part %d id", slot) && ReadInt32(reader, part.period, "part %d period", slot) &&
            ReadByteField(reader, part.viewFlagA, "part viewFlagA") &&
            ReadByteField(reader, part.viewFlagB, "part viewFlagB") &&
            ReadInt32(reader, part.viewPosX, "part %d viewPosX", slot) &&
            ReadInt32(reader, part.viewPosY, "part %d viewPosY", slot);
  if (ok && version >= 1) {
    ok = ReadInt32(reader, part.viewWidth, "part %d viewWidth", slot) &&
         ReadInt32(reader, part.viewHeight, "part %d viewHeight", slot);
  }
  std::int32_t eventCount = 0;
  ok = ok && ReadFloat(reader, part.viewScroll, "part %d viewScroll", slot) &&
       ReadFloat(reader, part.viewZoom, "part %d viewZoom", slot) &&
       ReadInRange(reader, eventCount, 0, kMaxPartEvents, "part %d eventCount", slot);
  if (!ok) return false;
  // The stored records and the decoded events.
  const std::int64_t eventBytes = static_cast<std::int64_t>(eventCount) * (kEventRecordBytes + sizeof(PartEvent));
  if (!kfreserve(reader, eventBytes, "part %d: %d events", slot, eventCount)) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(eventCount) * kEventRecordBytes);
  if (!ReadBytes(reader, bytes.data(), bytes.size(), "part %d events", slot)) return false;
  part.events.assign(static_cast<std::size_t>(eventCount), PartEvent{});
  for (int i = 0; i < eventCount; ++i) DecodeEvent(bytes.data() + kEventRecordBytes * i, part.events[i]);
  part.eventCount = eventCount;
  if (!ReadInRange(reader, part.gearstackIndex, 0, kGearstackSlots - 1, "part %d gearstackIndex", slot)) {
    part.gearstackIndex = 0;
    return false;
  }
  part.gearstack = &gearstacks[part.gearstackIndex];
  return true;
}

bool LoadSongBlock(Song& song, SongReader& reader, Part** parts, int searchCount) {
  searchCount = std::clamp(searchCount, 0, kPartSlots);
  std::uint8_t loop = 0;
  bool ok = ReadInt32(reader, song.keptWord, "song kept word") && ReadInt32(reader, song.playStart, "playStart") &&
            ReadInt32(reader, song.songEnd, "songEnd") && ReadInt32(reader, song.loopStart, "loopStart") &&
            ReadByteField(reader, loop, "loop") && ReadInt32(reader, song.keptWords[0], "song kept word 2") &&
            ReadInt32(reader, song.keptWords[1], "song kept word 3") &&
            ReadBytes(reader, song.songTexts, sizeof song.songTexts, "songTexts");
  song.loop = loop != 0;
  if (!ok || !LoadSparts(song, reader, parts, searchCount)) return false;

  std::fill(std::begin(song.rowMute), std::end(song.rowMute), std::uint8_t{0});
  if (versionIndex == kNewestVersion && !ReadBytes(reader, song.rowMute, sizeof song.rowMute, "rowMute")) return false;

  // The previous song's knob arrays go before the new ones are read.
  for (Knobrec& knobrec : song.knobrecs) knobrec = Knobrec{};
  song.numKnobrecs = 0;
  std::int32_t count = 0;
  if (!ReadInRange(reader, count, 0, kMaxKnobrecs, "numKnobrecs")) return false;
  for (int i = 0; i < count; ++i) {
    if (!LoadKnobrec(song, reader, i)) return false;
  }
  debuglog("song: loaded %i sparts", song.numSparts);
  return true;
}

}  // namespace zek
