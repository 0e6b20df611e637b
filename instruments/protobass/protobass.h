// The protobass instrument: four bass voices over shared shape tables, five knobs.
//
// Threads: construction, Load, Save, WriteBlock, Params and destruction on the main thread
// while nothing renders (song load) or from a writer; the rest inside the mix (see Instrument).
#pragma once

#include "instruments/instrument.h"
#include "instruments/protobass/protobassparams.h"
#include "instruments/protobass/protobasstables.h"

namespace zek {

constexpr std::int32_t kProtobassVoices = 4;
// The stored block after the type key and size: the 64-byte name, then the parameters.
constexpr std::int32_t kProtobassBlockBytes = kTypeNameBytes + kProtobassParamBytes;  // 104

class Protobass final : public Instrument {
 public:
  Protobass();

  // Writes type key, block size 104, name and parameter block; knobs are recorded by the layer.
  bool Save(std::FILE* file) override;
  // Reads the block size, then name and parameters. A size other than 104 is logged and its
  // bytes skipped (false); a negative size or a block cut short by the file's end also refuses
  // the file through the layer (false).
  bool Load(std::FILE* file) override;
  // The same image for every file version.
  bool WriteBlock(std::FILE* file, int versionIndex) override;
  ParamBlockView Params() override;

  ProtobassParams params;
  const ProtobassTables* tables;  // live: the shared tables (the block's words stay 0)
};

}  // namespace zek
