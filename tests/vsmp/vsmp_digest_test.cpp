// The samples of vsmp renders that go through every path of the voice's render (each output
// option, each loop end, releases and the tail, rests, glides, slides, drift, vibrato, chords,
// silent levels, blocks of odd sizes, the crush's step test at its bounds, non-finite sample
// values), held against digests of the renders made before the
// render was reorganised for speed: a change to any bit of any sample shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "base/floatmath.h"
#include "base/notetable.h"
#include "instruments/common/semitones.h"
#include "instruments/vsmp/vsmp.h"
#include "support/sampledigest.h"

namespace zek {
namespace {

// 3000 frames of two detuned sines, with zero crossings at no regular spacing. The program's own
// float sine, which gives the same floats on every C library, so that the digests hold on
// Windows too.
std::vector<float> TwoSines() {
  std::vector<float> tone(3000);
  for (std::size_t k = 0; k < tone.size(); ++k) {
    const float x = static_cast<float>(k);
    tone[k] = 0.6f * FloatSin(0.071f * x) + 0.3f * FloatSin(0.193f * x + 1.0f);
  }
  return tone;
}

// 3000 frames of exact sixteenths from -1 to 1, where the crush's step test meets its bounds.
std::vector<float> Sixteenths() {
  std::vector<float> tone(3000);
  for (std::size_t k = 0; k < tone.size(); ++k) tone[k] = static_cast<float>(static_cast<int>(k * 7 % 33) - 16) / 16.0f;
  return tone;
}

// TwoSines with NaN, infinite and huge frames scattered through it, as a corrupt file may hold.
std::vector<float> NonFinite() {
  std::vector<float> tone = TwoSines();
  for (std::size_t k = 0; k < tone.size(); ++k) {
    if (k % 97 == 5) tone[k] = std::numeric_limits<float>::quiet_NaN();
    if (k % 131 == 7) tone[k] = std::numeric_limits<float>::infinity();
    if (k % 157 == 9) tone[k] = -std::numeric_limits<float>::infinity();
    if (k % 173 == 11) tone[k] = 1.0e30f;
  }
  return tone;
}

struct DigestCase {
  const char* name;
  std::function<void(VsmpParams&)> knobs;
  bool mono;
  std::uint64_t digest;
  std::vector<float> (*sample)() = TwoSines;
  void (*beforeBlock)(VsmpParams&) = nullptr;  // of the render before the reorganisation
};

TEST(VsmpDigest, EveryPathOfTheRenderKeepsItsSamples) {
  BuildNoteTables();
  framesPer1600Ticks = 44;  // the start-up tempo, whatever the tests before left
  const DigestCase cases[] = {
      {"repeating loop, steps and vibrato", [](VsmpParams&) {}, false, 2128481469513797195ull},
      {"crush", [](VsmpParams& p) { p.crush = 1; }, false, 15415386941465926213ull},
      {"smooth", [](VsmpParams& p) { p.smooth = 1; }, false, 7581514331583872926ull},
      {"crush and smooth",
       [](VsmpParams& p) {
         p.crush = 1;
         p.smooth = 1;
       },
       false, 3161569111517476136ull},
      {"one-shot sample with a fast release",
       [](VsmpParams& p) {
         p.sampleLoop = 0;
         p.sampleLoopEnd = 0.7f;
         p.releaseSpeed = 3.0f;
         p.crush = 1;
       },
       false, 6204839155846315791ull},
      {"loop that plays on, mono glide",
       [](VsmpParams& p) {
         p.sampleLoopStart = 0.5f;
         p.sampleLoopEnd = 0.5f;
         p.glide = 0.03f;
         p.smooth = 1;
       },
       true, 11321066142694636414ull},
      {"rests, pitch delay, drift",
       [](VsmpParams& p) {
         p.steps[1] = kRestStep;
         p.steps[3] = kRestStep;
         p.lastStep = 4;
         p.stepSpeed = 0.95f;
         p.pitchDelay = 0.1f;
         p.drift = 0.7f;
         p.crush = 1;
         p.smooth = 1;
       },
       false, 15878807232868871710ull},
      {"first step a rest, envelope loop, no step loop",
       [](VsmpParams& p) {
         p.steps[0] = kRestStep;
         p.stepLoop = 0;
         p.envSpeed = 2.0f;
         p.envLoopStart[0] = 0.2f;
         p.envLoopEnd[0] = 0.4f;
       },
       false, 8983086568713386549ull},
      {"silent level", [](VsmpParams& p) { p.level = -0.5f; }, false, 15930635710634961701ull},
      {"mono chord with vibrato and crush",
       [](VsmpParams& p) {
         p.crush = 1;
         p.vibDepth = 0.9f;
         p.vibRate = 0.8f;
       },
       true, 1113310932117366832ull},
      {"crush on exact sixteenths",
       [](VsmpParams& p) {
         p.crush = 1;
         p.level = 1.0f;
       },
       false, 16375173682376586583ull, Sixteenths},
      {"non-finite sample values, crush and smooth",
       [](VsmpParams& p) {
         p.crush = 1;
         p.smooth = 1;
       },
       false, 8653658725707181923ull, NonFinite},
      {"non-finite sample values", [](VsmpParams&) {}, false, 2045769515638884183ull, NonFinite},
      {"vibrato rate moving by a hair every block",
       [](VsmpParams& p) {
         p.vibDepth = 3.0f;  // deep enough that a phase a hair off moves a period
         p.vibRate = 0.35f;
       },
       false, 13315952959058482584ull, TwoSines,
       // Rates 1e-7 radians per frame apart: a phase reached under one is often the phase
       // reached under the other, and the two runs of phases part later.
       [](VsmpParams& p) { p.vibRate = p.vibRate == 0.35f ? 0.35003f : 0.35f; }},
  };
  for (const DigestCase& c : cases) {
    const std::vector<float> tone = c.sample();
    Vsmp vsmp;
    vsmp.SetSample(tone.data(), static_cast<std::int32_t>(tone.size()));
    VsmpParams& p = vsmp.block;
    p.rootNote = 48;
    p.sampleLoop = 1;
    p.sampleLoopStart = 0.2f;
    p.sampleLoopEnd = 0.95f;
    p.steps[1] = 12;
    p.steps[2] = -5;
    p.lastStep = 2;
    p.stepSpeed = 0.9f;
    p.vibDepth = 0.5f;
    p.releaseSpeed = 1.5f;
    p.level = 0.7f;
    c.knobs(p);
    if (c.mono) {
      p.monoMode = 1;
      vsmp.voiceCount = 1;
    }
    std::vector<float> out;
    // Notes below, at and far above the root; a slide; a release that runs out and the tail that
    // stops the voices; notes again on voices that have stopped.
    PlayDigestCourse(vsmp, {36, 48, 55, 67, 84}, 4000, {43, 79}, 0.6f, out, c.beforeBlock);
    EXPECT_EQ(SampleDigest(out), c.digest) << c.name;
  }
}

}  // namespace
}  // namespace zek
