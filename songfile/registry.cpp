// The type-key tables and the creation of instruments and effects from a song file.
#include "songfile/registry.h"

#include <algorithm>
#include <cstring>

#include "base/debuglog.h"
#include "effects/gapan/gapan.h"
#include "instruments/chip/chip.h"
#include "instruments/instrument.h"
#include "instruments/protobass/protobass.h"
#include "instruments/protobass/protobassvoice.h"
#include "instruments/swave/swave.h"
#include "instruments/vsmp/vsmp.h"
#include "instruments/xnes/xnes.h"
#include "song/songmodel.h"
#include "songfile/fieldio.h"
#include "songfile/knobfile.h"
#include "base/leio.h"
#include "songfile/loadreport.h"
#include "songfile/reserve.h"

namespace zek {

std::int32_t loadWarnings = 0;

namespace {

constexpr std::int32_t kLoggedProblems = 5;

// What building an instrument takes at most, in bytes, counted against the load's memory budget
// before it is built: the object, up to 64 voices of the largest kind, and what a constructor
// allocates besides (swave's default tone of 20 KB, the shared protobass tables of 80 KB).
constexpr std::int64_t kLargestVoiceBytes = std::max({sizeof(XnesVoice), sizeof(ChipVoice), sizeof(ProtobassVoice),
                                                      sizeof(SwaveVoice), sizeof(VsmpVoice)});
constexpr std::int64_t kConstructorHeapBytes = 128 * 1024;
template <typename T>
constexpr std::int64_t InstrumentBytes() {
  return static_cast<std::int64_t>(sizeof(T)) + kMaxVoices * kLargestVoiceBytes + kConstructorHeapBytes;
}

// Instrument keys in the order they are matched; a new type is one more row.
struct InstrumentType {
  const char* key;
  Instrument* (*make)();
  std::int64_t bytes;  // what building one takes at most
};
constexpr InstrumentType kInstrumentTypes[] = {
    {"xnes", []() -> Instrument* { return new Xnes(); }, InstrumentBytes<Xnes>()},
    {"chip", []() -> Instrument* { return new Chip(); }, InstrumentBytes<Chip>()},
    {"protobass", []() -> Instrument* { return new Protobass(); }, InstrumentBytes<Protobass>()},
    {"swave", []() -> Instrument* { return new Swave(); }, InstrumentBytes<Swave>()},
    {"vsmp", []() -> Instrument* { return new Vsmp(); }, InstrumentBytes<Vsmp>()},
};

struct EffectType {
  const char* key;
  Effect* (*make)();
  std::int64_t bytes;  // the object and what its constructor allocates; the echo rings are taken by Load
};
constexpr EffectType kEffectTypes[] = {
    {"gapan", []() -> Effect* { return new Gapan(); },
     static_cast<std::int64_t>(sizeof(Gapan) + 2 * kGapanSilenceCapacity * sizeof(float))},
};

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

// The slot number of a gearstack of the global table, -1 for any other.
int SlotOf(const Gearstack& gearstack) {
  const std::ptrdiff_t slot = &gearstack - gearstacks;
  return slot >= 0 && slot < kGearstackSlots ? static_cast<int>(slot) : -1;
}

// The block size that stands at the current position, without consuming it (for messages).
std::int32_t PeekBlockSize(std::FILE* file) {
  const long at = std::ftell(file);
  std::uint8_t bytes[4] = {};
  const bool got = at >= 0 && std::fread(bytes, 1, 4, file) == 4;
  if (at >= 0) std::fseek(file, at, SEEK_SET);
  return got ? GetInt32(bytes) : 0;
}

// Counts a problem while fewer than five are counted; true when it is to be logged.
bool CountProblem() {
  if (loadWarnings >= kLoggedProblems) return false;
  ++loadWarnings;
  return true;
}

// Reads the 64-byte type key in front of a block; its last byte is forced to NUL.
bool ReadTypeKey(std::FILE* file, char (&key)[kTypeNameBytes], const char* what) {
  const bool ok = ReadBytes(file, key, sizeof key, "%s type key", what);
  key[kTypeNameBytes - 1] = '\0';
  return ok;
}

// Passes over the block of a type that is not in the tables, by its stored size.
void SkipUnknownBlock(std::FILE* file, const char* what) {
  std::int32_t size = 0;
  if (!ReadInt32(file, size, "block size of %s", what)) return;
  kffield("block of %s", what);
  kfskip(file, size);
}

}  // namespace

Instrument* MakeInstrument(const char* typeKey) {
  const InstrumentType* type = FindInstrumentType(typeKey);
  return type != nullptr ? type->make() : nullptr;
}

Effect* MakeEffect(const char* typeKey) {
  const EffectType* type = FindEffectType(typeKey);
  return type != nullptr ? type->make() : nullptr;
}

bool CreateInstrument(Gearstack& gearstack, std::FILE* file) {
  const int slot = SlotOf(gearstack);
  char what[96];
  std::snprintf(what, sizeof what, "the instrument of slot %d", slot);
  char key[kTypeNameBytes];
  if (!ReadTypeKey(file, key, what)) return false;
  const InstrumentType* type = FindInstrumentType(key);
  if (type != nullptr && !kfreserve(type->bytes, "instrument \"%s\" of slot %d", key, slot)) return false;
  Instrument* instrument = type != nullptr ? type->make() : nullptr;
  if (instrument == nullptr) {
    if (CountProblem()) debuglog("CAUTION: unknown instrument \"%s\" - not loaded", key);
    AddLoadProblem("slot %d: unknown instrument \"%s\" - not loaded", slot, key);
    std::snprintf(what, sizeof what, "unknown instrument \"%.40s\" of slot %d", key, slot);
    SkipUnknownBlock(file, what);
    return false;
  }
  if (gearstack.instrument != nullptr) {
    kfforget(gearstack.instrument);
    delete gearstack.instrument;
  }
  gearstack.instrument = instrument;
  const std::int32_t at = kfpos();
  const std::int32_t size = PeekBlockSize(file);
  kffield("block of instrument \"%s\" of slot %d", key, slot);
  kfknobowner(instrument);
  const bool ok = instrument->Load(file);
  kfknobownernone();
  if (!ok && !kfrefused()) {
    CountProblem();
    AddLoadProblem("slot %d: instrument \"%s\" did not accept its block of %d bytes at byte %d", slot, key, size, at);
  }
  return ok && !kfrefused();
}

bool CreateEffect(Gearstack& gearstack, int k, std::FILE* file, int version) {
  const int slot = SlotOf(gearstack);
  char what[96];
  std::snprintf(what, sizeof what, "effect %d of slot %d", k, slot);
  char key[kTypeNameBytes];
  if (!ReadTypeKey(file, key, what)) return false;
  const EffectType* type = k >= 0 && k < kMaxEffects ? FindEffectType(key) : nullptr;
  if (type != nullptr && !kfreserve(type->bytes, "effect \"%s\" %d of slot %d", key, k, slot)) return false;
  Effect* effect = type != nullptr ? type->make() : nullptr;
  if (effect == nullptr) {
    if (CountProblem()) debuglog("CAUTION: unknown effect \"%s\" - not loaded", key);
    AddLoadProblem("slot %d: unknown effect \"%s\" (chain entry %d) - not loaded", slot, key, k);
    std::snprintf(what, sizeof what, "unknown effect \"%.40s\" %d of slot %d", key, k, slot);
    SkipUnknownBlock(file, what);
    return false;
  }
  if (gearstack.effects[k] != nullptr) {
    kfforget(gearstack.effects[k]);
    delete gearstack.effects[k];
  }
  gearstack.effects[k] = effect;
  const std::int32_t at = kfpos();
  const std::int32_t size = PeekBlockSize(file);
  kffield("block of effect \"%s\" %d of slot %d", key, k, slot);
  kfknobowner(effect);
  const bool ok = effect->Load(file, version);
  kfknobownernone();
  if (!ok && !kfrefused()) {
    CountProblem();
    AddLoadProblem("slot %d: effect \"%s\" (chain entry %d) did not accept its block of %d bytes at byte %d", slot,
                   key, k, size, at);
  }
  return ok && !kfrefused();
}

}  // namespace zek
