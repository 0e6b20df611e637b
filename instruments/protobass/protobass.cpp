// The protobass instrument: construction and the file block.
#include "instruments/protobass/protobass.h"

#include <cstring>

#include "base/debuglog.h"
#include "instruments/protobass/protobassvoice.h"
#include "songfile/knobfile.h"

namespace zek {

Protobass::Protobass() : tables(&GetProtobassTables()) {
  SetTypeName("protobass");
  voiceCount = kProtobassVoices;
  for (int i = 0; i < voiceCount; ++i) voices[i] = new ProtobassVoice(&params, tables);
}

bool Protobass::Save(std::FILE* file) { return WriteBlock(file, 4); }

bool Protobass::WriteBlock(std::FILE* file, int) {
  const std::int32_t size = kProtobassBlockBytes;
  std::memset(params.shapeTables, 0, sizeof params.shapeTables);
  bool ok = kfwriteplain(typeName, kTypeNameBytes, 1, file) == 1;
  ok = kfwriteplain(&size, 4, 1, file) == 1 && ok;
  ok = kfwriteplain(name, kTypeNameBytes, 1, file) == 1 && ok;
  ok = kfwrite(&params, kProtobassParamBytes, 1, file) == 1 && ok;
  return ok;
}

bool Protobass::Load(std::FILE* file) {
  std::int32_t size = 0;
  if (kfreadplain(&size, 4, 1, file) != 1) {
    kfrefuse("instrument \"%s\": the file ends before its block size", typeName);
    return false;
  }
  if (size != kProtobassBlockBytes) {
    debuglog("ERROR: tried to load incompatible version of instrument \"%s\"", typeName);
    kfskip(file, size);  // the layer refuses a negative size or one past the end of the file
    return false;
  }
  char storedName[kTypeNameBytes];
  const ProtobassParams before = params;
  const bool complete = kfreadplain(storedName, kTypeNameBytes, 1, file) == 1 &&
                        kfread(&params, kProtobassParamBytes, 1, file) == 1;
  if (!complete) {
    kfrefuse("instrument \"%s\": the file ends inside its %d-byte block", typeName, size);
    params = before;  // nothing half-read stays in use
    return false;
  }
  std::memcpy(name, storedName, sizeof name);
  name[kTypeNameBytes - 1] = '\0';  // the name is printed as text
  std::memset(params.shapeTables, 0, sizeof params.shapeTables);  // the saver's addresses mean nothing here
  return true;
}

ParamBlockView Protobass::Params() {
  return {reinterpret_cast<std::byte*>(&params), kProtobassParamBytes, kProtobassFloatFields};
}

}  // namespace zek
