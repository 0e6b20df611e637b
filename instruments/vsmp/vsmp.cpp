// The vsmp instrument: construction, its parameter block and its sample.
#include "instruments/vsmp/vsmp.h"

#include <utility>

#include "instruments/common/knobs.h"

namespace zek {

Vsmp::Vsmp() : block(DefaultVsmpParams()) {
  SetTypeName("vsmp");
  for (int i = 0; i < kVsmpVoices; ++i) {
    auto* voice = new VsmpVoice(&block, &sample_);
    voice->ShareVibratoBatches(&vibratoBatches_);
    voice->HoldOutputIn(&heldOutput_);
    voices[i] = voice;
  }
  voiceCount = kVsmpVoices;
}

void Vsmp::VoicesRendered() {
  FinishHeldOutput(heldOutput_);
  heldOutput_.collecting = false;
}

void Vsmp::SetSample(const float* values, std::int32_t frames) {
  if (frames < 0) frames = 0;
  sampleData_.assign(values, values + frames);
  // Only what the file can store: 16-bit values; NaN is stored as silence.
  for (float& v : sampleData_) v = ClampOr(v, -32768.0f * kVsmpSampleUnit, 32767.0f * kVsmpSampleUnit, 0.0f);
  block.sampleCount = frames;
  sample_.data = sampleData_.empty() ? nullptr : sampleData_.data();
  sample_.frames = frames;
}

void Vsmp::TakeSample(std::vector<float> values) {
  sampleData_ = std::move(values);
  sample_.data = sampleData_.empty() ? nullptr : sampleData_.data();
  sample_.frames = static_cast<std::int32_t>(sampleData_.size());
}

ParamBlockView Vsmp::Params() {
  return {reinterpret_cast<std::byte*>(&block), kVsmpParamBytes, VsmpFloatFields()};
}

}  // namespace zek
