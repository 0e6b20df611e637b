// The in-memory song: gearstack and part slots, the arrangement, knob recordings, and the
// song-wide settings. All of it is global and lives for the whole run.
//
// Threads: the loader fills it on the main thread while nothing renders; the sequencer and
// knob automation change the play state and the active-part list inside the mix.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zek {

class Instrument;
class Effect;

constexpr int kGearstackSlots = 128;
constexpr int kMaxEffects = 32;
constexpr int kPartSlots = 1024;
constexpr int kMaxPartEvents = 2048;
constexpr int kMaxSparts = 4096;
constexpr int kMaxKnobrecs = 1024;
constexpr int kStacklistCapacity = 128;
constexpr int kKnobScratchEntries = 16384;
constexpr int kPartNameBytes = 64;
constexpr int kSongTextBytes = 50;
constexpr int kSongTexts = 4;
constexpr int kRows = 60;
constexpr int kMinPartLengthTicks = 35200;
constexpr int kMaxActiveParts = 1024;

// One instrument with its effect chain. The slot owns both; the loader replaces them.
struct Gearstack {
  Instrument* instrument = nullptr;      // none: the slot is empty
  Effect* effects[kMaxEffects] = {};     // chain in processing order; an entry may be none
  std::int32_t effectCount = 0;          // chain entries in use, 0..32
  std::int32_t keptWord1 = -999;         // stored and written back, not played
  std::int32_t keptWord2 = 0;
  std::uint8_t keptBytes[3] = {};
};

// One note of a part. Times and lengths in ticks.
struct PartEvent {
  std::int32_t note = 0;         // 0..119
  std::int32_t time = 0;         // from the start of a pass
  std::int32_t length = 0;       // until release; negative: never released by the sequencer
  float velocity = 0.0f;
  std::int32_t slideNote = 0;    // note to glide to
  std::int32_t slideLength = 0;  // glide duration; negative: no glide
  std::int32_t spare = 0;        // stored, never read
};

// One note pattern, played by one gearstack.
struct Part {
  explicit Part(std::int32_t slot);  // draws the view position and a random name

  std::vector<PartEvent> events;  // ascending time; size() == eventCount, at most 2048
  std::int32_t eventCount = 0;
  std::int32_t cursor = 0;        // next event that NextDueEvent hands out
  bool active = false;            // still has events to hand out since its start
  float viewScroll = 0.0f;
  float viewZoom = 0.75f;
  std::int32_t viewExtent = 900;
  std::int32_t id = 0;            // what sparts use to find the part
  std::int32_t clock = 0;         // ticks since the part's start
  struct Gearstack* gearstack = nullptr;
  std::int32_t gearstackIndex = 0;  // 0..127
  char name[kPartNameBytes] = {};
  std::uint8_t viewFlagB = 1;
  std::uint8_t viewFlagA = 0;
  std::int32_t viewPosX = 0;
  std::int32_t viewPosY = 0;
  std::int32_t viewWidth = 450;
  std::int32_t viewHeight = 300;
  std::int32_t pass = 0;          // passes completed since the part's start
  std::int32_t repeatsLeft = 0;   // passes still to come after the current one
  std::int32_t period = 0;        // ticks of one pass; 0 or less: no repeat
};

// A part placed on the song timeline.
struct Spart {
  Part* part = nullptr;           // none when the stored part id matched no part
  std::int32_t row = 0;           // rows 1..57 play unless muted; others never play
  std::int32_t start = 0;         // song time of the part's start, ticks
  std::int32_t repeatCount = 0;   // passes of the part
  bool started = false;           // handled since the last PlayFrom
  char label[11] = {};
  std::uint8_t keptByte = 0;
};

// A part that the sequencer has started (activeparts.h), as the mixer walks it.
struct ActivePart {
  Part* part = nullptr;
  bool finished = false;  // delivered its last event; the mixer drops the entry
};

// The recorded values of one knob.
struct Knobrec {
  float* knob = nullptr;          // live parameter; none until bound
  std::uint32_t storedRef = 0;    // the knob reference as stored in the file
  bool armed = false;
  std::int32_t cursor = 0;        // current index into the entries
  std::int32_t numEntries = 0;
  std::int32_t capacity = 0;      // entries that times and values hold, >= numEntries
  float baseValue = 0.0f;         // the knob's value where the record holds none
  std::unique_ptr<std::int32_t[]> times;  // ticks, ascending
  std::unique_ptr<float[]> values;        // exactly -1.0: the entry carries no value
  // PlayFrom opened a recording stretch (armed knobrec) that the next Stop splices in. A cursor
  // read from a file is never taken for one.
  bool stretchOpen = false;
};

// The one song: arrangement, play state and knob recordings.
struct Song {
  Song();

  Spart parts[kMaxSparts];
  std::int32_t capacity = kMaxSparts;
  std::int32_t numSparts = 0;
  std::int32_t keptWord = 0;
  char songTexts[kSongTexts][kSongTextBytes] = {};
  Knobrec knobrecs[kMaxKnobrecs];
  std::int32_t numKnobrecs = 0;
  bool recording = false;
  // Work space of the knob splice; both arrays share `scratchCapacity` entries.
  std::unique_ptr<std::int32_t[]> scratchTimes;
  std::unique_ptr<float[]> scratchValues;
  std::int32_t scratchCapacity = kKnobScratchEntries;
  bool playing = false;
  bool caughtUp = false;
  bool loop = false;
  std::int32_t playStart = 0;     // ticks
  std::int32_t songEnd = 491520;  // 48 beats
  std::int32_t loopStart = 327680;  // 32 beats
  std::int32_t songTime = 0;      // the song clock, ticks
  std::int32_t nextSpart = 0;     // first spart the tick scan has not passed
  std::uint8_t rowMute[kRows] = {};  // nonzero byte r-1 mutes row r
  std::int32_t keptWords[2] = {};
  // The parts the sequencer has started, in start order: the mixer hands out their events.
  ActivePart activeParts[kMaxActiveParts] = {};
  std::int32_t activePartCount = 0;
};

extern Gearstack gearstacks[kGearstackSlots];
extern Part* partSlots[kPartSlots];
extern std::int32_t stacklist[kStacklistCapacity];
extern std::int32_t stacklistCount;

// The one Song, created by InitSongModel. Null before.
extern Song* theSong;

extern float songTempo;           // 0..1; SetTempo turns it into framesPer1600Ticks
extern float songVolume;          // 0..1; the loader sets the mix's song level from it
extern std::int32_t versionIndex; // 0..4 for ZEK01..ZEK05, -1 before the first load
extern std::int32_t loopCount;    // loops since the player last started the song

// Start-up: empties every slot and creates the Song (returned and kept in theSong).
// Main thread, once, before the stream runs.
Song* InitSongModel();

// Writes a random name of 3 to 6 letters alternating vowels and consonants into the 64 bytes.
void MakePartName(char name[kPartNameBytes]);

// Ticks of one pass as the sequencer and the player judge it: the end of the last event by
// index, at least 35200.
std::int32_t PartLength(const Part& part);

}  // namespace zek
