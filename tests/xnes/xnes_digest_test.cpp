// The samples of xnes renders that go through every path of a channel's course (held and
// released envelopes with their loops, duty envelopes taken at each cycle start, rests that stop
// a channel at its cycle's end, steps that open it again, the noise redraw, quantized levels,
// sweep, vibrato, mono chords and glide, channels switched off, corrupt knobs, blocks of odd
// sizes), held against digests of renders made before the channels' course was reorganised for
// speed: a change to any bit of any sample shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "base/notetable.h"
#include "base/random.h"
#include "instruments/xnes/xnes.h"
#include "support/sampledigest.h"

namespace zek {
namespace {

// Volume envelopes that fall and rise again, duty envelopes that sweep, so that the level and
// the duty taken at each cycle start differ from frame to frame.
void ShapeEnvelopes(XnesParams& p) {
  for (int e = 0; e < kXnesEnvelopes; ++e) {
    for (int i = 0; i < kXnesEnvPoints; ++i) {
      const float x = static_cast<float>(i) / static_cast<float>(kXnesEnvPoints - 1);
      p.envTables[e][i] = e < kXnesChannels ? 1.0f - 0.6f * x + 0.3f * x * x * static_cast<float>(e)
                                            : 0.2f + 0.7f * x * static_cast<float>(e - 3) * 0.5f;
    }
    p.envLoopStart[e] = 0.3f + 0.05f * static_cast<float>(e);
    p.envLoopEnd[e] = 0.6f + 0.05f * static_cast<float>(e);
  }
}

struct DigestCase {
  const char* name;
  std::function<void(XnesParams&)> knobs;
  bool mono;
  std::uint64_t digest;
  void (*beforeBlock)(XnesParams&) = nullptr;
};

TEST(XnesDigest, EveryPathOfTheChannelsCourseKeepsItsSamples) {
  BuildNoteTables();
  framesPer1600Ticks = 44;  // the start-up tempo, whatever the tests before left
  const DigestCase cases[] = {
      {"four channels with envelopes and sequences", [](XnesParams&) {}, false, 8459701775338454625ull},
      {"quantized", [](XnesParams& p) { p.quantize = 1; }, false, 131988868362548242ull},
      {"rests that stop channels at their cycle's end, no step loop",
       [](XnesParams& p) {
         p.sequences[1].steps[1] = kXnesRestStep;
         p.sequences[2].steps[0] = kXnesRestStep;
         p.sequences[2].steps[2] = kXnesRestStep;
         p.sequences[3].steps[1] = kXnesRestStep;
         p.stepLoop = 0;
         p.stepSpeed = 0.95f;
       },
       false, 11015845601471161067ull},
      {"sweep after a pitch delay, fast envelopes",
       [](XnesParams& p) {
         p.sweep = 0.8f;
         p.pitchDelay = 0.2f;
         p.envSpeed = 3.0f;
       },
       false, 6354380198675123785ull},
      {"deep vibrato, quantized",
       [](XnesParams& p) {
         p.vibDepth = 0.9f;
         p.vibRate = 0.8f;
         p.quantize = 1;
       },
       false, 2581978697194328796ull},
      {"mono chord and glide",
       [](XnesParams& p) {
         p.glide = 0.05f;
         p.vibDepth = 0.3f;
       },
       true, 4299832275030345697ull},
      {"slow release that runs out, one pulse off",
       [](XnesParams& p) {
         p.releaseSpeed = 0.4f;
         p.chanVolume[1] = 0.0f;
       },
       false, 1911569609085972115ull},
      {"corrupt knobs",
       [](XnesParams& p) {
         p.envSpeed = std::numeric_limits<float>::quiet_NaN();
         p.dutyBase[0] = 5.0f;
         p.dutyBase[1] = -3.0f;
         p.chanVolume[2] = -0.3f;
         p.envLoopStart[0] = 0.9f;
         p.envLoopEnd[0] = 0.2f;
         p.releaseSpeed = std::numeric_limits<float>::infinity();
       },
       false, 12575674987855713952ull},
      {"two channels at a time, the other two switched off and on again between blocks",
       [](XnesParams& p) {
         p.chanVolume[1] = 0.0f;
         p.chanVolume[3] = 0.0f;
       },
       false, 9336763805186387801ull,
       [](XnesParams& p) {
         const bool evenOn = p.chanVolume[0] != 0.0f;
         p.chanVolume[0] = evenOn ? 0.0f : 0.5f;
         p.chanVolume[2] = evenOn ? 0.0f : 0.4f;
         p.chanVolume[1] = evenOn ? 0.25f : 0.0f;
         p.chanVolume[3] = evenOn ? 0.2f : 0.0f;
       }},
      {"envelope speed moving every block",
       [](XnesParams& p) { p.quantize = 1; }, false, 17001466221609647383ull,
       [](XnesParams& p) { p.envSpeed = p.envSpeed == 1.0f ? 1.7f : 1.0f; }},
  };
  for (const DigestCase& c : cases) {
    srand(12345);  // the noise tables and seeds each voice draws at construction
    Xnes xnes;
    XnesParams& p = xnes.block;
    const float volumes[kXnesChannels] = {0.5f, 0.25f, 0.4f, 0.2f};
    for (int j = 0; j < kXnesChannels; ++j) p.chanVolume[j] = volumes[j];
    p.dutyBase[0] = 0.3f;
    p.dutyBase[1] = 0.6f;
    ShapeEnvelopes(p);
    const std::int32_t steps[kXnesChannels][3] = {{0, 12, 7}, {0, -12, 5}, {0, 0, -24}, {0, 3, 20}};
    for (int j = 0; j < kXnesChannels; ++j) {
      for (int s = 0; s < 3; ++s) p.sequences[j].steps[s] = steps[j][s];
      p.sequences[j].lastStep = 2;
    }
    p.stepSpeed = 0.9f;
    p.releaseSpeed = 1.5f;
    c.knobs(p);
    if (c.mono) p.monoMode = 1;
    xnes.ApplyVoiceMode();
    std::vector<float> out;
    // Notes from low to high; a slide; a release that runs out and stops the voices; notes
    // again on voices that have stopped.
    PlayDigestCourse(xnes, {24, 45, 57, 69, 96}, 6000, {40, 52}, 0.7f, out, c.beforeBlock);
    EXPECT_EQ(SampleDigest(out), c.digest) << c.name;
  }
}

// Channels that share a pitch period need not share a base period (a channel switched off
// keeps the periods it had): each one's next step transposes its own base.
TEST(XnesDigest, ChannelsOfOnePitchStepFromTheirOwnBasePeriods) {
  BuildNoteTables();
  framesPer1600Ticks = 44;
  srand(12345);
  Xnes xnes;
  XnesParams& p = xnes.block;
  for (int j = 0; j < kXnesChannels; ++j) {
    p.chanVolume[j] = 0.3f;
    p.sequences[j].steps[0] = 0;
    p.sequences[j].steps[1] = 7;
    p.sequences[j].lastStep = 1;
  }
  p.vibDepth = 0.3f;
  p.stepSpeed = 0.95f;
  xnes.NoteOn(52, 0.8f, -1, 0, -1);
  std::vector<float> out;
  void (*const noKnobs)(XnesParams&) = nullptr;
  RenderOddBlocks(xnes, 300, out, noKnobs);
  auto& voice = static_cast<XnesVoice&>(*xnes.voices[0]);
  for (int j = 1; j < kXnesChannels; ++j) voice.channels[j].basePeriod *= 1.0f + 0.1f * static_cast<float>(j);
  RenderOddBlocks(xnes, 3000, out, noKnobs);
  EXPECT_EQ(SampleDigest(out), 5715554334722784509ull);
}

}  // namespace
}  // namespace zek
