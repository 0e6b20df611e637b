// The protobass block through the song reader and the knob writer.
#include "songfile/blocks/protobassblock.h"

#include <cstring>

#include "instruments/protobass/protobass.h"
#include "songfile/knobwriter.h"

namespace zek {
namespace {

// One accepted size, 104, in every version.
constexpr BlockShape kProtobassShape = {.acceptedSizes = {kProtobassBlockBytes, kProtobassBlockBytes}};

}  // namespace

bool LoadProtobassBlock(Protobass& protobass, SongReader& reader, const StoredBlock& stored) {
  BlockFrame frame(reader, protobass, protobass.params);
  if (!frame.Read(kProtobassShape, stored)) return false;
  // The saver's table addresses mean nothing here.
  std::memset(protobass.params.shapeTables, 0, sizeof protobass.params.shapeTables);
  frame.Commit();
  return true;
}

bool WriteProtobassBlock(Protobass& protobass, KnobWriter& writer, int) {
  // Zeroed before writing so the file never holds this run's table addresses.
  std::memset(protobass.params.shapeTables, 0, sizeof protobass.params.shapeTables);
  // 104 = 64-byte name + 40-byte parameter block.
  WriteBlockFrame(writer, protobass.typeName, kProtobassBlockBytes, protobass.name, &protobass.params,
                  kProtobassParamBytes);
  return !writer.Refused();
}

// The version index is ignored by WriteProtobassBlock.
bool SaveProtobassBlock(Protobass& protobass, KnobWriter& writer) { return WriteProtobassBlock(protobass, writer, 4); }

}  // namespace zek
