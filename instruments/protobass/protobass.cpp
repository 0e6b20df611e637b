// The protobass instrument: construction and knob table.
#include "instruments/protobass/protobass.h"

#include "instruments/protobass/protobassvoice.h"

namespace zek {
namespace {

constexpr FloatField kProtobassFloats[] = {
    {"cutoff", 0}, {"resonance", 4}, {"envMod", 8}, {"envDecay", 12}, {"envCurve", 16},
};

}  // namespace

Protobass::Protobass() : tables(&GetProtobassTables()) {
  SetTypeName("protobass");
  voiceCount = kProtobassVoices;
  for (int i = 0; i < voiceCount; ++i) voices[i] = new ProtobassVoice(&params, tables);
}

ParamBlockView Protobass::Params() {
  return {reinterpret_cast<std::byte*>(&params), kProtobassParamBytes, kProtobassFloats};
}

}  // namespace zek
