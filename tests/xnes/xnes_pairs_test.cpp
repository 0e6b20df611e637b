// An xnes instrument runs the pitch passes of its voices two at a time: every voice must still
// give the samples it gives when it renders alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/notetable.h"
#include "base/random.h"
#include "instruments/xnes/xnes.h"
#include "support/voicestogether.h"

namespace zek {
namespace {

// Reference: each voice alone in an instrument of its own, the blocks summed in voice order;
// blocks longer than the mixer's take several chunks, of which only the first pairs.
TEST(XnesVoices, PitchPassesOfVoicesTogetherKeepEachVoicesSamples) {
  BuildNoteTables();
  framesPer1600Ticks = 44;
  struct Case {
    const char* name;
    std::function<void(XnesParams&)> knobs;
  };
  const Case cases[] = {
      {"vibrato", [](XnesParams&) {}},
      {"sweep after a pitch delay", [](XnesParams& p) {
         p.sweep = 0.7f;
         p.pitchDelay = 0.05f;
       }},
      {"drift without vibrato", [](XnesParams& p) {
         p.vibDepth = 0.0f;
         p.sweep = 0.3f;
       }},
  };
  const int notes[] = {45, 52, 60, 64, 38};
  const auto setUp = [](Xnes& xnes, const Case& c) {
    // The noise channel draws from tables each voice fills at its construction, which differ
    // between instruments: it stays off, so that instruments of one voice can stand for the voices.
    XnesParams& p = xnes.block;
    const float volumes[kXnesChannels] = {0.5f, 0.25f, 0.4f, 0.0f};
    const std::int32_t steps[kXnesChannels][3] = {{0, 12, 7}, {0, 0, 0}, {0, 0, -24}, {0, 0, 0}};
    for (int j = 0; j < kXnesChannels; ++j) {
      p.chanVolume[j] = volumes[j];
      for (int s = 0; s < 3; ++s) p.sequences[j].steps[s] = steps[j][s];
      p.sequences[j].lastStep = 2;
    }
    p.vibDepth = 0.6f;
    p.stepSpeed = 0.9f;
    c.knobs(p);
  };
  for (const Case& c : cases) {
    for (const int voices : {2, 3, 5}) {
      for (const int block : {128, 300, 77}) {
        for (const bool oneNoteABlock : {false, true}) {
          Xnes together;
          setUp(together, c);
          std::vector<Xnes> alone(static_cast<std::size_t>(voices));
          for (Xnes& x : alone) setUp(x, c);
          const auto play = [&](Xnes& x, int v) { x.NoteOn(notes[v], 0.8f, -1, 0, -1); };
          ASSERT_NO_FATAL_FAILURE(test::ExpectVoicesTogetherGiveTheirSum(
              together, alone, play, block, 40 * 128, oneNoteABlock,
              std::string(c.name) + ", " + std::to_string(voices) + " voices, blocks of " + std::to_string(block) +
                  (oneNoteABlock ? ", one note a block" : "")));
        }
      }
    }
  }
}

}  // namespace
}  // namespace zek
