// The chip instrument: construction and the file block.
#include "instruments/chip/chip.h"

#include "base/debuglog.h"
#include "songfile/knobfile.h"

namespace zek {

Chip::Chip() : block(DefaultChipParams()) {
  SetTypeName("chip");
  for (int i = 0; i < kChipVoices; ++i) voices[i] = new ChipVoice(&block);
  voiceCount = kChipVoices;
}

bool Chip::Load(std::FILE* file) {
  std::int32_t size = 0;
  if (kfreadplain(&size, 4, 1, file) != 1) {
    kfrefuse("chip block: the file ends inside its size");
    return false;
  }
  if (size != kChipBlockSize && size != kChipOldBlockSize) {
    debuglog("ERROR: tried to load incompatible version of instrument \"%s\"", typeName);
    kfskip(file, size);
    return false;
  }
  const std::int32_t paramBytes = size - 64;
  if (kfreadplain(name, 1, sizeof name, file) != sizeof name ||
      kfread(&block, 1, static_cast<std::size_t>(paramBytes), file) != static_cast<std::size_t>(paramBytes)) {
    kfrefuse("chip \"%.63s\": the file ends inside its %d-byte block", name, size);
    return false;
  }
  name[sizeof name - 1] = '\0';
  storedParamBytes = paramBytes;
  voiceCount = block.monoMode != 0 ? 1 : kChipVoices;
  return true;
}

bool Chip::Save(std::FILE* file) {
  const std::int32_t size = kChipBlockSize;
  bool ok = kfwriteplain(typeName, 1, sizeof typeName, file) == sizeof typeName;
  ok = ok && kfwriteplain(&size, 4, 1, file) == 1;
  ok = ok && kfwriteplain(name, 1, sizeof name, file) == sizeof name;
  ok = ok && kfwrite(&block, 1, sizeof block, file) == sizeof block;
  return ok;
}

bool Chip::WriteBlock(std::FILE* file, int) {
  const std::int32_t size = 64 + storedParamBytes;
  const auto paramBytes = static_cast<std::size_t>(storedParamBytes);
  bool ok = kfwriteplain(typeName, 1, sizeof typeName, file) == sizeof typeName;
  ok = ok && kfwriteplain(&size, 4, 1, file) == 1;
  ok = ok && kfwriteplain(name, 1, sizeof name, file) == sizeof name;
  ok = ok && kfwrite(&block, 1, paramBytes, file) == paramBytes;
  return ok;
}

ParamBlockView Chip::Params() {
  return {reinterpret_cast<std::byte*>(&block), storedParamBytes, ChipFloatFields()};
}

}  // namespace zek
