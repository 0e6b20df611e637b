// The knob watch of a song file being read: the knob header's entries, the byte-by-byte search
// for the positions they list, and, once the file has been read, the binding of every found
// knob to the knobrec that stores its reference.
//
// Main thread, inside the reader that owns it, while nothing renders (song load).
#pragma once

#include <cstddef>
#include <cstdint>

#include "songfile/knobfile.h"

namespace zek {

struct Song;
class Instrument;
class Effect;

class KnobWatch {
 public:
  // Forgets the header, the found knobs and the owner.
  void Reset();
  // Takes the header as stored: `count` entries (0..kKnobHeaderEntries) of file positions and
  // references.
  void SetHeader(std::int32_t count, const std::int32_t* filePos, const std::uint32_t* refs);

  // Looks for header entries among the file bytes [start, end) that are about to be read into
  // `dest`; `streamPos` is where the source stands (for the log line). Only the next entry is
  // compared at each byte, and a byte finds at most one entry: an entry whose position has been
  // passed is never found, and nor is any entry after it.
  void Watch(std::byte* dest, std::int64_t start, std::int64_t end, std::int64_t streamPos);

  // Where knobs found by the next watched reads may bind. A found knob binds only when it is
  // the first byte of a float field of that object's parameter block (Params()), or, for the
  // song, exactly songTempo or songVolume; anywhere else it is counted but binds nothing.
  void SetOwner(Instrument* instrument);
  void SetOwner(Effect* effect);
  void SetOwnerSong();
  void ClearOwner();
  // An object destroyed during the load: the knobs found in it bind nothing.
  void Forget(const void* object);

  // Binds every found knob that may bind to the first unbound knobrec of theSong with its
  // reference; reports each entry that binds nothing as a load problem.
  void Remap();

  std::int32_t HeaderCount() const { return headerCount_; }
  std::int32_t FoundCount() const { return foundCount_; }

 private:
  enum class OwnerKind { None, Song, Instrument, Effect };

  // The object whose block the current reads fill: decides what a found knob may bind to.
  struct Owner {
    OwnerKind kind = OwnerKind::None;
    Instrument* instrument = nullptr;
    Effect* effect = nullptr;
  };

  struct FoundKnob {
    std::byte* address = nullptr;  // the live byte where the knob's stored value went
    Owner owner;
  };

  static bool Bindable(const FoundKnob& knob);

  std::int32_t headerCount_ = 0;
  std::int32_t headerFilePos_[kKnobHeaderEntries] = {};
  std::uint32_t headerRef_[kKnobHeaderEntries] = {};
  std::int32_t foundCount_ = 0;
  FoundKnob found_[kKnobHeaderEntries];
  Owner owner_;
};

// Binds the first unbound knobrec of the song whose storedRef matches to `live`.
void KnobToMemPos(Song& song, std::uint32_t storedRef, float* live);

}  // namespace zek
