// The protobass instrument: four bass voices over shared shape tables, five knobs.
//
// Threads: construction, Params and destruction on the main thread while nothing renders (song
// load) or from a writer; the rest inside the mix (see Instrument).
#pragma once

#include "instruments/instrument.h"
#include "instruments/protobass/protobassbends.h"
#include "instruments/protobass/protobassparams.h"
#include "instruments/protobass/protobasstables.h"

namespace zek {

constexpr std::int32_t kProtobassVoices = 4;
// The stored block after the type key and size: the 64-byte name, then the parameters.
constexpr std::int32_t kProtobassBlockBytes = kTypeNameBytes + kProtobassParamBytes;  // 104

class Protobass final : public Instrument {
 public:
  Protobass();

  ParamBlockView Params() override;

  ProtobassParams params;
  const ProtobassTables* tables;  // live: the shared tables (the block's words stay 0)
  ProtobassBends bends;           // the cutoff envelope's bends, which the voices share
};

}  // namespace zek
