// The swave instrument: default sound and the song-file block.
#include "instruments/swave/swave.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/debuglog.h"
#include "songfile/knobfile.h"
#include "songfile/reserve.h"

namespace zek {

static_assert(std::endian::native == std::endian::little, "the parameter block is a byte image");

namespace {

constexpr int kVoices = 32;
constexpr std::int32_t kDefaultFrames = 5000;
constexpr float kSampleScale = 3.0518509e-05f;  // the float nearest 1/32767
constexpr int kChunkFrames = 512;                // samples pass through the file layer in chunks

void WriteInt32(unsigned char* bytes, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::int16_t ToSample16(float value) {
  if (!(value == value)) return 0;
  const float scaled = std::nearbyint(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
  return static_cast<std::int16_t>(scaled);
}

}  // namespace

Swave::Swave() {
  SetTypeName("swave");
  for (int k = 0; k < kSwaveSlots; ++k) {
    block.level[k] = 0.0f;
    block.speed[k] = 0.5f;
    block.frameCount[k] = 0;
    block.triggerMark[k] = 5;
    block.dataRef[k] = 0;
  }
  block.level[0] = 1.0f;
  block.frameCount[0] = kDefaultFrames;
  samples[0].resize(kDefaultFrames);
  for (std::int32_t i = 0; i < kDefaultFrames; ++i) {
    float value = std::sin(0.05f * static_cast<float>(i));
    if (i >= 3000) value = value * static_cast<float>(kDefaultFrames - i) * 0.0005f;
    samples[0][static_cast<std::size_t>(i)] = std::clamp(value, -1.0f, 1.0f);
  }
  voiceCount = kVoices;
  for (int v = 0; v < kVoices; ++v) voices[v] = new SwaveVoice(&block, samples);
}

ParamBlockView Swave::Params() {
  return {reinterpret_cast<std::byte*>(&block), static_cast<std::int32_t>(sizeof block), kSwaveFloatFields};
}

bool Swave::Load(std::FILE* file) {
  unsigned char sizeBytes[4];
  if (kfreadplain(sizeBytes, 4, 1, file) != 1) {
    kfrefuse("swave \"%s\": the file ends before the block size", name);
    return false;
  }
  // The stored block size is not used: the block's own counts say how much follows.

  char storedName[kTypeNameBytes];
  if (kfreadplain(storedName, sizeof storedName, 1, file) != 1) {
    kfrefuse("swave: the file ends inside the instrument name");
    return false;
  }
  std::memcpy(name, storedName, sizeof name);
  name[kTypeNameBytes - 1] = '\0';

  for (std::vector<float>& sample : samples) std::vector<float>().swap(sample);
  if (kfread(&block, sizeof block, 1, file) != 1) {
    kfrefuse("swave \"%s\": the file ends inside the parameter block", name);
    std::fill_n(block.frameCount, kSwaveSlots, 0);
    return false;
  }

  for (int k = 0; k < kSwaveSlots; ++k) {
    const std::int32_t count = block.frameCount[k];
    if (count <= 0) continue;
    const std::int64_t bytes = 2 * static_cast<std::int64_t>(count);
    const std::int64_t available = kfbytesleft(file);
    if (bytes > available) {
      kfrefuse("swave \"%s\": frameCount[%d] is %d frames (%lld bytes) but only %lld bytes follow",
               name, k, count, static_cast<long long>(bytes), static_cast<long long>(available));
      for (int s = k; s < kSwaveSlots; ++s) block.frameCount[s] = std::min(block.frameCount[s], 0);
      return false;
    }
    const std::int32_t kept = std::min(count, kSwaveMaxFrames);
    const std::int64_t keptBytes = static_cast<std::int64_t>(kept) * static_cast<std::int64_t>(sizeof(float));
    if (!kfreserve(keptBytes, "swave \"%s\": frameCount[%d] is %d frames (%lld bytes)", name, k, count,
                   static_cast<long long>(keptBytes))) {
      for (int s = k; s < kSwaveSlots; ++s) block.frameCount[s] = std::min(block.frameCount[s], 0);
      return false;
    }
    samples[k].resize(static_cast<std::size_t>(kept));
    unsigned char chunk[2 * kChunkFrames];
    for (std::int32_t done = 0; done < count;) {
      const std::int32_t part = std::min(kChunkFrames, count - done);
      if (kfreadplain(chunk, 2, static_cast<std::size_t>(part), file) != static_cast<std::size_t>(part)) {
        kfrefuse("swave \"%s\": the file ends inside the samples of slot %d", name, k);
        std::vector<float>().swap(samples[k]);
        for (int s = k; s < kSwaveSlots; ++s) block.frameCount[s] = std::min(block.frameCount[s], 0);
        return false;
      }
      for (std::int32_t i = 0; i < part && done + i < kept; ++i) {
        const auto value = static_cast<std::int16_t>(chunk[2 * i] | chunk[2 * i + 1] << 8);
        samples[k][static_cast<std::size_t>(done + i)] = static_cast<float>(value) * kSampleScale;
      }
      done += part;
    }
    if (kept < count) {
      debuglog("swave \"%s\": slot %d keeps the first %d of its %d frames", name, k, kept, count);
      block.frameCount[k] = kept;
    }
  }
  return true;
}

bool Swave::WriteBlock(std::FILE* file, int) {
  std::int64_t sampleFrames = 0;
  for (std::int32_t count : block.frameCount) sampleFrames += std::max(count, 0);
  const std::int64_t blockBytes = kTypeNameBytes + static_cast<std::int64_t>(sizeof block) + 2 * sampleFrames;
  if (blockBytes > INT32_MAX) return false;

  unsigned char sizeBytes[4];
  WriteInt32(sizeBytes, static_cast<std::int32_t>(blockBytes));
  bool ok = kfwriteplain(typeName, sizeof typeName, 1, file) == 1;
  ok = kfwriteplain(sizeBytes, 4, 1, file) == 1 && ok;
  ok = kfwriteplain(name, sizeof name, 1, file) == 1 && ok;
  ok = kfwrite(&block, sizeof block, 1, file) == 1 && ok;

  unsigned char chunk[2 * kChunkFrames];
  for (int k = 0; k < kSwaveSlots; ++k) {
    const std::int32_t count = block.frameCount[k];
    const std::vector<float>& sample = samples[k];
    for (std::int32_t done = 0; done < count;) {
      const std::int32_t part = std::min(kChunkFrames, count - done);
      for (std::int32_t i = 0; i < part; ++i) {
        const auto index = static_cast<std::size_t>(done + i);
        const std::int16_t value = index < sample.size() ? ToSample16(sample[index]) : std::int16_t{0};
        chunk[2 * i] = static_cast<unsigned char>(value & 0xff);
        chunk[2 * i + 1] = static_cast<unsigned char>((value >> 8) & 0xff);
      }
      ok = kfwriteplain(chunk, 2, static_cast<std::size_t>(part), file) == static_cast<std::size_t>(part) && ok;
      done += part;
    }
  }
  return ok;
}

}  // namespace zek
