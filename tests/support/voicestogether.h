// Checks that voices of one instrument which run part of their work two at a time still give
// each voice's own samples.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace zek::test {

// `together` and `alone` (one instrument per voice) set up alike; `play(instrument, v)` starts
// voice v's note. Every block of `block` frames, up to `frames`, `together` must give the sum, in
// voice order, of the voices alone, bit for bit, and render nothing exactly when none of them
// does. The notes start together, or with `oneNoteABlock` one at the start of each block.
template <typename Instrument, typename Play>
void ExpectVoicesTogetherGiveTheirSum(Instrument& together, std::vector<Instrument>& alone, Play&& play, int block,
                                      int frames, bool oneNoteABlock, const std::string& label) {
  const int voices = static_cast<int>(alone.size());
  const auto start = [&](int v) {
    play(together, v);
    play(alone[static_cast<std::size_t>(v)], v);
  };
  if (!oneNoteABlock) {
    for (int v = 0; v < voices; ++v) start(v);
  }
  int blocks = 0;
  for (int done = 0; done < frames; done += block, ++blocks) {
    if (oneNoteABlock && blocks < voices) start(blocks);
    const auto mixed = together.Render(block);
    std::vector<float> sum(static_cast<std::size_t>(block), 0.0f);
    bool any = false;
    for (Instrument& one : alone) {
      const auto rendered = one.Render(block);
      if (rendered.frames == 0) continue;
      any = true;
      for (int i = 0; i < block; ++i) sum[static_cast<std::size_t>(i)] += rendered.left[i];
    }
    ASSERT_EQ(mixed.frames != 0, any) << label << ", frame " << done;
    if (!any) continue;
    for (int i = 0; i < block; ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(mixed.left[i]), std::bit_cast<std::uint32_t>(sum[static_cast<std::size_t>(i)]))
          << label << ", frame " << done + i;
    }
  }
}

}  // namespace zek::test
