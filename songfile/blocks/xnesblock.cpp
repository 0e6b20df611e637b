// The xnes block through the song reader and the knob writer.
#include "songfile/blocks/xnesblock.h"

#include "instruments/xnes/xnes.h"
#include "songfile/knobwriter.h"

namespace zek {
namespace {

// Exactly two stored sizes are accepted: the name plus the current parameter size, or the name
// plus the older, shorter one.
constexpr BlockShape kXnesShape = {
    .acceptedSizes = {kTypeNameBytes + kXnesParamBytes, kTypeNameBytes + kXnesOldParamBytes}};

}  // namespace

bool LoadXnesBlock(Xnes& xnes, SongReader& reader, const StoredBlock& stored) {
  BlockFrame frame(reader, xnes, xnes.block);
  if (!frame.Read(kXnesShape, stored)) return false;
  // The parameter size actually read is remembered so that a later write reproduces the same
  // layout.
  xnes.storedBytes = frame.paramBytes();
  xnes.ApplyVoiceMode();
  frame.Commit();
  return true;
}

bool WriteXnesBlock(Xnes& xnes, KnobWriter& writer, int) {
  // Only the older size is written back as such; any other storedBytes value, including 0, writes
  // the current size.
  const std::int32_t paramBytes = xnes.storedBytes == kXnesOldParamBytes ? kXnesOldParamBytes : kXnesParamBytes;
  WriteBlockFrame(writer, xnes.typeName, kTypeNameBytes + paramBytes, xnes.name, &xnes.block, paramBytes);
  return !writer.Refused();
}

}  // namespace zek
