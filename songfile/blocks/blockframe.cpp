// Reading, checking and committing the shared frame of a block.
#include "songfile/blocks/blockframe.h"

#include <cstring>

#include "base/debuglog.h"
#include "songfile/fieldio.h"
#include "songfile/knobwriter.h"
#include "songfile/songreader.h"

namespace zek {
namespace {

// An unchecked shape takes any size. A type with one size lists it in both entries.
bool Accepts(const BlockShape& shape, std::int32_t size) {
  return !shape.sizeChecked || size == shape.acceptedSizes[0] || size == shape.acceptedSizes[1];
}

}  // namespace

BlockFrame::BlockFrame(SongReader& reader, const char* typeName, char* name, void* params, std::int32_t capacity)
    : reader_(reader), typeName_(typeName), name_(name), params_(static_cast<std::byte*>(params)),
      capacity_(capacity) {
  // Snapshots the live parameter block before anything is read, so the destructor can put it back.
  // capacity_ is at most 8192 by the templates' static_assert.
  std::memcpy(saved_, params_, static_cast<std::size_t>(capacity_));
}

BlockFrame::~BlockFrame() {
  // Any return before Commit, including a refused file, restores the block that ReadWatched may
  // have partly overwritten.
  if (!committed_) std::memcpy(params_, saved_, static_cast<std::size_t>(capacity_));
}

bool BlockFrame::Read(const BlockShape& shape, const StoredBlock& stored) {
  if (reader_.Refused()) return false;
  const std::int64_t nameBytes = shape.named ? kTypeNameBytes : 0;
  // Example: a named block stored as 3380 bytes with paramBytes 0 gives 3380 - 64 = 3316 parameter
  // bytes.
  const std::int64_t storedParamBytes = shape.paramBytes != 0 ? shape.paramBytes : stored.size - nameBytes;
  // A stored size under 64 for a named type makes storedParamBytes negative. A block larger than
  // the object's parameter block is also turned away, so the read below never writes past it.
  if (!Accepts(shape, stored.size) || storedParamBytes < 0 || storedParamBytes > capacity_) {
    debuglog("ERROR: tried to load incompatible version of %s \"%s\"", shape.kind, typeName_);
    reader_.Skip(stored.size);  // the reader refuses a negative size or one past the end of the file
    return false;
  }
  paramBytes_ = static_cast<std::int32_t>(storedParamBytes);
  if (shape.named) {
    // The name goes into readName_, not the object, until Commit.
    reader_.ReadPlain(readName_, sizeof readName_);
    readName_[kTypeNameBytes - 1] = '\0';  // the name is printed as text
  }
  // Reads straight into the live object so the knob watch binds found knobs to its fields.
  reader_.ReadWatched(params_, static_cast<std::size_t>(paramBytes_));
  return !reader_.Refused();
}

void BlockFrame::Commit() {
  // Set first so the destructor keeps what was read; an effect has no name to copy.
  committed_ = true;
  if (name_ == nullptr) return;
  std::memcpy(name_, readName_, sizeof readName_);
}

void WriteBlockFrame(KnobWriter& writer, const char* typeKey, std::int32_t storedSize, const char* name,
                     const void* params, std::int32_t paramBytes) {
  WriteBytes(writer, typeKey, kTypeNameBytes);
  // The stored size is written as given and is not checked against paramBytes; callers pass the
  // total that follows.
  WriteInt32(writer, storedSize);
  if (name != nullptr) WriteBytes(writer, name, kTypeNameBytes);
  writer.WriteWatched(params, static_cast<std::size_t>(paramBytes));
}

void WriteRawBlock(KnobWriter& writer, const char* typeKey, const void* data, std::int32_t size) {
  char key[kTypeNameBytes] = {};
  // strncpy into a zeroed 64-byte key copies at most 63 bytes, so the key always ends with a NUL.
  // The size is written even when no data follows.
  std::strncpy(key, typeKey, sizeof key - 1);
  WriteBytes(writer, key, sizeof key);
  WriteInt32(writer, size);
  if (size > 0) WriteBytes(writer, data, static_cast<std::size_t>(size));
}

}  // namespace zek
