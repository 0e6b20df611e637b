// The first two demo songs, for swave drums and vsmp bass, pads and leads through gapan
// effects, with recorded knob movements. "Lantern" ends by itself; "Tidepool" loops.
#include "tools/demo/demokit.h"
#include "tools/demo/demosamples.h"
#include "tools/demo/songs.h"

namespace zek::demo {
namespace {

constexpr int kCycleFrames = 802;  // one sample length for every looped waveform
constexpr int kRootLow = N(1, 9);  // 55 Hz: one cycle of 802 frames
constexpr int kRootMid = N(3, 9);  // 220 Hz: four cycles of 802 frames

// A slow swell in and a long release: the sustain loop holds the top of the envelope.
void PadEnvelope(VsmpParams& block) {
  for (int i = 0; i < 256; ++i) {
    float value = 0.0f;
    if (i < 51) {
      value = static_cast<float>(i) / 51.0f;
    } else if (i < 68) {
      value = 1.0f;
    } else if (i < 170) {
      value = 1.0f - static_cast<float>(i - 68) / 102.0f;
    }
    block.envTable[i] = value;
  }
  block.envLoopStart[0] = 0.3f;
  block.envLoopEnd[0] = 0.4f;
  block.envSpeed = 0.165f;      // about half a second up to the sustain
  block.releaseSpeed = 0.213f;  // about 0.6 s down
}

}  // namespace

bool Lantern(const std::string& path, std::string* error) {
  SongBuilder song;
  AddDrums(song, 0);

  Vsmp& bass = song.AddVsmp(1, "bass", SawCycle(kCycleFrames, 1, 0.6f), kRootLow, true);
  bass.block.level = 0.8f;
  Gapan& bassTone = song.AddGapan(1);
  bassTone.params.filter = 0.55f;
  bassTone.params.resonance = 0.45f;

  Vsmp& pad = song.AddVsmp(2, "pad", SoftCycle(kCycleFrames, 4), kRootMid, true);
  pad.block.level = 0.45f;
  PadEnvelope(pad.block);

  Vsmp& lead = song.AddVsmp(3, "lead", PulseCycle(kCycleFrames, 4, 0.3f, 0.5f), kRootMid, true);
  lead.block.level = 0.5f;
  lead.block.monoMode = 1;
  lead.block.glide = 0.06f;
  lead.block.vibDepth = 0.4f;
  lead.block.vibRate = 0.3f;
  lead.block.pitchDelay = 0.45f;
  lead.block.releaseSpeed = 0.5f;
  Gapan& leadSpace = song.AddGapan(3);
  leadSpace.params.echo = 0.3f;
  leadSpace.params.echoTime = 0.35f;
  leadSpace.params.echoDensity = 0.35f;
  leadSpace.params.pan = 0.58f;

  // Drums: two bars of hats, then the beat with a fill every eighth bar, and a last hit.
  Part& hats = Hits(song, 0, {{kClosedHat, "x.o.x.o.x.o.x.o."}});
  Part& beat = Hits(song, 0, {{kKick, "x.....x...x....."}, {kSnare, "....x.......x..."},
                              {kClosedHat, "x.o.x.o.x.o.x.oo"}, {kOpenHat, "..............x."}});
  Part& fill = Hits(song, 0, {{kKick, "x.....x...x.x..."}, {kSnare, "....x.....o.xoxx"},
                              {kClosedHat, "x.o.x.o.x.o....."}, {kClap, "............x..."}});
  Part& last = Hits(song, 0, {{kKick, "x..............."}, {kOpenHat, "x..............."}, {kClap, "x..............."}});
  song.Place(hats, 0, 2);
  song.Place(beat, 2 * kBar, 7);
  song.Place(fill, 9 * kBar);
  song.Place(beat, 10 * kBar, 7);
  song.Place(fill, 17 * kBar);
  song.Place(last, 18 * kBar);

  // Bass: A minor, F, C, G, one bar each.
  Part& bassLine = song.AddPart(1, 4 * kBar, {});
  const int roots[4] = {N(1, 9), N(1, 5), N(2, 0), N(1, 7)};
  for (int bar = 0; bar < 4; ++bar) {
    const int r = roots[bar];
    const int at = bar * 16;
    SongBuilder::AddNotes(bassLine, {{at, r, 2}, {at + 3, r, 1}, {at + 4, r + 12, 2}, {at + 6, r, 2},
                                     {at + 8, r, 2}, {at + 11, r, 1}, {at + 12, r + 12, 1}, {at + 14, r + 7, 2}});
  }
  song.Place(bassLine, 2 * kBar, 4);
  song.Place(song.AddPart(1, 0, {{0, N(1, 9), 24}}), 18 * kBar);

  // Pad: the same chords as whole notes; an intro and a held last chord.
  Part& padIntro = song.AddPart(2, 0, {});
  SongBuilder::AddNotes(padIntro, Chord(0, {N(3, 9), N(4, 0), N(4, 4)}, 16));
  SongBuilder::AddNotes(padIntro, Chord(16, {N(3, 7), N(3, 11), N(4, 2)}, 16));
  Part& padCycle = song.AddPart(2, 4 * kBar, {});
  SongBuilder::AddNotes(padCycle, Chord(0, {N(3, 9), N(4, 0), N(4, 4)}, 16));
  SongBuilder::AddNotes(padCycle, Chord(16, {N(3, 5), N(3, 9), N(4, 0)}, 16));
  SongBuilder::AddNotes(padCycle, Chord(32, {N(3, 7), N(4, 0), N(4, 4)}, 16));
  SongBuilder::AddNotes(padCycle, Chord(48, {N(3, 7), N(3, 11), N(4, 2)}, 16));
  Part& padEnd = song.AddPart(2, 0, {});
  SongBuilder::AddNotes(padEnd, Chord(0, {N(3, 9), N(4, 0), N(4, 4), N(4, 9)}, 26));
  song.Place(padIntro, 0);
  song.Place(padCycle, 2 * kBar, 4);
  song.Place(padEnd, 18 * kBar);

  // Lead: a four-bar phrase, answered by its variation, and a long last note.
  Part& phrase = song.AddPart(3, 0, {{0, N(5, 4), 4}, {4, N(5, 2), 2}, {6, N(5, 0), 2}, {8, N(4, 9), 6},
                                     {16, N(5, 0), 2}, {18, N(5, 2), 2}, {20, N(5, 4), 4}, {24, N(5, 5), 2},
                                     {26, N(5, 4), 2}, {28, N(5, 0), 4}, {32, N(5, 7), 6}, {38, N(5, 4), 2},
                                     {40, N(5, 0), 4}, {44, N(5, 4), 4}, {48, N(5, 2), 8}, {56, N(4, 11), 4},
                                     {60, N(5, 2), 4}});
  Part& answer = song.AddPart(3, 0, {{0, N(5, 9), 4}, {4, N(5, 7), 2}, {6, N(5, 4), 2}, {8, N(5, 0), 4},
                                     {12, N(5, 4), 4}, {16, N(5, 5), 6}, {22, N(5, 4), 2}, {24, N(5, 2), 4},
                                     {28, N(5, 0), 4}, {32, N(5, 4), 4}, {36, N(5, 7), 4}, {40, N(6, 0), 6},
                                     {46, N(5, 11), 2}, {48, N(5, 7), 4}, {52, N(5, 9), 2}, {54, N(5, 11), 2},
                                     {56, N(5, 7), 8}});
  song.Place(phrase, 6 * kBar);
  song.Place(phrase, 10 * kBar);
  song.Place(answer, 14 * kBar);
  song.Place(song.AddPart(3, 0, {{0, N(5, 9), 24, 0.9f}}), 18 * kBar);

  // Knob movements: the pad swells in, the bass filter opens, the lead's echo grows.
  song.Automate(&pad.block.level, {{0, 0.05f}, {2 * kBar, 0.45f}, {18 * kBar, 0.45f}});
  song.Automate(&bassTone.params.filter, {{2 * kBar, 0.8f}, {10 * kBar, 0.3f}, {17 * kBar, 0.15f}, {18 * kBar, 0.6f}});
  song.Automate(&leadSpace.params.echo, {{10 * kBar, 0.3f}, {18 * kBar, 0.6f}, {20 * kBar, 0.6f}});

  return song.Write(path, 0.5f, 20 * kBar, false, 0, error);  // 120 BPM, about 40 s, then it ends
}

bool Tidepool(const std::string& path, std::string* error) {
  SongBuilder song;
  AddDrums(song, 0);

  // The bass walks root, octave, fifth on its own step sequencer, one step per sixteenth.
  Vsmp& bass = song.AddVsmp(1, "bass", SawCycle(kCycleFrames, 1, 0.45f), kRootLow, true);
  bass.block.level = 0.75f;
  bass.block.smooth = 1;
  const std::int32_t steps[8] = {0, 12, 7, 12, 0, 10, 7, 12};
  for (int i = 0; i < 8; ++i) bass.block.steps[i] = steps[i];
  bass.block.lastStep = 7;
  bass.block.stepSpeed = 0.358f;  // 6550 frames: a sixteenth at 101 BPM
  Gapan& bassTone = song.AddGapan(1);
  bassTone.params.filter = 0.5f;
  bassTone.params.resonance = 0.55f;

  // The arpeggio walks through the chord it holds, in mono mode.
  Vsmp& arp = song.AddVsmp(2, "arp", SawCycle(kCycleFrames, 4, 0.35f), kRootMid, true);
  arp.block.level = 0.35f;
  arp.block.monoMode = 1;
  arp.block.stepSpeed = 0.358f;
  Gapan& arpSpace = song.AddGapan(2);
  arpSpace.params.echo = 0.35f;
  arpSpace.params.echoTime = 0.4f;
  arpSpace.params.pan = 0.35f;
  arpSpace.params.filter = 0.4f;

  Vsmp& lead = song.AddVsmp(3, "lead", PulseCycle(kCycleFrames, 4, 0.5f, 0.4f), kRootMid, true);
  lead.block.level = 0.45f;
  lead.block.monoMode = 1;
  lead.block.glide = 0.1f;
  lead.block.vibDepth = 0.45f;
  lead.block.pitchDelay = 0.5f;
  lead.block.releaseSpeed = 0.4f;
  Gapan& leadSpace = song.AddGapan(3);
  leadSpace.params.echo = 0.25f;
  leadSpace.params.echoTime = 0.5f;
  leadSpace.params.pan = 0.65f;

  Part& hats = Hits(song, 0, {{kClosedHat, "xoxoxoxoxoxoxoxo"}});
  Part& hatsKick = Hits(song, 0, {{kKick, "x.........x....."}, {kClosedHat, "xoxoxoxoxoxoxoxo"}});
  Part& groove = Hits(song, 0, {{kKick, "x.....x.......x."}, {kClap, "........x......."}, {kSnare, "...........o...."},
                                {kClosedHat, "xoxoxoxoxoxoxo.."}, {kOpenHat, "..............x."}});
  Part& grooveOpen = Hits(song, 0, {{kKick, "x.....x...x...x."}, {kClap, "........x......."},
                                    {kClosedHat, "xo.oxo.oxo.oxo.o"}, {kOpenHat, "..x...x...x...x."}});
  Part& fill = Hits(song, 0, {{kKick, "x.....x...x....."}, {kSnare, "........xoxoxxxx"}, {kClosedHat, "xoxoxoxo........"}});
  song.Place(hats, 0, 2);
  song.Place(hatsKick, 2 * kBar, 2);
  song.Place(groove, 4 * kBar, 7);
  song.Place(fill, 11 * kBar);
  song.Place(grooveOpen, 12 * kBar, 3);
  song.Place(fill, 15 * kBar);

  // Harmony: D minor, G, D minor, C, two bars each; then B flat and C.
  const int d = N(2, 2);
  const int g = N(1, 7);
  const int c = N(2, 0);
  const int bflat = N(1, 10);
  song.Place(song.AddPart(1, 0, {{0, d, 32}}), 2 * kBar);
  song.Place(song.AddPart(1, 0, {{0, d, 32}, {32, g, 32}, {64, d, 32}, {96, c, 32}}), 4 * kBar);
  song.Place(song.AddPart(1, 0, {{0, bflat, 32}, {32, c, 32}}), 12 * kBar);

  Part& arpMain = song.AddPart(2, 0, {});
  SongBuilder::AddNotes(arpMain, Chord(0, {N(4, 2), N(4, 5), N(4, 9), N(5, 0)}, 32, 0.7f));
  SongBuilder::AddNotes(arpMain, Chord(32, {N(3, 11), N(4, 2), N(4, 7), N(4, 11)}, 32, 0.7f));
  SongBuilder::AddNotes(arpMain, Chord(64, {N(4, 2), N(4, 5), N(4, 9), N(5, 2)}, 32, 0.7f));
  SongBuilder::AddNotes(arpMain, Chord(96, {N(4, 0), N(4, 4), N(4, 7), N(5, 0)}, 32, 0.7f));
  Part& arpBridge = song.AddPart(2, 0, {});
  SongBuilder::AddNotes(arpBridge, Chord(0, {N(3, 10), N(4, 2), N(4, 5), N(4, 9)}, 32, 0.7f));
  SongBuilder::AddNotes(arpBridge, Chord(32, {N(4, 0), N(4, 4), N(4, 7), N(5, 0)}, 32, 0.7f));
  song.Place(arpMain, 4 * kBar);
  song.Place(arpBridge, 12 * kBar);

  Part& melody = song.AddPart(3, 0, {{0, N(4, 9), 6}, {6, N(5, 0), 2}, {8, N(5, 2), 8}, {16, N(5, 5), 4},
                                     {20, N(5, 4), 4}, {24, N(5, 2), 8}, {32, N(4, 11), 8}, {40, N(5, 2), 4},
                                     {44, N(5, 7), 12}, {56, N(5, 5), 4}, {60, N(5, 4), 4}, {64, N(5, 2), 12},
                                     {76, N(4, 9), 4}, {80, N(5, 0), 8}, {88, N(5, 2), 8}, {96, N(5, 4), 8},
                                     {104, N(5, 7), 4}, {108, N(5, 4), 4}, {112, N(5, 0), 16}});
  song.Place(melody, 4 * kBar);

  // Knob movements: the arpeggio opens up, the bass quickens in the bridge, the lead sways more.
  song.Automate(&arpSpace.params.filter, {{4 * kBar, 0.7f}, {11 * kBar, 0.15f}, {16 * kBar, 0.5f}});
  song.Automate(&bassTone.params.filter, {{2 * kBar, 0.75f}, {8 * kBar, 0.35f}, {16 * kBar, 0.5f}});
  song.Automate(&bass.block.stepSpeed, {{12 * kBar, 0.358f}, {15 * kBar, 0.5f}, {16 * kBar, 0.358f}});
  song.Automate(&lead.block.vibDepth, {{4 * kBar, 0.3f}, {12 * kBar, 0.6f}});

  // 101 BPM; after the first 38 s it loops from the end of the intro.
  return song.Write(path, 0.4f, 16 * kBar, true, 4 * kBar, error);
}

}  // namespace zek::demo
