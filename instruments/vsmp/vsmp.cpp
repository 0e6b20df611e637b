// The vsmp instrument: construction, and the file block (name, parameter block, sample).
#include "instruments/vsmp/vsmp.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "instruments/common/knobs.h"
#include "songfile/knobfile.h"
#include "songfile/reserve.h"

namespace zek {
namespace {

constexpr std::int32_t kReadPieceFrames = 4096;  // sample frames per read

}  // namespace

Vsmp::Vsmp() : block(DefaultVsmpParams()) {
  SetTypeName("vsmp");
  for (int i = 0; i < kVsmpVoices; ++i) voices[i] = new VsmpVoice(&block, &sample_);
  voiceCount = kVsmpVoices;
}

bool Vsmp::Save(std::FILE*) { return true; }

void Vsmp::SetSample(const float* values, std::int32_t frames) {
  if (frames < 0) frames = 0;
  sampleData_.assign(values, values + frames);
  // Only what the file can store: 16-bit values; NaN is stored as silence.
  for (float& v : sampleData_) v = ClampOr(v, -32768.0f * kVsmpSampleUnit, 32767.0f * kVsmpSampleUnit, 0.0f);
  block.sampleCount = frames;
  sample_.data = sampleData_.empty() ? nullptr : sampleData_.data();
  sample_.frames = frames;
}

bool Vsmp::Load(std::FILE* file) {
  sampleData_.clear();
  sample_ = {};
  std::int32_t size = 0;  // the bytes that follow; every version has the same layout
  if (kfreadplain(&size, 4, 1, file) != 1 || kfreadplain(name, 1, sizeof name, file) != sizeof name) {
    kfrefuse("vsmp block: the file ends inside its header");
    return false;
  }
  name[sizeof name - 1] = '\0';
  if (kfread(&block, 1, sizeof block, file) != sizeof block) {
    kfrefuse("vsmp \"%s\": the file ends inside its parameter block", name);
    block.sampleCount = 0;
    return false;
  }
  voiceCount = block.monoMode != 0 ? 1 : kVsmpVoices;
  // A count of 0 or less means no sample.
  if (block.sampleCount <= 0) return true;

  const std::int32_t frames = block.sampleCount;
  const std::int64_t bytes = 2 * static_cast<std::int64_t>(frames);
  const std::int64_t left = kfbytesleft(file);
  if (bytes > left) {
    kfrefuse("vsmp \"%s\" sampleCount %" PRId32 ": the sample needs %" PRId64
             " bytes but the file has %" PRId64 " left", name, frames, bytes, left);
    block.sampleCount = 0;
    return false;
  }
  const std::int64_t sampleBytes = static_cast<std::int64_t>(frames) * static_cast<std::int64_t>(sizeof(float));
  if (!kfreserve(sampleBytes, "vsmp \"%s\" sampleCount %" PRId32 " (%" PRId64 " bytes)", name, frames, sampleBytes)) {
    block.sampleCount = 0;
    return false;
  }
  sampleData_.resize(static_cast<std::size_t>(frames));
  // Read in pieces through a small buffer: a long sample is never held twice.
  std::uint8_t raw[2 * kReadPieceFrames];
  for (std::int32_t done = 0; done < frames;) {
    const std::int32_t piece = std::min(kReadPieceFrames, frames - done);
    const auto pieceBytes = 2 * static_cast<std::size_t>(piece);
    if (kfreadplain(raw, 1, pieceBytes, file) != pieceBytes) {
      kfrefuse("vsmp \"%s\": the file ends inside its sample of %" PRId32 " frames", name, frames);
      sampleData_.clear();
      block.sampleCount = 0;
      return false;
    }
    for (std::int32_t i = 0; i < piece; ++i) {
      const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
      sampleData_[static_cast<std::size_t>(done + i)] = static_cast<float>(value) * kVsmpSampleUnit;
    }
    done += piece;
  }
  sample_.data = sampleData_.data();
  sample_.frames = frames;
  return true;
}

bool Vsmp::WriteBlock(std::FILE* file, int) {
  const std::int32_t frames = sample_.frames;
  // The stored count is the sample's; a count of 0 or less without a sample is kept as it is.
  if (frames > 0 || block.sampleCount > 0) block.sampleCount = frames;
  const std::int32_t size = static_cast<std::int32_t>(sizeof name + sizeof block) + 2 * frames;
  std::vector<std::uint8_t> raw(2 * static_cast<std::size_t>(frames));
  for (std::size_t i = 0; i < sampleData_.size(); ++i) {
    const float scaled = std::nearbyint(sampleData_[i] / kVsmpSampleUnit);
    const float limited = scaled < -32768.0f ? -32768.0f : (scaled > 32767.0f ? 32767.0f : scaled);
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(limited));
    raw[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
    raw[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  bool ok = kfwriteplain(typeName, 1, sizeof typeName, file) == sizeof typeName;
  ok = ok && kfwriteplain(&size, 4, 1, file) == 1;
  ok = ok && kfwriteplain(name, 1, sizeof name, file) == sizeof name;
  ok = ok && kfwrite(&block, 1, sizeof block, file) == sizeof block;  // knobs found by address
  ok = ok && kfwriteplain(raw.data(), 1, raw.size(), file) == raw.size();
  return ok;
}

ParamBlockView Vsmp::Params() {
  return {reinterpret_cast<std::byte*>(&block), kVsmpParamBytes, VsmpFloatFields()};
}

}  // namespace zek
