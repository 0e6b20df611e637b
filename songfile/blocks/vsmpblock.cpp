// The vsmp block and its sample through the song reader and the knob writer.
#include "songfile/blocks/vsmpblock.h"

#include <cinttypes>
#include <cmath>
#include <utility>
#include <vector>

#include "instruments/vsmp/vsmp.h"
#include "songfile/blocks/sample16.h"
#include "songfile/knobwriter.h"
#include "songfile/reserve.h"
#include "songfile/songreader.h"

namespace zek {
namespace {

// Because the units are equal, the floats that ReadSamples16 decodes go into vsmp without
// rescaling, and the writer's division by kSample16Unit returns them to whole steps.
static_assert(kVsmpSampleUnit == kSample16Unit, "vsmp keeps its sample in the steps the file stores");

constexpr BlockShape kVsmpShape = {.sizeChecked = false, .paramBytes = kVsmpParamBytes};
constexpr std::int32_t kPieceFrames = 4096;  // sample frames per read

// Reads the sample the block announces; an empty one for a count of 0 or less.
bool ReadSample(SongReader& reader, const char* name, std::int32_t frames, std::vector<float>& sample) {
  // A count of zero or less succeeds with the sample left empty, and no bytes are read.
  if (frames <= 0) return true;
  // The byte count is taken in 64 bits and checked against what the file still holds before any
  // memory is reserved.
  const std::int64_t bytes = 2 * static_cast<std::int64_t>(frames);
  const std::int64_t left = reader.BytesLeft();
  if (bytes > left) {
    reader.Refuse("vsmp \"%s\" sampleCount %" PRId32 ": the sample needs %" PRId64 " bytes but the file has %" PRId64
                  " left", name, frames, bytes, left);
    return false;
  }
  const std::int64_t sampleBytes = static_cast<std::int64_t>(frames) * static_cast<std::int64_t>(sizeof(float));
  if (!kfreserve(reader, sampleBytes, "vsmp \"%s\" sampleCount %" PRId32 " (%" PRId64 " bytes)", name, frames,
                 sampleBytes)) {
    return false;
  }
  sample.resize(static_cast<std::size_t>(frames));
  // The count is passed as both the total and the kept frames, so unlike swave nothing is dropped.
  return ReadSamples16(reader, sample.data(), frames, frames, kPieceFrames);
}

}  // namespace

bool LoadVsmpBlock(Vsmp& vsmp, SongReader& reader, const StoredBlock& stored) {
  BlockFrame frame(reader, vsmp, vsmp.block);
  if (!frame.Read(kVsmpShape, stored)) return false;
  std::vector<float> sample;
  // The sample goes into a local vector and is handed to vsmp only after the whole read succeeds.
  if (!ReadSample(reader, frame.name(), vsmp.block.sampleCount, sample)) return false;
  vsmp.TakeSample(std::move(sample));
  // The voice count is derived from the block just read: 1 in mono mode, otherwise kVsmpVoices.
  vsmp.voiceCount = vsmp.block.monoMode != 0 ? 1 : kVsmpVoices;
  frame.Commit();
  return true;
}

bool WriteVsmpBlock(Vsmp& vsmp, KnobWriter& writer, int) {
  const std::vector<float>& sample = vsmp.Sample();
  const auto frames = static_cast<std::int32_t>(sample.size());
  // The stored count follows the vector whenever either of them is positive. A block with count -1
  // and no sample keeps -1, while count 500 with an empty sample becomes 0.
  if (frames > 0 || vsmp.block.sampleCount > 0) vsmp.block.sampleCount = frames;
  // The size is the name plus the parameter block plus two bytes per frame.
  const std::int32_t size = static_cast<std::int32_t>(kTypeNameBytes + sizeof vsmp.block) + 2 * frames;
  std::vector<std::uint8_t> raw(2 * static_cast<std::size_t>(frames));
  for (std::size_t i = 0; i < sample.size(); ++i) {
    // Dividing by the unit turns 1.0 into about 32767.0, which rounds to 32767. The result is then
    // limited to the int16 range.
    const float scaled = std::nearbyint(sample[i] / kSample16Unit);
    const float limited = scaled < -32768.0f ? -32768.0f : (scaled > 32767.0f ? 32767.0f : scaled);
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(limited));
    raw[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
    raw[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  // The whole sample is converted into raw bytes before the frame header goes out, so the size and
  // the bytes are written back to back.
  WriteBlockFrame(writer, vsmp.typeName, size, vsmp.name, &vsmp.block, kVsmpParamBytes);
  writer.WritePlain(raw.data(), raw.size());
  return !writer.Refused();
}

}  // namespace zek
