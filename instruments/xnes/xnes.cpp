// The xnes instrument: construction, its song-file block and the voice mode.
#include "instruments/xnes/xnes.h"

#include <bit>
#include <cstring>

#include "base/debuglog.h"
#include "songfile/knobfile.h"

namespace zek {

static_assert(std::endian::native == std::endian::little, "the parameter block is a byte image");

namespace {

constexpr int kPolyVoices = 16;
constexpr std::int32_t kNameBytes = kTypeNameBytes;

std::int32_t ReadInt32(const unsigned char* bytes) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) |
                                   static_cast<std::uint32_t>(bytes[1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

Xnes::Xnes() {
  SetTypeName("xnes");
  SetXnesDefaults(block);
  for (int v = 0; v < kPolyVoices; ++v) voices[v] = new XnesVoice(&block);
  voiceCount = kPolyVoices;
}

void Xnes::ApplyVoiceMode() { voiceCount = block.monoMode != 0 ? 1 : kPolyVoices; }

ParamBlockView Xnes::Params() {
  return {reinterpret_cast<std::byte*>(&block), storedBytes, XnesFloatFields()};
}

bool Xnes::Load(std::FILE* file) {
  unsigned char sizeBytes[4];
  if (kfreadplain(sizeBytes, 4, 1, file) != 1) {
    kfrefuse("xnes: the file ends before the block size");
    return false;
  }
  const std::int32_t size = ReadInt32(sizeBytes);
  if (size != kNameBytes + kXnesParamBytes && size != kNameBytes + kXnesOldParamBytes) {
    debuglog("ERROR: tried to load incompatible version of instrument \"%s\"", typeName);
    kfskip(file, size);
    return false;
  }
  char storedName[kNameBytes];
  if (kfreadplain(storedName, sizeof storedName, 1, file) != 1) {
    kfrefuse("xnes: the file ends inside the instrument name");
    return false;
  }
  std::memcpy(name, storedName, sizeof name);
  name[kNameBytes - 1] = '\0';

  // The older block lacks reservedWord, which then keeps its value.
  const std::int32_t paramBytes = size - kNameBytes;
  if (kfread(&block, static_cast<std::size_t>(paramBytes), 1, file) != 1) {
    kfrefuse("xnes \"%s\": the file ends inside the parameter block", name);
    SetXnesDefaults(block);
    return false;
  }
  storedBytes = paramBytes;
  ApplyVoiceMode();
  return true;
}

bool Xnes::WriteBlock(std::FILE* file, int) {
  const std::int32_t paramBytes = storedBytes == kXnesOldParamBytes ? kXnesOldParamBytes : kXnesParamBytes;
  const auto size = static_cast<std::uint32_t>(kNameBytes + paramBytes);
  unsigned char sizeBytes[4];
  for (int i = 0; i < 4; ++i) sizeBytes[i] = static_cast<unsigned char>(size >> (8 * i));
  bool ok = kfwriteplain(typeName, sizeof typeName, 1, file) == 1;
  ok = kfwriteplain(sizeBytes, 4, 1, file) == 1 && ok;
  ok = kfwriteplain(name, sizeof name, 1, file) == 1 && ok;
  ok = kfwrite(&block, static_cast<std::size_t>(paramBytes), 1, file) == 1 && ok;
  return ok;
}

}  // namespace zek
