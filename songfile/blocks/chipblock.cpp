// The chip block through the song reader and the knob writer.
#include "songfile/blocks/chipblock.h"

#include "instruments/chip/chip.h"
#include "songfile/knobwriter.h"

namespace zek {
namespace {

// Named with paramBytes 0, so a 3380-byte block yields 3316 parameter bytes and a 3376-byte one
// yields 3312.
constexpr BlockShape kChipShape = {.acceptedSizes = {kChipBlockSize, kChipOldBlockSize}};

void WriteFramed(Chip& chip, KnobWriter& writer, std::int32_t paramBytes) {
  // The stored size is the 64-byte name plus the parameter bytes written.
  WriteBlockFrame(writer, chip.typeName, kTypeNameBytes + paramBytes, chip.name, &chip.block, paramBytes);
}

}  // namespace

bool LoadChipBlock(Chip& chip, SongReader& reader, const StoredBlock& stored) {
  BlockFrame frame(reader, chip, chip.block);
  if (!frame.Read(kChipShape, stored)) return false;
  // Kept so WriteChipBlock writes back the same size that was loaded.
  chip.storedParamBytes = frame.paramBytes();
  chip.voiceCount = chip.block.monoMode != 0 ? 1 : kChipVoices;
  frame.Commit();
  return true;
}

bool WriteChipBlock(Chip& chip, KnobWriter& writer, int) {
  WriteFramed(chip, writer, chip.storedParamBytes);
  return !writer.Refused();
}

bool SaveChipBlock(Chip& chip, KnobWriter& writer) {
  // Always the whole current block, whatever size was loaded.
  WriteFramed(chip, writer, kChipParamBytes);
  return !writer.Refused();
}

}  // namespace zek
