// Checks that an instrument's samples do not depend on the size of the blocks it renders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace zek::test {

// Renders `frames` frames of `object` (anything whose Render(n) gives an AudioBlock) in blocks of
// `block` frames, appending the left channel to `out` (0 for a block that rendered nothing).
template <typename Object>
void AppendBlocks(Object& object, int frames, int block, std::vector<float>& out) {
  for (int done = 0; done < frames; done += block) {
    const int n = std::min(block, frames - done);
    const auto rendered = object.Render(n);
    for (int i = 0; i < n; ++i) out.push_back(rendered.frames > 0 ? rendered.left[i] : 0.0f);
  }
}

// `render(block, outputOptions)` renders the same notes in blocks of `block` frames. Blocks of
// 37 and 128 frames must give the bits of single frames, with the output options off and on,
// and the render must not be all silence.
template <typename Render>
void ExpectBlockSizesKeepSamples(Render&& render) {
  for (const bool outputOptions : {false, true}) {
    const std::vector<float> single = render(1, outputOptions);
    ASSERT_NE(std::count(single.begin(), single.end(), 0.0f), static_cast<std::ptrdiff_t>(single.size()));
    for (const int block : {37, 128}) {
      const std::vector<float> out = render(block, outputOptions);
      ASSERT_EQ(out.size(), single.size());
      for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(single[i]))
            << "frame " << i << ", blocks of " << block << ", output options " << outputOptions;
      }
    }
  }
}

}  // namespace zek::test
