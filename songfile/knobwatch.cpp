// The knob watch: header entries found byte by byte, and their binding to knobrecs.
#include "songfile/knobwatch.h"

#include <algorithm>
#include <cstdint>

#include "base/debuglog.h"
#include "instruments/instrument.h"
#include "song/songmodel.h"
#include "songfile/loadreport.h"

namespace zek {
namespace {

// The address is cut to 32 bits. In this file it is used only in log lines; matching uses stored
// references.
std::uint32_t Identity(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

bool InBlock(const ParamBlockView& view, const std::byte* address) {
  if (view.data == nullptr) return false;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(view.data);
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
  if (at < start || at - start >= static_cast<std::uintptr_t>(std::max(view.bytes, 0))) return false;
  return IsFloatFieldStart(view, static_cast<std::int32_t>(at - start));
}

// KnobToMemPos, telling whether a knobrec took the knob.
bool BindKnob(Song& song, std::uint32_t storedRef, float* live) {
  // numKnobrecs is clamped, so a count out of range cannot index past knobrecs.
  const std::int32_t count = std::clamp(song.numKnobrecs, 0, kMaxKnobrecs);
  for (std::int32_t i = 0; i < count; ++i) {
    Knobrec& knobrec = song.knobrecs[i];
    // A knobrec that already holds a knob is skipped. So two header entries with the same
    // reference bind two successive knobrecs instead of rebinding the first.
    if (knobrec.knob != nullptr || knobrec.storedRef != storedRef) continue;
    debuglog("song: remapped knob %i ($%.8X -> $%.8X)", i, storedRef, Identity(live));
    knobrec.knob = live;
    return true;
  }
  // This is reached when no unbound knobrec has the reference. Remap turns the false result into a
  // load problem.
  debuglog("TERROR: KnobToMemPos() failed to find the correct knob ($%.8X -> $%.8X)", storedRef, Identity(live));
  return false;
}

}  // namespace

void KnobWatch::Reset() {
  headerCount_ = 0;
  foundCount_ = 0;
  owner_ = Owner{};
}

// Both arrays are always copied in full, whatever the count, so the caller must pass
// kKnobHeaderEntries entries in each.
void KnobWatch::SetHeader(std::int32_t count, const std::int32_t* filePos, const std::uint32_t* refs) {
  std::copy_n(filePos, kKnobHeaderEntries, headerFilePos_);
  std::copy_n(refs, kKnobHeaderEntries, headerRef_);
  headerCount_ = std::clamp(count, 0, kKnobHeaderEntries);
}

// This expects header positions in ascending order. With entries at 9000 and 9002 and a read of
// [8998, 9004), the first maps to dest+2 and next becomes 9001. The second then maps to dest+4.
void KnobWatch::Watch(std::byte* dest, std::int64_t start, std::int64_t end, std::int64_t streamPos) {
  std::int64_t next = start;
  while (foundCount_ < headerCount_) {
    const std::int64_t at = headerFilePos_[foundCount_];
    // An entry before next (a repeated or descending position) stops every later search, since
    // foundCount_ no longer advances. An entry at or past end waits for a later read.
    if (at < next || at >= end) break;
    std::byte* address = dest + (at - start);
    debuglog("kfread: knob %i detected at file pos $%.8X (actually $%.8X), mapped to mem pos $%.8X", foundCount_,
             static_cast<unsigned>(at), static_cast<unsigned>(streamPos), Identity(address));
    // The owner is taken at read time because owner_ changes as the loader moves between objects.
    // Bindable judges the knob by this captured owner.
    found_[foundCount_] = FoundKnob{address, owner_};
    ++foundCount_;
    next = at + 1;
  }
}

void KnobWatch::SetOwner(Instrument* instrument) {
  owner_ = instrument != nullptr ? Owner{OwnerKind::Instrument, instrument, nullptr} : Owner{};
}

void KnobWatch::SetOwner(Effect* effect) {
  owner_ = effect != nullptr ? Owner{OwnerKind::Effect, nullptr, effect} : Owner{};
}

void KnobWatch::SetOwnerSong() { owner_ = Owner{OwnerKind::Song, nullptr, nullptr}; }

void KnobWatch::ClearOwner() { owner_ = Owner{}; }

// This clears both the owners already recorded and the current one, so Bindable never calls
// Params() on a destroyed object.
void KnobWatch::Forget(const void* object) {
  if (object == nullptr) return;
  for (std::int32_t i = 0; i < foundCount_; ++i) {
    const Owner& owner = found_[i].owner;
    if (owner.instrument == object || owner.effect == object) found_[i].owner = Owner{};
  }
  if (owner_.instrument == object || owner_.effect == object) owner_ = Owner{};
}

// The owner's pointer is dereferenced without a null check. This relies on SetOwner and Forget
// leaving only None owners without an object.
bool KnobWatch::Bindable(const FoundKnob& knob) {
  switch (knob.owner.kind) {
    case OwnerKind::Song:
      return knob.address == reinterpret_cast<std::byte*>(&songTempo) ||
             knob.address == reinterpret_cast<std::byte*>(&songVolume);
    case OwnerKind::Instrument:
      return InBlock(knob.owner.instrument->Params(), knob.address);
    case OwnerKind::Effect:
      return InBlock(knob.owner.effect->Params(), knob.address);
    case OwnerKind::None:
      break;
  }
  return false;
}

void KnobWatch::Remap() {
  debuglog("kfclose: remapping knobs");
  for (std::int32_t i = 0; i < headerCount_; ++i) {
    // found_ index i matches header entry i because Watch finds entries in order. Every entry from
    // foundCount_ on was therefore never reached.
    if (i >= foundCount_) {
      AddLoadProblem("knob %d (byte %d) was never reached - not bound", i, headerFilePos_[i]);
      continue;
    }
    const FoundKnob& knob = found_[i];
    if (!Bindable(knob)) {
      debuglog("kfclose: knob %i at file pos %i is not a float parameter - not bound", i, headerFilePos_[i]);
      AddLoadProblem("knob %d (byte %d) is not a float parameter - not bound", i, headerFilePos_[i]);
      continue;
    }
    // The address is treated as a float only after Bindable has accepted it as a float field start
    // or a song knob.
    if (theSong == nullptr || !BindKnob(*theSong, headerRef_[i], reinterpret_cast<float*>(knob.address))) {
      AddLoadProblem("knob %d (byte %d): no knobrec stores its reference $%.8X - not bound", i, headerFilePos_[i],
                     headerRef_[i]);
    }
  }
}

// The binding's result is dropped here, so a failure shows only in the log.
void KnobToMemPos(Song& song, std::uint32_t storedRef, float* live) { BindKnob(song, storedRef, live); }

}  // namespace zek
