// Setting up objects from edited blocks, and the finite-output checks.
#include "types/hostilesound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/leio.h"

namespace zek::test {
namespace {

// Both checks below step in blocks of this many frames, so a report of block b, frame i lies
// b*128+i frames in.
constexpr int kBlockFrames = 128;
// The sample stored for a sampler: three sine cycles over 300 frames, 16-bit.
constexpr std::int32_t kSampleFrames = 300;

// Narrows the Poke's double to the field's stored width at `at`: four bytes for Int32 and Float,
// one byte for Byte.
void PutField(std::uint8_t* at, FieldType type, double value) {
  switch (type) {
    case FieldType::Int32: PutInt32(at, static_cast<std::int32_t>(value)); break;
    case FieldType::Float: PutFloat(at, static_cast<float>(value)); break;
    case FieldType::Byte: *at = static_cast<std::uint8_t>(value); break;
  }
}

// Appends the frames after the block's existing bytes and writes their count into the parameter
// field at countOffset. It then restamps the block's stored size from the grown length less four
// bytes.
void AppendSample(std::string& block, TypeKind kind, std::int32_t countOffset) {
  for (std::int32_t k = 0; k < kSampleFrames; ++k) {
    // k runs 0..299, so the phase sweeps three full cycles; k=25 gives π/2 and the peak 32767.
    const double phase = 2.0 * std::numbers::pi * 3.0 * k / kSampleFrames;
    const auto value = static_cast<std::int16_t>(std::lround(32767.0 * std::sin(phase)));
    // The low byte goes first, so -32767 (0x8001) is stored as 0x01, 0x80.
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
    block.append(reinterpret_cast<const char*>(bytes), 2);
  }
  PokeBlock(block, kind, {countOffset, FieldType::Int32, double(kSampleFrames)});
  block = WithStoredSize(block, static_cast<std::int32_t>(block.size() - 4));
}

std::string Where(int block, int frame, const char* channel) {
  return "block " + std::to_string(block) + ", frame " + std::to_string(frame) + ", " + channel;
}

}  // namespace

// ParamAt maps a parameter-block offset to its byte index in a stored block of this kind. Four
// bytes of room are required even for a Byte poke. In a void helper, a failed ASSERT only returns
// from here, so the caller runs on with the test marked failed.
void PokeBlock(std::string& block, TypeKind kind, const Poke& poke) {
  const std::size_t at = ParamAt(kind, poke.offset);
  ASSERT_LE(at + 4, block.size());
  PutField(reinterpret_cast<std::uint8_t*>(block.data()) + at, poke.type, poke.value);
}

// A field is rows*cols contiguous floats, so a 2x3 field at 40 is written at 40, 44, …, 60. Each
// write goes through PokeBlock's bound check.
void SetField(std::string& block, TypeKind kind, const FloatField& field, float value) {
  for (std::int32_t k = 0; k < field.rows * field.cols; ++k) {
    PokeBlock(block, kind, {field.offset + 4 * k, FieldType::Float, double(value)});
  }
}

// Writes straight into the live parameter block, at offsets taken from Params().data, with no
// bound check.
void SetField(TypeObject& object, const FloatField& field, float value) {
  auto* floats = reinterpret_cast<std::uint8_t*>(object.Params().data + field.offset);
  for (std::int32_t k = 0; k < field.rows * field.cols; ++k) PutFloat(floats + 4 * k, value);
}

// A negative sampleCountOffset means the row takes no sample, and the block is returned after the
// base pokes alone.
std::string SoundBlock(const RegisteredType& type, const SoundFacts& facts) {
  TypeObject fresh(type);
  std::string block = WrittenBlock(fresh, 4);
  for (const Poke& poke : facts.base) PokeBlock(block, type.kind, poke);
  if (facts.sampleCountOffset >= 0) AppendSample(block, type.kind, facts.sampleCountOffset);
  return block;
}

// Each call consumes the sequence's next block, so callers call it once per stored block, in the
// order the blocks were built. EXPECT rather than ASSERT lets it return null, which callers then
// assert on.
std::unique_ptr<TypeObject> NextLoaded(BlockSequence& blocks, const RegisteredType& type) {
  auto object = std::make_unique<TypeObject>(type);
  const bool accepted = blocks.LoadNext(*object, 4);
  EXPECT_TRUE(accepted);
  if (!accepted) return nullptr;
  if (Effect* effect = object->effect()) {
    EXPECT_TRUE(effect->PrepareForAutomation());
  }
  return object;
}

std::string RenderNonFinite(Instrument& instrument, int blocks) {
  for (int b = 0; b < blocks; ++b) {
    const AudioBlock out = instrument.Render(kBlockFrames);
    for (int i = 0; i < out.frames; ++i) {
      if (!std::isfinite(out.left[i])) return Where(b, i, "left");
      if (!std::isfinite(out.right[i])) return Where(b, i, "right");
    }
  }
  return "";
}

// Makes 2*blocks calls. The first half feed a 0.6 sine and a 0.4 cosine at different rates, with n
// continuing across blocks. The rest pass a value-initialised AudioBlock. After each Process, the
// loop checks block.frames as it then stands.
std::string ProcessNonFinite(Effect& effect, int blocks) {
  std::vector<float> left(kBlockFrames);
  std::vector<float> right(kBlockFrames);
  for (int b = 0; b < 2 * blocks; ++b) {
    AudioBlock block{};
    if (b < blocks) {
      for (int i = 0; i < kBlockFrames; ++i) {
        const auto n = static_cast<float>(b * kBlockFrames + i);
        left[static_cast<std::size_t>(i)] = 0.6f * std::sin(0.05f * n);
        right[static_cast<std::size_t>(i)] = 0.4f * std::cos(0.11f * n);
      }
      block = {left.data(), right.data(), false, kBlockFrames, false};
    }
    effect.Process(block);
    for (int i = 0; i < block.frames; ++i) {
      if (!std::isfinite(block.left[i])) return Where(b, i, "left");
      if (!std::isfinite(block.right[i])) return Where(b, i, "right");
    }
  }
  return "";
}

}  // namespace zek::test
