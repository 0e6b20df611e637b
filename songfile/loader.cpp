// LoadSong: a song file as a whole, in any of its five versions, and its gearstacks.
#include "songfile/loader.h"

#include <cstring>
#include <new>

#include "base/debuglog.h"
#include "base/loadmemory.h"
#include "instruments/instrument.h"
#include "base/clock.h"
#include "effects/gapan/echoringstore.h"
#include "song/songmodel.h"
#include "song/tempo.h"
#include "songfile/fieldio.h"
#include "songfile/knobfile.h"
#include "songfile/knobtarget.h"
#include "base/leio.h"
#include "songfile/loadreport.h"
#include "songfile/magic.h"
#include "songfile/registry.h"
#include "songfile/reserve.h"
#include "songfile/songreader.h"
#include "songfile/songreceiver.h"
#include "songfile/songreset.h"

namespace zek {
namespace {

constexpr int kNewestVersion = 4;                 // ZEK05: no tempo correction, extra fields
constexpr float kOldTempoScale = 0.9842857f;      // older versions stored a slightly faster tempo
constexpr int kGearstackRecordBytes = 148;

std::uint32_t Identity(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The magic as printable text for a message.
std::string Printable(const char* bytes, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const char c = bytes[i];
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

// Destroys what an earlier stack entry of this file put into the slot.
void ClearSlot(SongReader& reader, Gearstack& slot) {
  for (Effect*& effect : slot.effects) {
    reader.knobs().Forget(effect);
    delete effect;
    effect = nullptr;
  }
  reader.knobs().Forget(slot.instrument);
  delete slot.instrument;
  slot.instrument = nullptr;
  slot.effectCount = 0;
}

// One stack entry: slot number, stored gearstack record, instrument block, effect blocks.
bool LoadStack(SongReader& reader, int j, int version, bool (&given)[kGearstackSlots]) {
  std::int32_t s = 0;
  if (!ReadInRange(reader, s, 0, kGearstackSlots - 1, "stack entry %d: slot", j)) return false;
  debuglog("main: loading stack %i -> slot %i", j, s);
  Gearstack& slot = gearstacks[s];
  if (given[s]) {
    AddLoadProblem("stack entry %d: slot %d was given before; this entry replaces it", j, s);
    ClearSlot(reader, slot);
  }
  given[s] = true;
  // The stored references and effect count mean nothing here; only the kept fields are taken.
  std::uint8_t record[kGearstackRecordBytes];
  if (!ReadBytes(reader, record, sizeof record, "stack entry %d: gearstack record", j)) return false;
  slot.keptWord1 = GetInt32(record + 136);
  slot.keptWord2 = GetInt32(record + 140);
  std::memcpy(slot.keptBytes, record + 144, sizeof slot.keptBytes);

  debuglog("main: loading instrument");
  if (!CreateInstrument(slot, reader, version)) {
    if (reader.Refused()) return false;
    debuglog("main: failed to load instrument %i", s);
  }
  debuglog("main: loaded instrument [%.8X]", Identity(slot.instrument));
  if (version == kNewestVersion) {
    float aux = 0.0f;
    if (!ReadFloat(reader, aux, "stack entry %d: instrument extra value", j)) return false;
    if (slot.instrument != nullptr) slot.instrument->auxValue = aux;
  }
  debuglog("main: loading effects");
  if (!ReadInRange(reader, slot.effectCount, 0, kMaxEffects, "stack entry %d: effect count", j)) {
    slot.effectCount = 0;
    return false;
  }
  for (int k = 0; k < slot.effectCount; ++k) {
    if (CreateEffect(slot, k, reader, version)) continue;
    if (reader.Refused()) return false;
    debuglog("main: failed to load effect %i for instrument %i", k, s);
  }
  return true;
}

bool LoadStacklist(SongReader& reader) {
  debuglog("main: loading stacklist");
  std::int32_t count = 0;
  if (!ReadInRange(reader, count, 0, kStacklistCapacity, "stacklist count")) return false;
  std::uint8_t bytes[4 * kStacklistCapacity];
  if (!ReadBytes(reader, bytes, 4 * static_cast<std::size_t>(count), "stacklist entries")) return false;
  for (int i = 0; i < count; ++i) stacklist[i] = GetInt32(bytes + 4 * i);
  stacklistCount = count;
  return true;
}

// Everything after the magic. False once the file has been refused.
bool LoadSongBody(SongReader& reader, int version, LoadedSong& loaded) {
  if (!ReadSongKnob(reader, songTempo, "songTempo")) return false;
  if (version < kNewestVersion) songTempo = songTempo * kOldTempoScale;
  SetTempo();
  if (!ReadSongKnob(reader, songVolume, "songVolume")) return false;
  loaded.level = songVolume * songVolume * 0.5f;

  std::int32_t numStacks = 0;
  if (!ReadInRange(reader, numStacks, 0, kGearstackSlots, "numStacks")) return false;
  debuglog("main: numstacks=%i", numStacks);
  bool given[kGearstackSlots] = {};
  for (int j = 0; j < numStacks; ++j) {
    if (!LoadStack(reader, j, version, given)) return false;
  }
  if (!LoadStacklist(reader)) return false;

  std::int32_t numParts = 0;
  if (!ReadInRange(reader, numParts, 0, kPartSlots, "numParts")) return false;
  debuglog("main: numparts=%i", numParts);
  std::int32_t lastSlot = 0;
  for (int k = 0; k < numParts; ++k) {
    std::int32_t s = 0;
    if (!ReadInRange(reader, s, 0, kPartSlots - 1, "part entry %d: slot", k)) return false;
    if (partSlots[s] != nullptr) {
      AddLoadProblem("part entry %d: part slot %d was given before; this entry replaces it", k, s);
      delete partSlots[s];
    }
    if (!kfreserve(reader, sizeof(Part), "part entry %d", k)) return false;
    partSlots[s] = new Part(s);
    debuglog("main: loading part %i to slot %i", k, s);
    reader.Field("part entry %d", k);
    if (!LoadPart(*partSlots[s], reader, version)) return false;
    lastSlot = s;
  }

  debuglog("main: loading song");
  return LoadSongBlock(*theSong, reader, partSlots, lastSlot + 1);
}

// An effect whose knob a knobrec drives takes now the memory that automation could make its
// Process need (an echo switched on by automation), since Process never allocates. False, with
// the file refused, when the load's budget cannot hold it.
bool PrepareAutomatedEffects(SongReader& reader) {
  for (int i = 0; i < theSong->numKnobrecs; ++i) {
    const KnobTarget target = FindKnobTarget(theSong->knobrecs[i].knob);
    if (target.owner != KnobOwner::Effect) continue;
    Effect* effect = gearstacks[target.slot].effects[target.effect];
    if (effect == nullptr || effect->PrepareForAutomation()) continue;
    kfrefusememory(reader, reader.Pos(), "the echo rings of effect %d of slot %d, whose knob knobrec %d drives",
                   target.effect, target.slot, i);
    return false;
  }
  return true;
}

// Everything after the magic, the binding of the knobs and what automation needs. False once
// the file has been refused; a failed allocation refuses it like any other fault. The reader is
// closed (its knobs bound) once the song has been read.
bool LoadContents(SongReader& reader, int version, LoadedSong& loaded) {
  try {
    if (!LoadSongBody(reader, version, loaded) || reader.Refused()) return false;
    const std::int64_t trailing = reader.BytesLeft();
    if (trailing > 0) AddLoadProblem("%lld bytes after the song block are ignored", static_cast<long long>(trailing));
    reader.Close();
    return PrepareAutomatedEffects(reader);
  } catch (const std::bad_alloc&) {
    kfrefuseoutofmemory(reader);
    return false;
  }
}

// LoadSong from the knob header on, over a reader that has been opened.
bool LoadFromReader(SongReader& reader, std::string* error, std::uint32_t startMs, SongReceiver* receiver) {
  reader.ReadKnobHeader();
  char magic[kSongMagicBytes] = {};
  int version = -1;
  if (ReadBytes(reader, magic, sizeof magic, "magic")) {
    version = SongVersionOfMagic(magic);
    if (version < 0) {
      reader.RefuseAt(kKnobHeaderBytes, "not a song file: the magic is \"%s\", not ZEK01..ZEK05",
                      Printable(magic, kSongMagicBytes).c_str());
    }
  }
  if (reader.Refused()) {
    SetError(error, reader.Refusal());
    reader.Close();  // nothing has changed: the previous song stays loaded
    return false;
  }
  versionIndex = version;

  if (receiver != nullptr) receiver->BeginReplace();
  EmptySongModel();
  LoadedSong loaded;
  bool ok = false;
  {
    LoadMemoryScope memory;
    ok = LoadContents(reader, version, loaded);
  }
  FreeKeptEchoRings();  // the old song's rings that the new one did not take
  if (!ok) {
    SetError(error, reader.Refusal());
    reader.Close();
    ResetSongModel();
    debuglog("main: load failed: %s", reader.Refusal());
    if (receiver != nullptr) receiver->Abandon();
    return false;
  }
  for (int s = 0; s < kGearstackSlots; ++s) {
    if (gearstacks[s].instrument != nullptr) loaded.gearstackSlots[loaded.gearstackCount++] = s;
  }
  if (receiver != nullptr) {
    receiver->Install(loaded);
  } else {
    for (int i = 0; i < loaded.gearstackCount; ++i) LogAddingGearstack(loaded.gearstackSlots[i]);
  }
  debuglog("main: load took %i ms", static_cast<int>(clock().NowMs() - startMs));
  loadWarnings = 0;
  return true;
}

// What every load does before it opens its source; returns the start time.
std::uint32_t BeginLoad() {
  loadWarnings = 0;
  ClearLoadProblems();
  debuglog("main: load song");
  const std::uint32_t startMs = clock().NowMs();
  if (theSong == nullptr) InitSongModel();
  return startMs;
}

}  // namespace

bool LoadSong(const char* path, std::string* error, SongReceiver* receiver) {
  const std::uint32_t startMs = BeginLoad();
  SongReader reader;
  if (!reader.OpenFile(path)) {
    SetError(error, reader.OpenError());
    return false;
  }
  return LoadFromReader(reader, error, startMs, receiver);
}

bool LoadSongFromMemory(const void* bytes, std::size_t size, std::string* error, SongReceiver* receiver) {
  const std::uint32_t startMs = BeginLoad();
  SongReader reader;
  reader.OpenMemory(bytes, size);
  return LoadFromReader(reader, error, startMs, receiver);
}

}  // namespace zek
