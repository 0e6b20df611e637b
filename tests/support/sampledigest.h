// A digest of rendered samples, for tests that hold a render to the samples it gave before a
// change: any bit of any sample that moves changes it.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace zek {

// 64-bit FNV-1a over the bits of each sample, low byte first.
inline std::uint64_t SampleDigest(const std::vector<float>& samples) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const float s : samples) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(s);
    for (int b = 0; b < 4; ++b) {
      hash = (hash ^ (bits & 0xffu)) * 1099511628211ull;
      bits >>= 8;
    }
  }
  return hash;
}

// Renders `frames` frames of an instrument in blocks that cycle through odd sizes, appending the
// left channel (0 for a silent block); `beforeBlock` may move the knobs of its parameter block
// before each block.
template <typename Instrument, typename Params>
void RenderOddBlocks(Instrument& instrument, int frames, std::vector<float>& out, void (*beforeBlock)(Params&)) {
  static constexpr int kSizes[] = {128, 128, 100, 1, 128, 37, 128, 5};
  int done = 0;
  for (int b = 0; done < frames; ++b) {
    if (beforeBlock != nullptr) beforeBlock(instrument.block);
    const int n = kSizes[b % 8] < frames - done ? kSizes[b % 8] : frames - done;
    const auto block = instrument.Render(n);
    for (int i = 0; i < n; ++i) out.push_back(block.frames > 0 ? block.left[i] : 0.0f);
    done += n;
  }
}

}  // namespace zek
