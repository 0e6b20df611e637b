// An xnes instrument runs the pitch passes of its voices two at a time: every voice must still
// give the samples it gives when it renders alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "base/notetable.h"
#include "base/random.h"
#include "instruments/xnes/xnes.h"

namespace zek {
namespace {

// Notes and when they start (frames into the render).
struct Start {
  int note;
  int frame;
};

// Blocks of these sizes in turn: longer ones than the mixer's take several chunks.
constexpr int kBlockSizes[] = {128, 300, 77, 128, 1, 257, 128};

void SetUpBlock(XnesParams& p, const std::function<void(XnesParams&)>& knobs) {
  // The noise channel draws from tables each voice fills at its construction, which differ
  // between instruments: it stays off so that instruments of one voice can stand for the voices.
  const float volumes[kXnesChannels] = {0.5f, 0.25f, 0.4f, 0.0f};
  const std::int32_t steps[kXnesChannels][3] = {{0, 12, 7}, {0, 0, 0}, {0, 0, -24}, {0, 0, 0}};
  for (int j = 0; j < kXnesChannels; ++j) {
    p.chanVolume[j] = volumes[j];
    for (int s = 0; s < 3; ++s) p.sequences[j].steps[s] = steps[j][s];
    p.sequences[j].lastStep = 2;
  }
  p.vibDepth = 0.6f;
  p.stepSpeed = 0.9f;
  knobs(p);
}

// Renders `frames` frames of the notes in `starts` (in order of their frames) on one
// instrument, adding the left channel to `out`.
void RenderNotes(const std::vector<Start>& starts, const std::function<void(XnesParams&)>& knobs, int frames,
                 std::vector<float>& out) {
  auto xnes = std::make_unique<Xnes>();
  SetUpBlock(xnes->block, knobs);
  std::size_t next = 0;
  int done = 0;
  for (int b = 0; done < frames; ++b) {
    while (next < starts.size() && starts[next].frame <= done) xnes->NoteOn(starts[next++].note, 0.8f, -1, 0, -1);
    const int n = std::min(kBlockSizes[b % std::size(kBlockSizes)], frames - done);
    const AudioBlock block = xnes->Render(n);
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(done + i)] += block.frames > 0 ? block.left[i] : 0.0f;
    done += n;
  }
}

TEST(XnesPairs, VoicesWhosePitchPassesRunInPairsGiveTheirOwnSamples) {
  BuildNoteTables();
  framesPer1600Ticks = 44;
  struct Case {
    const char* name;
    std::function<void(XnesParams&)> knobs;
  };
  const Case cases[] = {
      {"vibrato", [](XnesParams&) {}},
      {"sweep after a pitch delay that the voices pass at different frames",
       [](XnesParams& p) {
         p.sweep = 0.7f;
         p.pitchDelay = 0.05f;
       }},
      {"drift without vibrato", [](XnesParams& p) {
         p.vibDepth = 0.0f;
         p.sweep = 0.3f;
       }},
  };
  // Three voices: a pair and one alone, starting at frames that put their steps apart.
  const std::vector<Start> starts = {{45, 0}, {52, 0}, {60, 700}, {64, 1000}};
  constexpr int kFrames = 6000;
  for (const Case& c : cases) {
    std::vector<float> together(kFrames, 0.0f);
    RenderNotes(starts, c.knobs, kFrames, together);
    // Each voice alone, added in voice order as the instrument adds them to its silent buffer.
    std::vector<float> alone(kFrames, 0.0f);
    for (const Start& start : starts) RenderNotes({start}, c.knobs, kFrames, alone);
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(together[static_cast<std::size_t>(i)]),
                std::bit_cast<std::uint32_t>(alone[static_cast<std::size_t>(i)]))
          << c.name << ", frame " << i;
    }
  }
}

}  // namespace
}  // namespace zek
