// The protobass instrument: construction and knob table.
#include "instruments/protobass/protobass.h"

#include "instruments/protobass/protobassvoice.h"

namespace zek {

Protobass::Protobass() : tables(&GetProtobassTables()) {
  SetTypeName("protobass");
  voiceCount = kProtobassVoices;
  // Every voice is built over the same params, tables and bends.
  for (int i = 0; i < voiceCount; ++i) voices[i] = new ProtobassVoice(&params, tables, bends);
}

ParamBlockView Protobass::Params() {
  // The view spans all 40 stored bytes, but only the five listed floats can bind.
  return {reinterpret_cast<std::byte*>(&params), kProtobassParamBytes, kProtobassFloatFields};
}

}  // namespace zek
