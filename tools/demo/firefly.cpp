// "Firefly": a chip-tune for xnes and chip. xnes plays the drums (triangle kick with a falling
// pitch sequence, noise snare, hats and cymbal), the bass (triangle under a thin pulse) and the
// lead (two pulses an octave apart, glide and vibrato); chip plays an arpeggio that walks its
// chords and, in the bridge, a crushed lead. It ends with the lead's pitch diving away.
#include <cmath>

#include "tools/demo/demokit.h"
#include "tools/demo/demosamples.h"
#include "tools/demo/songs.h"
#include "tools/demo/xnesdrums.h"

namespace zek::demo {
namespace {

// Gearstack slots: the drums in 0..3, then bass, lead, arpeggio and the bridge lead.
constexpr XnesDrumKit kDrums{};
constexpr int kBassSlot = 4;
constexpr int kLeadSlot = 5;
constexpr int kArpSlot = 6;
constexpr int kSparkSlot = 7;

// 141 BPM: a sixteenth is 4681 frames, so a 32nd-note arpeggio step is about 2340 frames.
constexpr float kTempo = 0.6f;
constexpr float kArpStepSpeed = 0.6564f;  // round((0.9 - 0.65 x 0.6564)^3 x 22050) = 2338 frames

// Every envelope of the instrument holds its loop between `loopStart` and `loopEnd`.
void SetLoops(XnesParams& block, float loopStart, float loopEnd) {
  for (int i = 0; i < kXnesEnvelopes; ++i) {
    block.envLoopStart[i] = loopStart;
    block.envLoopEnd[i] = loopEnd;
  }
}

// Rounds to steps of 1/8, the coarse levels of an old sound chip's wave memory.
float Coarse(double value) { return static_cast<float>(std::round(value * 8.0) / 8.0); }

// The arpeggio's wave: a cycle of 170 entries (the window at width 0) rises as a ramp and then
// plays a quarter-duty pulse; as the width grows toward 0.5 only the pulse remains.
void DrawArpWave(ChipParams& block) {
  for (int i = 0; i < 256; ++i) {
    float value = 0.0f;
    if (i >= 86 && i <= 170) value = Coarse(-1.0 + 2.0 * (i - 86) / 84.0);
    if (i > 170) value = i <= 191 ? 1.0f : -1.0f;
    block.waveTable[i] = value;
  }
}

// The crushed lead's wave: a coarse sine with a little of its octave.
void DrawLeadWave(ChipParams& block) {
  constexpr double kTwoPi = 6.283185307179586;
  for (int i = 0; i < 256; ++i) {
    const double t = (i - 86) / 170.0;
    block.waveTable[i] = i < 86 ? 0.0f : Coarse(0.8 * std::sin(kTwoPi * t) + 0.25 * std::sin(2.0 * kTwoPi * t));
  }
}

}  // namespace

bool Firefly(const std::string& path, std::string* error) {
  SongBuilder song;
  AddXnesDrums(song, kDrums);

  // Lead: two pulses an octave apart. Each note swells, settles into its held loop (entries
  // 68..77) and fades from there on release; its duty opens from thin to the base duty.
  Xnes& lead = song.AddXnes(kLeadSlot, "lead");
  XnesParams& leadBlock = lead.block;
  leadBlock.chanVolume[kPulse1] = 0.28f;
  leadBlock.chanVolume[kPulse2] = 0.09f;
  SetSteps(leadBlock.sequences[kPulse1], {0});
  SetSteps(leadBlock.sequences[kPulse2], {12});
  leadBlock.dutyBase[kPulse2] = 0.3f;
  SetLoops(leadBlock, 0.4f, 0.45f);
  for (int pulse : {kPulse1, kPulse2}) {
    DrawLines(leadBlock.envTables[pulse], kXnesEnvPoints,
              {{0, 0.6f}, {3, 1.0f}, {40, 0.75f}, {77, 0.75f}, {169, 0.0f}});
  }
  DrawLines(leadBlock.envTables[4 + kPulse1], kXnesEnvPoints, {{0, 0.5f}, {30, 0.0f}});
  leadBlock.envSpeed = 0.6f;      // 33 frames an entry: the loop is reached after 50 ms
  leadBlock.releaseSpeed = 0.7f;  // about 60 ms from the loop to silence
  leadBlock.monoMode = 1;
  leadBlock.glide = 0.04f;        // 800 frames between slurred notes
  leadBlock.pitchDelay = 0.45f;   // vibrato after 16200 frames
  leadBlock.vibDepth = 0.25f;
  Gapan& leadSpace = song.AddGapan(kLeadSlot);
  leadSpace.params.echo = 0.35f;
  leadSpace.params.echoTime = 0.25f;
  leadSpace.params.echoDensity = 0.3f;
  leadSpace.params.pan = 0.58f;

  // Bass: a triangle under a quiet, thin pulse whose duty widens over the first 40 entries.
  Xnes& bass = song.AddXnes(kBassSlot, "bass");
  XnesParams& bassBlock = bass.block;
  bassBlock.chanVolume[kPulse1] = 0.1f;
  bassBlock.chanVolume[kTriangle] = 0.22f;
  SetSteps(bassBlock.sequences[kPulse1], {0});
  SetSteps(bassBlock.sequences[kTriangle], {0});
  bassBlock.dutyBase[kPulse1] = 0.5f;
  SetLoops(bassBlock, 0.4f, 0.45f);
  DrawLines(bassBlock.envTables[kTriangle], kXnesEnvPoints, {{0, 0.0f}, {2, 1.0f}, {77, 1.0f}, {169, 0.0f}});
  DrawLines(bassBlock.envTables[kPulse1], kXnesEnvPoints, {{0, 1.0f}, {50, 0.35f}, {77, 0.35f}, {169, 0.0f}});
  DrawLines(bassBlock.envTables[4 + kPulse1], kXnesEnvPoints, {{0, 0.6f}, {40, 0.0f}});
  bassBlock.envSpeed = 0.6f;
  bassBlock.releaseSpeed = 0.8f;  // about 40 ms from the loop to silence

  // Arpeggio: one chip voice walks each held chord a 32nd note a step. The width envelope
  // loops between entries 17 and 153, so the timbre sways every 0.3 s while a chord is held.
  Chip& arp = song.AddChip(kArpSlot, "arp");
  ChipParams& arpBlock = arp.block;
  DrawArpWave(arpBlock);
  DrawLines(arpBlock.envTable, 256, {{0, 1.0f}, {20, 0.6f}, {77, 0.55f}, {169, 0.0f}, {170, 0.0f}});
  DrawLines(arpBlock.widthTable, 256, {{17, 0.0f}, {85, 0.3f}, {153, 0.0f}});
  arpBlock.envLoopStart[0] = 0.4f;
  arpBlock.envLoopEnd[0] = 0.45f;
  arpBlock.envLoopStart[1] = 0.1f;
  arpBlock.envLoopEnd[1] = 0.9f;
  arpBlock.envSpeed = 0.35f;
  arpBlock.releaseSpeed = 0.8f;
  arpBlock.level = 0.55f;
  arpBlock.monoMode = 1;
  arpBlock.stepSpeed = kArpStepSpeed;
  Gapan& arpTone = song.AddGapan(kArpSlot);
  arpTone.params.filter = 0.3f;
  arpTone.params.resonance = 0.35f;
  arpTone.params.pan = 0.4f;

  // Bridge lead: a crushed chip voice, gliding from note to note, with a late vibrato.
  Chip& spark = song.AddChip(kSparkSlot, "spark");
  ChipParams& sparkBlock = spark.block;
  DrawLeadWave(sparkBlock);
  DrawLines(sparkBlock.envTable, 256, {{0, 1.0f}, {77, 0.8f}, {169, 0.0f}, {170, 0.0f}});
  sparkBlock.envLoopStart[0] = 0.4f;
  sparkBlock.envLoopEnd[0] = 0.45f;
  sparkBlock.steps[0] = 0;
  sparkBlock.lastStep = 0;
  sparkBlock.envSpeed = 0.5f;
  sparkBlock.releaseSpeed = 0.6f;
  sparkBlock.level = 0.4f;
  sparkBlock.monoMode = 1;
  sparkBlock.glide = 0.06f;  // 1200 frames
  sparkBlock.crush = 1;
  sparkBlock.smooth = 1;  // rounds off the crushed steps and the jump with which a crushed note starts
  sparkBlock.pitchDelay = 0.4f;
  sparkBlock.vibDepth = 0.3f;
  Gapan& sparkSpace = song.AddGapan(kSparkSlot);
  sparkSpace.params.echo = 0.3f;
  sparkSpace.params.echoTime = 0.35f;
  sparkSpace.params.pan = 0.42f;

  // Drums.
  const auto intro = AddBeat(song, kDrums, {.hats = "x.x.x.x.x.x.x.xx"});
  const auto groove = AddBeat(song, kDrums, {.kick = "x.......x.x.....", .snare = "....x.......x...",
                                             .hats = "xoxoxoxoxoxoxoxo"});
  const auto groove2 = AddBeat(song, kDrums, {.kick = "x.....x...x.....", .snare = "....x.......x.xo",
                                              .hats = "xoxoxoxoxoxoxoxx"});
  const auto fill = AddBeat(song, kDrums, {.kick = "x.....x.x.x.x...", .snare = "....x...xoxoxxxx",
                                           .hats = "xoxoxoxo........"});
  const auto halfTime = AddBeat(song, kDrums, {.kick = "x..........x....", .snare = "........x.......",
                                               .hats = "x.o.x.o.x.o.x.o."});
  const auto crash = AddBeat(song, kDrums, {.cymbal = "x..............."});
  const auto last = AddBeat(song, kDrums, {.kick = "x...............", .cymbal = "x..............."});
  PlaceBeat(song, intro, 1);
  PlaceBeat(song, groove, 2, 3);
  PlaceBeat(song, groove2, 5);
  PlaceBeat(song, groove, 6, 3);
  PlaceBeat(song, groove2, 9);
  PlaceBeat(song, groove, 10, 3);
  PlaceBeat(song, fill, 13);
  PlaceBeat(song, halfTime, 14, 3);
  PlaceBeat(song, fill, 17);
  PlaceBeat(song, groove, 18, 3);
  PlaceBeat(song, fill, 21);
  for (int bar : {2, 6, 14, 18}) PlaceBeat(song, crash, bar);
  PlaceBeat(song, last, 22);

  // Harmony: E minor, C, G, D, a bar each; the bridge goes C, D, E minor, D.
  const int e = N(2, 4);
  const int c = N(2, 0);
  const int g = N(2, 7);
  const int d = N(2, 2);
  Part& bassCycle = song.AddPart(kBassSlot, 0, {});
  Part& bassBridge = song.AddPart(kBassSlot, 0, {});
  const int cycleRoots[4] = {e, c, g, d};
  const int bridgeRoots[4] = {c, d, e, d};
  for (int bar = 0; bar < 4; ++bar) {
    for (auto [part, r] : {std::pair{&bassCycle, cycleRoots[bar]}, std::pair{&bassBridge, bridgeRoots[bar]}}) {
      const int at = bar * 16;
      SongBuilder::AddNotes(*part, {{at, r, 2}, {at + 2, r + 12, 2}, {at + 4, r, 2}, {at + 6, r + 12, 1},
                                    {at + 7, r + 12, 1}, {at + 8, r, 2}, {at + 10, r + 12, 2},
                                    {at + 12, r + 7, 2}, {at + 14, r + 12, 2}});
    }
  }
  song.Place(bassCycle, 2 * kBar);
  song.Place(bassCycle, 6 * kBar);
  song.Place(bassCycle, 10 * kBar);
  song.Place(bassBridge, 14 * kBar);
  song.Place(bassCycle, 18 * kBar);
  song.Place(song.AddPart(kBassSlot, 0, {{0, e, 24, 1.0f}, {0, e + 12, 24, 0.6f}}), 22 * kBar);

  const std::initializer_list<int> eMinor = {N(4, 4), N(4, 7), N(4, 11), N(5, 4)};
  const std::initializer_list<int> cMajor = {N(4, 4), N(4, 7), N(5, 0), N(5, 4)};
  const std::initializer_list<int> gMajor = {N(4, 2), N(4, 7), N(4, 11), N(5, 2)};
  const std::initializer_list<int> dMajor = {N(4, 2), N(4, 6), N(4, 9), N(5, 2)};
  Part& arpIntro = song.AddPart(kArpSlot, 0, {});
  SongBuilder::AddNotes(arpIntro, Chord(0, eMinor, 16));
  SongBuilder::AddNotes(arpIntro, Chord(16, dMajor, 16));
  Part& arpCycle = song.AddPart(kArpSlot, 0, {});
  SongBuilder::AddNotes(arpCycle, Chord(0, eMinor, 16));
  SongBuilder::AddNotes(arpCycle, Chord(16, cMajor, 16));
  SongBuilder::AddNotes(arpCycle, Chord(32, gMajor, 16));
  SongBuilder::AddNotes(arpCycle, Chord(48, dMajor, 16));
  Part& arpBridge = song.AddPart(kArpSlot, 0, {});
  SongBuilder::AddNotes(arpBridge, Chord(0, cMajor, 16));
  SongBuilder::AddNotes(arpBridge, Chord(16, dMajor, 16));
  SongBuilder::AddNotes(arpBridge, Chord(32, eMinor, 16));
  SongBuilder::AddNotes(arpBridge, Chord(48, dMajor, 16));
  song.Place(arpIntro, 0);
  for (int bar : {2, 6, 10, 18}) song.Place(arpCycle, bar * kBar);
  song.Place(arpBridge, 14 * kBar);
  Part& arpLast = song.AddPart(kArpSlot, 0, {});
  SongBuilder::AddNotes(arpLast, Chord(0, eMinor, 24));
  song.Place(arpLast, 22 * kBar);

  // Lead: a four-bar phrase and its answer; slurred notes glide.
  const int E5 = N(5, 4), Fs5 = N(5, 6), G5 = N(5, 7), A5 = N(5, 9), B5 = N(5, 11);
  const int C6 = N(6, 0), D6 = N(6, 2), E6 = N(6, 4), D5 = N(5, 2);
  Part& phrase = song.AddPart(kLeadSlot, 0, {{0, B5, 3}, {3, A5, 1, 1.0f, true}, {4, G5, 2}, {6, E5, 2},
                                             {8, G5, 2}, {10, A5, 2}, {12, B5, 4},
                                             {16, C6, 3, 1.0f, true}, {19, B5, 1}, {20, G5, 4}, {24, E5, 2},
                                             {26, G5, 2}, {28, C6, 4},
                                             {32, D6, 3, 1.0f, true}, {35, C6, 1}, {36, B5, 2}, {38, G5, 2},
                                             {40, D5, 2}, {42, G5, 2}, {44, B5, 4},
                                             {48, A5, 6, 1.0f, true}, {54, Fs5, 2}, {56, D5, 4}, {60, Fs5, 2},
                                             {62, A5, 2}});
  Part& answer = song.AddPart(kLeadSlot, 0, {{0, E6, 4}, {4, D6, 2}, {6, B5, 2}, {8, G5, 4}, {12, B5, 4},
                                             {16, C6, 4}, {20, E6, 4}, {24, D6, 2, 1.0f, true}, {26, C6, 2},
                                             {28, B5, 4},
                                             {32, B5, 2}, {34, D6, 2}, {36, D6, 4}, {40, B5, 2, 1.0f, true},
                                             {42, A5, 2}, {44, G5, 4},
                                             {48, Fs5, 4}, {52, A5, 4}, {56, D6, 8}});
  song.Place(phrase, 6 * kBar);
  song.Place(answer, 10 * kBar);
  song.Place(phrase, 18 * kBar);
  song.Place(song.AddPart(kLeadSlot, 0, {{0, E5, 30}}), 22 * kBar);

  // Bridge melody on the crushed chip lead: long notes that glide into each other.
  const int E4 = N(4, 4), G4 = N(4, 7), Fs4 = N(4, 6), A4 = N(4, 9), B4 = N(4, 11);
  song.Place(song.AddPart(kSparkSlot, 0, {{0, E4, 8}, {8, G4, 8}, {16, Fs4, 8}, {24, A4, 8}, {32, G4, 12},
                                 {44, B4, 4}, {48, A4, 8}, {56, Fs4, 8}}),
             14 * kBar);

  // Knob movements: the arpeggio comes out of a closed filter and its width and the lead's duty
  // wander; the lead's vibrato deepens toward the end, where its sweep bends the last note down.
  song.Automate(&arpTone.params.filter, {{0, 0.85f}, {2 * kBar, 0.3f}, {14 * kBar, 0.3f}, {16 * kBar, 0.55f},
                                          {18 * kBar, 0.3f}, {24 * kBar, 0.3f}});
  song.Automate(&arpBlock.baseWidth, {{2 * kBar, 0.0f}, {10 * kBar, 0.3f}, {14 * kBar, 0.0f}, {18 * kBar, 0.3f},
                                       {22 * kBar, 0.1f}, {24 * kBar, 0.1f}});
  song.Automate(&leadBlock.dutyBase[kPulse1], {{6 * kBar, 0.0f}, {14 * kBar, 0.5f}, {18 * kBar, 0.2f},
                                                {22 * kBar, 0.6f}, {24 * kBar, 0.6f}});
  song.Automate(&leadBlock.vibDepth, {{6 * kBar, 0.25f}, {18 * kBar, 0.25f}, {22 * kBar, 0.4f}, {24 * kBar, 0.4f}});
  song.Automate(&leadBlock.sweep, {{22 * kBar + 8 * kSixteenth, 0.5f}, {24 * kBar, 0.35f}});
  song.Automate(&bassBlock.dutyBase[kPulse1], {{2 * kBar, 0.5f}, {14 * kBar, 0.1f}, {18 * kBar, 0.5f}});

  return song.Write(path, kTempo, 24 * kBar, false, 0, error);  // about 41 s, then it ends
}

}  // namespace zek::demo
