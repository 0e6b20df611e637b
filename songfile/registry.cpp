// The type-key tables and the creation of instruments and effects from a song file.
#include "songfile/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/debuglog.h"
#include "base/leio.h"
#include "effects/gapan/gapan.h"
#include "instruments/chip/chip.h"
#include "instruments/instrument.h"
#include "instruments/protobass/protobass.h"
#include "instruments/protobass/protobassvoice.h"
#include "instruments/swave/swave.h"
#include "instruments/vsmp/vsmp.h"
#include "instruments/xnes/xnes.h"
#include "song/songmodel.h"
#include "songfile/blocks/chipblock.h"
#include "songfile/blocks/gapanblock.h"
#include "songfile/blocks/protobassblock.h"
#include "songfile/blocks/swaveblock.h"
#include "songfile/blocks/vsmpblock.h"
#include "songfile/blocks/xnesblock.h"
#include "songfile/fieldio.h"
#include "songfile/loadreport.h"
#include "songfile/reserve.h"
#include "songfile/songreader.h"

namespace zek {

// Raised only by CountProblem and only while below kLoggedProblems, so it never goes past five: it
// tells "none" from "some", not how many problems there were.
std::int32_t loadWarnings = 0;

namespace {

// The debug log gets at most this many CAUTION lines per load; AddLoadProblem is still called for
// every problem, so the report keeps the rest.
constexpr std::int32_t kLoggedProblems = 5;

// What building an instrument takes at most, in bytes, counted against the load's memory budget
// before it is built: the object, up to 64 voices of the largest kind, and what a constructor
// allocates besides (swave's default tone of 20 KB, the shared protobass tables of 80 KB).
constexpr std::int64_t kLargestVoiceBytes = std::max({sizeof(XnesVoice), sizeof(ChipVoice), sizeof(ProtobassVoice),
                                                      sizeof(SwaveVoice), sizeof(VsmpVoice)});
// Covers the constructor extras named above (20 KB + 80 KB = 100 KB) with room to spare, and every
// type is charged it whether or not its own constructor allocates.
constexpr std::int64_t kConstructorHeapBytes = 128 * 1024;
template <typename T>
constexpr std::int64_t InstrumentBytes() {
  // Every type is charged for kMaxVoices voices of the largest voice kind, so two rows differ only
  // by sizeof(T).
  return static_cast<std::int64_t>(sizeof(T)) + kMaxVoices * kLargestVoiceBytes + kConstructorHeapBytes;
}

// Gives each row a plain function pointer for `make`. The caller owns the object; CreateInstrument
// stores it in the gearstack and deletes the one it replaces.
template <typename T>
Instrument* MakeAs() {
  return new T();
}

// A table row's loader and writer over the type's own (songfile/blocks/), for an object of
// the base class; an object of another class than the row's takes no block.
template <typename Base, typename T, bool (*Load)(T&, SongReader&, const StoredBlock&)>
bool LoadAs(Base& object, SongReader& reader, const StoredBlock& stored) {
  // Rows are found by the object's typeName, not its class, so this cast is what stops a loader
  // from running on an object whose name and class disagree; a failed cast gives false without
  // calling Load.
  T* typed = dynamic_cast<T*>(&object);
  return typed != nullptr && Load(*typed, reader, stored);
}

template <typename Base, typename T, bool (*Write)(T&, KnobWriter&, int)>
bool WriteAs(Base& object, KnobWriter& writer, int version) {
  // Mirrors LoadAs: an object that is not a T writes nothing and returns false.
  T* typed = dynamic_cast<T*>(&object);
  return typed != nullptr && Write(*typed, writer, version);
}

// Searched in this order with exact strcmp, first match wins, so a key repeated in a later row
// would never be reached.
constexpr InstrumentType kInstrumentTypes[] = {
    {"xnes", MakeAs<Xnes>, LoadAs<Instrument, Xnes, LoadXnesBlock>, WriteAs<Instrument, Xnes, WriteXnesBlock>,
     InstrumentBytes<Xnes>()},
    {"chip", MakeAs<Chip>, LoadAs<Instrument, Chip, LoadChipBlock>, WriteAs<Instrument, Chip, WriteChipBlock>,
     InstrumentBytes<Chip>()},
    {"protobass", MakeAs<Protobass>, LoadAs<Instrument, Protobass, LoadProtobassBlock>,
     WriteAs<Instrument, Protobass, WriteProtobassBlock>, InstrumentBytes<Protobass>()},
    {"swave", MakeAs<Swave>, LoadAs<Instrument, Swave, LoadSwaveBlock>, WriteAs<Instrument, Swave, WriteSwaveBlock>,
     InstrumentBytes<Swave>()},
    {"vsmp", MakeAs<Vsmp>, LoadAs<Instrument, Vsmp, LoadVsmpBlock>, WriteAs<Instrument, Vsmp, WriteVsmpBlock>,
     InstrumentBytes<Vsmp>()},
};

// A lambda stands in for MakeAs, which returns Instrument*. The bytes are the object plus two
// silence buffers of kGapanSilenceCapacity floats each.
constexpr EffectType kEffectTypes[] = {
    {"gapan", []() -> Effect* { return new Gapan(); }, LoadAs<Effect, Gapan, LoadGapanBlock>,
     WriteAs<Effect, Gapan, WriteGapanBlock>,
     static_cast<std::int64_t>(sizeof(Gapan) + 2 * kGapanSilenceCapacity * sizeof(float))},
};

// The slot number of a gearstack of the global table, -1 for any other.
int SlotOf(const Gearstack& gearstack) {
  // Index by distance from the start of gearstacks. Any result outside 0..kGearstackSlots-1
  // becomes -1, which then shows as "slot -1" in messages.
  const std::ptrdiff_t slot = &gearstack - gearstacks;
  return slot >= 0 && slot < kGearstackSlots ? static_cast<int>(slot) : -1;
}

// Counts a problem while fewer than five are counted; true when it is to be logged.
bool CountProblem() {
  // Once five are counted, loadWarnings stays at five. Callers add to the load report whatever
  // this returns.
  if (loadWarnings >= kLoggedProblems) return false;
  ++loadWarnings;
  return true;
}

// Reads the 64-byte type key in front of a block; its last byte is forced to NUL.
bool ReadTypeKey(SongReader& reader, char (&key)[kTypeNameBytes], const char* what) {
  // The full 64 bytes are read even when the name is shorter. The last byte is then set to NUL
  // even if the read failed, so strcmp and %s stay inside the buffer; a key of 64 non-NUL bytes is
  // cut to 63.
  const bool ok = ReadBytes(reader, key, sizeof key, "%s type key", what);
  key[kTypeNameBytes - 1] = '\0';
  return ok;
}

// Passes over the block of a type that is not in the tables, by its stored size.
void SkipUnknownBlock(SongReader& reader, const char* what) {
  std::int32_t size = 0;
  // A failed size read has already refused the reader, so there is nothing left to skip.
  if (!ReadInt32(reader, size, "block size of %s", what)) return;
  // Set before Skip so that a refusal during the skip names this block.
  reader.Field("block of %s", what);
  reader.Skip(size);
}

// The block size in front of every block, read under the field name the caller has given.
std::int32_t ReadStoredSize(SongReader& reader) {
  std::uint8_t bytes[4];
  // The bytes are decoded even when this read is refused, so callers must check reader.Refused()
  // before using the value, as LoadBlock does.
  reader.ReadPlain(bytes, sizeof bytes);
  return GetInt32(bytes);
}

// LoadInstrumentBlock / LoadEffectBlock with the stored size handed back for messages.
template <typename Object, typename Type>
bool LoadBlock(Object& object, const Type* type, SongReader& reader, int version, std::int32_t& size) {
  size = ReadStoredSize(reader);
  if (reader.Refused()) return false;
  // With no row, the block is passed over by its stored size and false is returned, leaving the
  // reader at the next field.
  if (type == nullptr) {
    reader.Skip(size);
    return false;
  }
  // Knobs met in the block bind to this object. The owner is cleared afterwards so nothing read
  // after the block binds to it.
  reader.knobs().SetOwner(&object);
  const bool ok = type->load(object, reader, StoredBlock{size, version});
  reader.knobs().ClearOwner();
  return ok;
}

}  // namespace

std::span<const InstrumentType> InstrumentTypes() { return kInstrumentTypes; }
std::span<const EffectType> EffectTypes() { return kEffectTypes; }

// Case-sensitive, first match in table order, the same search the loaders and writers use.
const InstrumentType* FindInstrumentType(const char* typeKey) {
  for (const InstrumentType& type : kInstrumentTypes) {
    if (std::strcmp(type.key, typeKey) == 0) return &type;
  }
  return nullptr;
}

const EffectType* FindEffectType(const char* typeKey) {
  for (const EffectType& type : kEffectTypes) {
    if (std::strcmp(type.key, typeKey) == 0) return &type;
  }
  return nullptr;
}

Instrument* MakeInstrument(const char* typeKey) {
  const InstrumentType* type = FindInstrumentType(typeKey);
  return type != nullptr ? type->make() : nullptr;
}

Effect* MakeEffect(const char* typeKey) {
  const EffectType* type = FindEffectType(typeKey);
  return type != nullptr ? type->make() : nullptr;
}

// The row comes from the object's typeName, not from the file. The size is dropped here because
// only CreateInstrument and CreateEffect put it in messages.
bool LoadInstrumentBlock(Instrument& instrument, SongReader& reader, int version) {
  std::int32_t size = 0;
  return LoadBlock(instrument, FindInstrumentType(instrument.typeName), reader, version, size);
}

bool LoadEffectBlock(Effect& effect, SongReader& reader, int version) {
  std::int32_t size = 0;
  return LoadBlock(effect, FindEffectType(effect.typeName), reader, version, size);
}

// Only a table writer can fail; the raw fallback for an unknown typeName always reports success.
bool WriteInstrumentBlock(Instrument& instrument, KnobWriter& writer, int version) {
  if (const InstrumentType* type = FindInstrumentType(instrument.typeName)) {
    return type->write(instrument, writer, version);
  }
  const ParamBlockView view = instrument.Params();
  WriteRawBlock(writer, instrument.typeName, view.data, view.bytes);
  return true;
}

bool WriteEffectBlock(Effect& effect, KnobWriter& writer, int version) {
  if (const EffectType* type = FindEffectType(effect.typeName)) return type->write(effect, writer, version);
  const ParamBlockView view = effect.Params();
  WriteRawBlock(writer, effect.typeName, view.data, view.bytes);
  return true;
}

bool CreateInstrument(Gearstack& gearstack, SongReader& reader, int version) {
  const int slot = SlotOf(gearstack);
  char what[96];
  std::snprintf(what, sizeof what, "the instrument of slot %d", slot);
  char key[kTypeNameBytes];
  if (!ReadTypeKey(reader, key, what)) return false;
  const InstrumentType* type = FindInstrumentType(key);
  // The budget is taken before the object is built, so a file cannot get construction past the
  // limit; an unknown key reserves nothing.
  if (type != nullptr && !kfreserve(reader, type->bytes, "instrument \"%s\" of slot %d", key, slot)) return false;
  Instrument* instrument = type != nullptr ? type->make() : nullptr;
  // MakeAs uses new, which gives no null, so this branch is the unknown key. It returns before the
  // gearstack is touched, so the slot keeps the instrument it had.
  if (instrument == nullptr) {
    if (CountProblem()) debuglog("CAUTION: unknown instrument \"%s\" - not loaded", key);
    AddLoadProblem("slot %d: unknown instrument \"%s\" - not loaded", slot, key);
    // %.40s keeps the text within the 96-byte buffer: 20 + 40 + 10 characters plus at most 11
    // digits of slot is 81.
    std::snprintf(what, sizeof what, "unknown instrument \"%.40s\" of slot %d", key, slot);
    SkipUnknownBlock(reader, what);
    return false;
  }
  // Forget comes before delete, while the pointer still names a live object.
  if (gearstack.instrument != nullptr) {
    reader.knobs().Forget(gearstack.instrument);
    delete gearstack.instrument;
  }
  gearstack.instrument = instrument;
  // Taken before the stored size is read, so the reported byte is the start of the size field.
  const std::int32_t at = reader.Pos();
  reader.Field("block of instrument \"%s\" of slot %d", key, slot);
  std::int32_t size = 0;
  const bool ok = LoadBlock(*instrument, type, reader, version, size);
  // A refusal already carries its own message, so only a block the loader turned down by itself is
  // reported here. It is counted but writes no debug line.
  if (!ok && !reader.Refused()) {
    CountProblem();
    AddLoadProblem("slot %d: instrument \"%s\" did not accept its block of %d bytes at byte %d", slot, key, size, at);
  }
  // A refusal ends the load, so it gives false even when the loader accepted the block.
  return ok && !reader.Refused();
}

bool CreateEffect(Gearstack& gearstack, int k, SongReader& reader, int version) {
  const int slot = SlotOf(gearstack);
  char what[96];
  std::snprintf(what, sizeof what, "effect %d of slot %d", k, slot);
  char key[kTypeNameBytes];
  if (!ReadTypeKey(reader, key, what)) return false;
  // A k outside 0..kMaxEffects-1 is handled like an unknown key: nothing is built and the block is
  // skipped, so effects[k] is only indexed in range.
  const EffectType* type = k >= 0 && k < kMaxEffects ? FindEffectType(key) : nullptr;
  if (type != nullptr && !kfreserve(reader, type->bytes, "effect \"%s\" %d of slot %d", key, k, slot)) return false;
  Effect* effect = type != nullptr ? type->make() : nullptr;
  if (effect == nullptr) {
    if (CountProblem()) debuglog("CAUTION: unknown effect \"%s\" - not loaded", key);
    AddLoadProblem("slot %d: unknown effect \"%s\" (chain entry %d) - not loaded", slot, key, k);
    std::snprintf(what, sizeof what, "unknown effect \"%.40s\" %d of slot %d", key, k, slot);
    SkipUnknownBlock(reader, what);
    return false;
  }
  if (gearstack.effects[k] != nullptr) {
    reader.knobs().Forget(gearstack.effects[k]);
    delete gearstack.effects[k];
  }
  gearstack.effects[k] = effect;
  const std::int32_t at = reader.Pos();
  reader.Field("block of effect \"%s\" %d of slot %d", key, k, slot);
  std::int32_t size = 0;
  const bool ok = LoadBlock(*effect, type, reader, version, size);
  if (!ok && !reader.Refused()) {
    CountProblem();
    AddLoadProblem("slot %d: effect \"%s\" (chain entry %d) did not accept its block of %d bytes at byte %d", slot,
                   key, k, size, at);
  }
  return ok && !reader.Refused();
}

}  // namespace zek
