// "Undertow": a dub piece for protobass. One protobass plays a sixteenth-note line with slides
// whose cutoff, resonance and envelope depth are swept by recorded knob movements; a second one
// plays chord stabs thrown into a gapan echo; swave drums keep the floor. It loops from the end
// of its intro.
#include "tools/demo/demokit.h"
#include "tools/demo/songs.h"

namespace zek::demo {
namespace {

constexpr float kTempo = 0.47f;  // 114 BPM: a sixteenth is 5851 frames
constexpr int kBassSlot = 1;
constexpr int kStabSlot = 2;

// The bass notes of G minor.
constexpr int G1 = N(1, 7);
constexpr int F2 = N(2, 5), G2 = N(2, 7), Bb2 = N(2, 10);
constexpr int C3 = N(3, 0), D3 = N(3, 2), Eb3 = N(3, 3), F3 = N(3, 5), G3 = N(3, 7);

constexpr std::int32_t kSlideTicks = kSixteenth / 2;

// At 114 BPM the song clock moves 56 ticks a 128-frame block, so a sixteenth (2560 ticks)
// lasts 2560 / 56 x 128 frames.
constexpr double kSixteenthFrames = 2560.0 / 56.0 * 128.0;

// Draws the echo table so that the effect's 16 taps (echoDensity 0) repeat the sound in time
// with the song: `taps` taps at `sixteenths` after it for each (sixteenths, taps), in order, with
// a weight share 0..1 each. Needs echoTime 1, where tap j lies 100 + 65431 x echoTable[j] frames
// back; the weight of tap j is set by entry 255 - j and falls with the delay by itself.
struct EchoRepeat {
  int sixteenths;
  int taps;
  float weight;
};
void DrawRhythmicEcho(GapanParams& params, std::initializer_list<EchoRepeat> repeats) {
  params.echoTime = 1.0f;
  params.echoDensity = 0.0f;
  int tap = 0;
  for (const EchoRepeat& repeat : repeats) {
    const double place = (repeat.sixteenths * kSixteenthFrames - 100.0) / 65431.0;
    for (int i = 0; i < repeat.taps && tap < 16; ++i, ++tap) {
      params.echoTable[tap] = static_cast<float>(place);
      params.echoTable[255 - tap] = repeat.weight;
    }
  }
}

// A one-bar bass line, `shift` semitones up from G; soft notes are the ghost notes between.
std::vector<Note> LineA(int shift) {
  const float soft = 0.6f;
  return {{0, G2 + shift, 1}, {1, G2 + shift, 1, soft}, {2, G3 + shift, 1, 0.9f}, {3, G2 + shift, 1, soft},
          {4, Bb2 + shift, 1}, {5, G2 + shift, 1, soft},
          {6, F3 + shift, 1, 0.9f, false, G3 + shift, kSlideTicks}, {7, G2 + shift, 1},
          {8, G2 + shift, 1}, {10, D3 + shift, 1, 0.9f}, {11, G2 + shift, 1, soft},
          {12, C3 + shift, 2, 1.0f, false, Bb2 + shift, kSlideTicks}, {14, G3 + shift, 1},
          {15, F2 + shift, 1, 0.7f}};
}

std::vector<Note> LineB(int shift) {
  const float soft = 0.6f;
  return {{0, G2 + shift, 2}, {2, G3 + shift, 1}, {3, G2 + shift, 1, soft}, {4, Bb2 + shift, 1},
          {5, C3 + shift, 1}, {6, D3 + shift, 2, 1.0f, false, F3 + shift, kSlideTicks},
          {8, G2 + shift, 1}, {9, G2 + shift, 1, soft}, {10, F3 + shift, 1}, {11, D3 + shift, 1},
          {12, Bb2 + shift, 1}, {13, C3 + shift, 1}, {14, G2 + shift, 2, 1.0f, false, G1 + shift, kSlideTicks}};
}

// A bar of chord stabs at the given sixteenths.
std::vector<Note> Stabs(std::initializer_list<int> chord, std::initializer_list<int> at, int barOffset) {
  std::vector<Note> notes;
  for (int step : at) {
    for (Note& note : Chord(barOffset * 16 + step, chord, 1, 0.75f)) notes.push_back(note);
  }
  return notes;
}

}  // namespace

bool Undertow(const std::string& path, std::string* error) {
  SongBuilder song;
  AddDrums(song, 0);

  // The bass: a dark base cutoff that the note envelope opens for about 0.2 s per note, and a
  // long ring. The gapan takes out the voice's offset with its high-pass, warms it with sine
  // drive and repeats it a dotted eighth and a dotted quarter later.
  Protobass& bass = song.AddProtobass(kBassSlot, "acid");
  ProtobassParams& bassKnobs = bass.params;
  bassKnobs.cutoff = 0.2f;
  bassKnobs.resonance = 0.8f;
  bassKnobs.envMod = 0.45f;
  bassKnobs.envDecay = 0.35f;  // the envelope ends after 8163 frames
  bassKnobs.envCurve = 0.3f;
  Gapan& bassStrip = song.AddGapan(kBassSlot);
  bassStrip.params.highpass = 0.1f;
  bassStrip.params.driveOn = 1;
  bassStrip.params.driveMode = 1;  // sine
  bassStrip.params.drive = 0.3f;   // gain 1.73
  bassStrip.params.echo = 0.05f;  // the first repeat at about a third of the sound
  DrawRhythmicEcho(bassStrip.params, {{3, 10, 0.8f}, {6, 6, 0.4f}});

  // The stabs: a bright pluck whose chords the echo carries for most of a bar.
  Protobass& stab = song.AddProtobass(kStabSlot, "stab");
  stab.params.cutoff = 0.5f;
  stab.params.resonance = 0.55f;
  stab.params.envMod = 0.6f;
  stab.params.envDecay = 0.6f;  // 2778 frames
  Gapan& stabSpace = song.AddGapan(kStabSlot);
  stabSpace.params.highpass = 0.15f;
  stabSpace.params.filter = 0.2f;
  stabSpace.params.resonance = 0.3f;
  stabSpace.params.echo = 0.12f;  // repeats at about 0.56, 0.19 and 0.05 of the stab
  stabSpace.params.gain = 0.45f;  // 0.81 of unity
  DrawRhythmicEcho(stabSpace.params, {{3, 6, 1.0f}, {6, 5, 0.8f}, {9, 3, 0.8f}, {11, 2, 0.6f}});
  stabSpace.params.pan = 0.4f;

  // Drums.
  Part& hats = Hits(song, 0, {{kClosedHat, "x.o.x.o.x.o.x.oo"}});
  Part& floor = Hits(song, 0, {{kKick, "x...x...x...x..."}, {kClap, "....x.......x..."},
                               {kClosedHat, "x.o.x.o.x.o.x.o."}, {kOpenHat, "..x...x...x...x."}});
  Part& floorTurn = Hits(song, 0, {{kKick, "x...x...x...x.x."}, {kClap, "....x.......x..."},
                                   {kSnare, "..............ox"}, {kClosedHat, "x.o.x.o.x.o.x..."},
                                   {kOpenHat, "..x...x...x....."}});
  Part& breakBeat = Hits(song, 0, {{kClap, "....x.......x..."}, {kClosedHat, "xoxoxoxoxoxoxoxo"},
                                   {kOpenHat, "..x.......x....."}});
  song.Place(hats, 0, 2);
  song.Place(floor, 2 * kBar, 3);
  song.Place(floorTurn, 5 * kBar);
  song.Place(floor, 6 * kBar, 3);
  song.Place(floorTurn, 9 * kBar);
  song.Place(breakBeat, 10 * kBar, 4);
  song.Place(floor, 14 * kBar, 3);
  song.Place(floorTurn, 17 * kBar);

  // Bass: G minor, then in the break two bars on C and two back on G.
  Part& lineA = song.AddPart(kBassSlot, kBar, {});
  SongBuilder::AddNotes(lineA, LineA(0));
  Part& lineB = song.AddPart(kBassSlot, kBar, {});
  SongBuilder::AddNotes(lineB, LineB(0));
  Part& lineC = song.AddPart(kBassSlot, kBar, {});
  SongBuilder::AddNotes(lineC, LineA(5));
  song.Place(lineA, 1 * kBar, 4);
  song.Place(lineB, 5 * kBar);
  song.Place(lineA, 6 * kBar, 3);
  song.Place(lineB, 9 * kBar);
  song.Place(lineC, 10 * kBar, 2);
  song.Place(lineA, 12 * kBar);
  song.Place(lineB, 13 * kBar);
  song.Place(lineA, 14 * kBar, 3);
  song.Place(lineB, 17 * kBar);

  // Stabs: G minor 7th on the off-beats, C minor 7th in the break.
  const std::initializer_list<int> gMinor7 = {N(3, 7), N(3, 10), N(4, 2), N(4, 5)};
  const std::initializer_list<int> cMinor7 = {N(3, 7), N(3, 10), N(4, 0), N(4, 3)};
  Part& stabsG = song.AddPart(kStabSlot, 2 * kBar, {});
  SongBuilder::AddNotes(stabsG, Stabs(gMinor7, {2, 7, 10}, 0));
  SongBuilder::AddNotes(stabsG, Stabs(gMinor7, {2, 10}, 1));
  Part& stabsC = song.AddPart(kStabSlot, 2 * kBar, {});
  SongBuilder::AddNotes(stabsC, Stabs(cMinor7, {2, 7, 10}, 0));
  SongBuilder::AddNotes(stabsC, Stabs(cMinor7, {2, 10}, 1));
  song.Place(stabsG, 0, 5);
  song.Place(stabsC, 10 * kBar);
  song.Place(stabsG, 12 * kBar, 3);

  // Knob movements. The bass cutoff opens over the first groove, closes in the break while the
  // ring grows, opens wider at the peak and falls back before the loop; the envelope digs deeper
  // as it goes. The stab and bass echoes swell at the end of the break.
  song.Automate(&bassKnobs.cutoff, {{1 * kBar, 0.08f}, {10 * kBar, 0.55f}, {13 * kBar, 0.12f}, {14 * kBar, 0.3f},
                                    {16 * kBar, 0.75f}, {18 * kBar, 0.1f}});
  song.Automate(&bassKnobs.resonance, {{2 * kBar, 0.8f}, {10 * kBar, 0.8f}, {13 * kBar, 1.0f}, {14 * kBar, 0.8f},
                                       {18 * kBar, 0.8f}});
  song.Automate(&bassKnobs.envMod, {{2 * kBar, 0.3f}, {10 * kBar, 0.6f}, {14 * kBar, 0.4f}, {17 * kBar, 0.75f},
                                    {18 * kBar, 0.3f}});
  song.Automate(&stab.params.cutoff, {{0, 0.3f}, {2 * kBar, 0.5f}, {10 * kBar, 0.65f}, {14 * kBar, 0.4f},
                                      {18 * kBar, 0.5f}});
  song.Automate(&stabSpace.params.echo, {{10 * kBar, 0.12f}, {12 * kBar, 0.12f}, {14 * kBar, 0.22f},
                                         {14 * kBar + kBeat, 0.12f}, {18 * kBar, 0.12f}});
  song.Automate(&bassStrip.params.echo, {{12 * kBar, 0.05f}, {14 * kBar, 0.15f}, {14 * kBar + kBeat, 0.05f},
                                         {18 * kBar, 0.05f}});

  // About 38 s; then it loops from the end of the intro.
  return song.Write(path, kTempo, 18 * kBar, true, 2 * kBar, error);
}

}  // namespace zek::demo
