// Finding the owner and field of a live knob address.
#include "songfile/knobtarget.h"

#include <cstdint>

#include "instruments/instrument.h"
#include "song/songmodel.h"

namespace zek {
namespace {

// The offset of `knob` in the block when it is the start of one of its float fields, else -1.
std::int32_t OffsetIn(const ParamBlockView& view, const float* knob) {
  // A null block or a block of no bytes holds no knob, so this returns -1 before doing any address
  // arithmetic.
  if (view.data == nullptr || view.bytes <= 0) return -1;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(view.data);
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(knob);
  // The addresses are compared as unsigned integers, so an address before the block also fails the
  // range test. For a 64-byte block at S, a knob at S+64 gives 64 >= 64 and returns -1.
  if (at < start || at - start >= static_cast<std::uintptr_t>(view.bytes)) return -1;
  const auto offset = static_cast<std::int32_t>(at - start);
  // Only the first byte of a float field counts. An address inside a field, or inside a field of
  // another type, returns -1.
  return IsFloatFieldStart(view, offset) ? offset : -1;
}

}  // namespace

KnobTarget FindKnobTarget(const float* knob) {
  KnobTarget target;
  if (knob == nullptr) return target;
  // The two song knobs are globals, so they are matched by address before any block is searched.
  if (knob == &songTempo || knob == &songVolume) {
    target.owner = KnobOwner::Song;
    target.field = knob == &songTempo ? "tempo" : "volume";
    return target;
  }
  // Slots are searched in order, each slot's instrument before its effects. The first block that
  // holds the address wins, and when none does the target stays at its default owner, None.
  for (int s = 0; s < kGearstackSlots; ++s) {
    Gearstack& slot = gearstacks[s];
    if (slot.instrument != nullptr) {
      const ParamBlockView view = slot.instrument->Params();
      const std::int32_t offset = OffsetIn(view, knob);
      if (offset >= 0) {
        target = KnobTarget{KnobOwner::Instrument, s, -1, offset, FloatFieldName(view, offset)};
        return target;
      }
    }
    for (int k = 0; k < kMaxEffects; ++k) {
      if (slot.effects[k] == nullptr) continue;
      const ParamBlockView view = slot.effects[k]->Params();
      const std::int32_t offset = OffsetIn(view, knob);
      if (offset >= 0) {
        target = KnobTarget{KnobOwner::Effect, s, k, offset, FloatFieldName(view, offset)};
        return target;
      }
    }
  }
  return target;
}

}  // namespace zek
