// The samples of protobass renders that go through every path of the voice's render (slides of
// every length and the jump, releases and restarts landing in every state, the attack, notes that
// start after silence, cutoff and resonance moving every block across the three shape blends and
// past the ring's underflow, long notes whose envelope ends and whose cutoff settles, hostile
// knobs and velocities, blocks of odd sizes), held against digests of the renders made before the
// render was reorganised for speed: a change to any bit of any sample shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/notetable.h"
#include "instruments/protobass/protobass.h"
#include "instruments/protobass/protobassvoice.h"
#include "support/sampledigest.h"

namespace zek {
namespace {

// Before each block: `block` counts from 0, `frame` is the block's first frame.
using BeforeBlock = void (*)(ProtobassVoice& voice, ProtobassParams& knobs, int block, int frame);

// Renders `frames` frames of the instrument's first voice alone, in blocks that cycle through
// sizes around the stretch of 64 frames, appending what the voice adds (0 while silent).
std::vector<float> RenderVoice(BeforeBlock beforeBlock, int frames) {
  static constexpr int kSizes[] = {128, 128, 100, 1, 128, 37, 64, 63, 65, 5, 128, 2};
  Protobass instrument;
  ProtobassVoice& voice = *static_cast<ProtobassVoice*>(instrument.voices[0]);
  std::vector<float> out;
  std::vector<float> left(128);
  std::vector<float> right(128);
  int done = 0;
  for (int b = 0; done < frames; ++b) {
    beforeBlock(voice, instrument.params, b, done);
    const int n = std::min(kSizes[b % 12], frames - done);
    std::fill(left.begin(), left.end(), 0.0f);
    AudioBlock buffers{left.data(), right.data(), false, n, false};
    voice.Render(buffers, n);
    out.insert(out.end(), left.begin(), left.begin() + n);
    done += n;
  }
  return out;
}

// A bass line with restarts, releases whose tails end inside blocks, a note
// after each silence, and slides of one frame, a few, a few hundred and none (a jump), up and
// down; the knobs stay put.
void BassLine(ProtobassVoice& voice, ProtobassParams& knobs, int block, int frame) {
  if (block == 0) {
    knobs.cutoff = 0.45f;
    knobs.resonance = 0.7f;
    knobs.envMod = 0.8f;
    knobs.envDecay = 0.35f;
    knobs.envCurve = 0.5f;
  }
  static constexpr int kNotes[] = {28, 40, 35, 47, 31, 52, 24, 36};
  const int step = block % 120;  // silent from about step 100 on
  const int note = kNotes[(block / 120) % 8];
  if (step == 0) voice.NoteOn(note, 0.9f);
  if (step == 14) voice.NoteOn(note + 7, 0.6f);  // restarts over the old sound
  if (step == 20) voice.SlideTo(note + 12, 1);
  if (step == 24) voice.SlideTo(note - 5, 300);
  if (step == 31) voice.SlideTo(note + 3, 0);
  if (step == 33) voice.SlideTo(note + 19, 7);
  if (step == 36) voice.Release();
  if (step == 38) voice.NoteOn(note + 2, 0.7f);  // during the release: a restart
  if (step == 40) voice.SlideTo(note, 2000);     // still sliding when released
  if (step == 44) voice.Release();  // during the restart fade: the new note ends it
  if (step == 60) voice.Release();
  if (frame % 7 == 3 && step > 100) voice.SlideTo(note + 1, 50);  // after the end: ignored
}

// Held and restarted notes under knobs that move every block: the cutoff sweeps the three shape
// blends and beyond the ring's open range, the resonance down to where the ring's decay
// underflows, the envelope's speed and curve change mid-note.
void MovingKnobs(ProtobassVoice& voice, ProtobassParams& knobs, int block, int /*frame*/) {
  const float t = static_cast<float>(block % 97) / 96.0f;
  knobs.cutoff = 1.3f * t;
  knobs.resonance = static_cast<float>((block * 7) % 23) / 22.0f;
  knobs.envMod = 1.0f - t;
  knobs.envDecay = static_cast<float>(block % 13) / 12.0f;
  knobs.envCurve = static_cast<float>(block % 5) / 4.0f;
  if (block % 45 == 0) voice.NoteOn(30 + (block / 45) % 40, 1.0f);
  if (block % 45 == 30) voice.NoteOn(45 + (block / 45) % 30, 0.5f);
  if (block % 90 == 20) voice.SlideTo(60, 400);
}

// Long notes under still knobs, where the cutoff envelope ends and the cutoff base settles, each
// ended by a slide, a knob moving, a restart or a release; the last cutoff puts the cutoff value
// in the third shape blend, where the ring's cube turns negative.
void HeldNotes(ProtobassVoice& voice, ProtobassParams& knobs, int block, int /*frame*/) {
  static constexpr float kCutoffs[] = {0.4f, 0.65f, 0.2f, 1.1f};
  const int step = block % 1200;
  const int round = (block / 1200) % 4;
  if (step == 0) {
    knobs.cutoff = kCutoffs[round];
    knobs.resonance = 0.3f + 0.2f * static_cast<float>(round);
    knobs.envMod = 0.5f;
    knobs.envDecay = 0.6f;
    knobs.envCurve = 0.3f;
    voice.NoteOn(33 + 5 * round, 0.8f);
  }
  if (step == 400) voice.SlideTo(40 + 5 * round, 900);
  if (step == 600) knobs.cutoff += 0.05f;
  if (step == 800) voice.NoteOn(28 + 5 * round, 0.6f);
  if (step == 1100) voice.Release();
}

// Knobs and velocities far outside 0..1, NaN among them, and the lowest and highest notes.
void HostileKnobs(ProtobassVoice& voice, ProtobassParams& knobs, int block, int /*frame*/) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  static constexpr float kValues[] = {16.0f, -3.0f, 0.0f, 1.0f, 40.0f, -16.0f, 0.25f, 2.5f};
  const auto pick = [&](int salt) { return (block + salt) % 11 == 0 ? kNan : kValues[(block * 3 + salt) % 8]; };
  knobs.cutoff = pick(1);
  knobs.resonance = pick(2);
  knobs.envMod = pick(3);
  knobs.envDecay = pick(4);
  knobs.envCurve = pick(5);
  if (block % 30 == 0) voice.NoteOn((block / 30) % 2 == 0 ? 0 : 127, (block / 30) % 3 == 0 ? kNan : 7.0f);
  if (block % 30 == 12) voice.SlideTo(127, 200);
  if (block % 30 == 18) voice.SlideTo(0, 3);
  if (block % 30 == 25) voice.Release();
}

TEST(ProtobassDigest, RendersKeepEverySampleTheyHadBeforeTheRenderWasReorganised) {
  BuildNoteTables();
  struct Case {
    const char* name;
    BeforeBlock beforeBlock;
    int frames;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {"bass line", BassLine, 300000, 0x656dd733d425dea4ull},
      {"moving knobs", MovingKnobs, 200000, 0xff66eacc0b62be71ull},
      {"hostile knobs", HostileKnobs, 100000, 0xee7e285b1b5dcf15ull},
      {"held notes", HeldNotes, 340000, 0x6c01bf43bb6a4f8eull},
  };
  for (const Case& c : cases) {
    const std::vector<float> samples = RenderVoice(c.beforeBlock, c.frames);
    const bool sounded = std::any_of(samples.begin(), samples.end(), [](float s) { return s != 0.0f; });
    EXPECT_TRUE(sounded) << c.name;
    EXPECT_EQ(SampleDigest(samples), c.digest) << c.name << std::hex << " 0x" << SampleDigest(samples);
  }
}

}  // namespace
}  // namespace zek
