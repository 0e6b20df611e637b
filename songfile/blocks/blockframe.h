// The frame every instrument and effect block shares after its type key and stored size: the
// sizes its type accepts (any other is logged as an incompatible version and skipped), the
// 64-byte name of an instrument, and the parameter block, a byte image read through the knob
// watch straight into the live object so that found knobs bind to it.
//
// One rule for a block cut short, or refused for what follows its frame (a sample the file
// cannot hold, memory the load's budget cannot give): the file is refused with the reader's
// message, and the object keeps what it had before the load began. Only a block that is read
// whole and committed changes it.
//
// Main thread, while nothing renders (song load).
#pragma once

#include <cstddef>
#include <cstdint>

#include "instruments/instrument.h"

namespace zek {

class SongReader;
class KnobWriter;

// What stands in front of a block's own data: its stored size (the int32 after the type key,
// read by the registry) and the version of the file (0..4 for ZEK01..ZEK05).
struct StoredBlock {
  std::int32_t size = 0;
  int versionIndex = 0;
};

// How one type frames its block.
struct BlockShape {
  const char* kind = "instrument";    // "instrument" or "effect": for the version line
  bool sizeChecked = true;            // false: any stored size (the block's own counts say what follows)
  std::int32_t acceptedSizes[2] = {}; // the stored sizes the type takes when checked
  bool named = true;                  // a 64-byte name comes first
  std::int32_t paramBytes = 0;        // bytes of the parameter block; 0: the stored size less the name
};

// The largest parameter block any type stores.
constexpr std::int32_t kLargestParamBlockBytes = 8192;

class BlockFrame {
 public:
  template <typename Params>
  BlockFrame(SongReader& reader, Instrument& instrument, Params& params)
      : BlockFrame(reader, instrument.typeName, instrument.name, &params, sizeof(Params)) {
    static_assert(sizeof(Params) <= kLargestParamBlockBytes);
  }
  template <typename Params>
  BlockFrame(SongReader& reader, Effect& effect, Params& params)
      : BlockFrame(reader, effect.typeName, nullptr, &params, sizeof(Params)) {
    static_assert(sizeof(Params) <= kLargestParamBlockBytes);
  }
  // Not committed: the parameter block goes back to what it held.
  ~BlockFrame();
  BlockFrame(const BlockFrame&) = delete;
  BlockFrame& operator=(const BlockFrame&) = delete;

  // Reads the frame of the block. False when the type does not take the stored size (the
  // "ERROR: tried to load incompatible version" line is logged and the block skipped by its
  // size; a negative size, or one past the end of the file, refuses the file) or when the file
  // has been refused.
  bool Read(const BlockShape& shape, const StoredBlock& stored);
  // Bytes of the parameter block that Read took in.
  std::int32_t paramBytes() const { return paramBytes_; }
  // The name as read (ended with a NUL), for messages before Commit.
  const char* name() const { return readName_; }
  // The name (ended with a NUL) and the parameter block as read become the object's.
  void Commit();

 private:
  BlockFrame(SongReader& reader, const char* typeName, char* name, void* params, std::int32_t capacity);

  SongReader& reader_;
  const char* typeName_;
  char* name_;             // the object's name; null for an effect
  std::byte* params_;      // the live parameter block
  std::int32_t capacity_;  // its size in memory
  std::int32_t paramBytes_ = 0;
  bool committed_ = false;
  char readName_[kTypeNameBytes] = {};
  std::byte saved_[kLargestParamBlockBytes];
};

// Writes the frame of a block: the 64-byte type key, `storedSize`, the 64-byte name (none when
// null), then `paramBytes` bytes of the parameter block through the knob watch. What follows
// the parameter block (samples) is the type's own.
void WriteBlockFrame(KnobWriter& writer, const char* typeKey, std::int32_t storedSize, const char* name,
                     const void* params, std::int32_t paramBytes);

// A block framed as the registry reads it, all written plainly: 64-byte type key, `size`, and
// `size` bytes of data. For types the registry does not know (tests) and empty slots.
void WriteRawBlock(KnobWriter& writer, const char* typeKey, const void* data, std::int32_t size);

}  // namespace zek
