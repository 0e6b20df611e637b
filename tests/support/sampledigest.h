// A digest of rendered samples, for tests that hold a render to the samples it gave before a
// change: any bit of any sample that moves changes it.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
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

// The course the voice types' digest tests play, appending what it renders to `out`: the
// `opening` notes at velocity 0.8, rendered for 6000 frames; a note of 400 ticks that slides to 72
// over 300, for 3000; a release of every held note, for `releaseFrames` (long enough for it to run
// out and stop the voices); then the `closing` notes at `closingVelocity` on voices that have
// stopped, for 3000.
template <typename Instrument, typename Params>
void PlayDigestCourse(Instrument& instrument, std::initializer_list<int> opening, int releaseFrames,
                      std::initializer_list<int> closing, float closingVelocity, std::vector<float>& out,
                      void (*beforeBlock)(Params&)) {
  for (const int note : opening) instrument.NoteOn(note, 0.8f, -1, 0, -1);
  RenderOddBlocks(instrument, 6000, out, beforeBlock);
  instrument.NoteOn(60, 0.9f, 400, 72, 300);
  RenderOddBlocks(instrument, 3000, out, beforeBlock);
  instrument.ReleaseAll(false);
  RenderOddBlocks(instrument, releaseFrames, out, beforeBlock);
  for (const int note : closing) instrument.NoteOn(note, closingVelocity, -1, 0, -1);
  RenderOddBlocks(instrument, 3000, out, beforeBlock);
}

}  // namespace zek
