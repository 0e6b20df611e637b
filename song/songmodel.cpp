// The global song model, part creation and part names.
#include "song/songmodel.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/debuglog.h"
#include "base/random.h"

namespace zek {

Gearstack gearstacks[kGearstackSlots];
Part* partSlots[kPartSlots] = {};
std::int32_t stacklist[kStacklistCapacity] = {};
std::int32_t stacklistCount = 0;
Song* theSong = nullptr;
float songTempo = 0.5f;
float songVolume = 0.5f;
std::int32_t versionIndex = -1;
std::int32_t loopCount = 0;

Part::Part(std::int32_t slot) : id(slot) {
  // rand() % 301 + 100 gives 100..400; the Y line below gives 100..300.
  viewPosX = rand() % 301 + 100;
  viewPosY = rand() % 201 + 100;
  MakePartName(name);
}

Song::Song()
    : scratchTimes(new std::int32_t[kKnobScratchEntries]),
      scratchValues(new float[kKnobScratchEntries]) {}

Song* InitSongModel() {
  debuglog("init instruments");
  for (Gearstack& slot : gearstacks) slot = Gearstack{};
  stacklistCount = 0;
  for (Part*& part : partSlots) part = nullptr;
  // The Song lives in a function-local static, so it outlives the call. A later call destroys the
  // earlier Song and repoints theSong.
  static std::unique_ptr<Song> song;
  song = std::make_unique<Song>();
  theSong = song.get();
  songTempo = 0.5f;
  songVolume = 0.5f;
  debuglog("main: set song");
  return theSong;
}

// Starts with a vowel or a consonant at random, then alternates. From the fourth letter on, each
// letter has a one-in-six draw to end the name first, so names run 3 to 6 letters.
void MakePartName(char name[kPartNameBytes]) {
  static const char vowels[] = "aoueiy";
  static const char consonants[] = "bcdfghjklmnpqrstvwxz";
  // Zeroing all 64 bytes leaves the name NUL-terminated at whatever length it stops.
  std::memset(name, 0, kPartNameBytes);
  int vowel = rand() % 2;
  for (int i = 0; i < 6; ++i) {
    const int r = rand();
    const char letter = vowel ? vowels[r % 6] : consonants[r % 20];
    vowel = 1 - vowel;
    if (i >= 3 && rand() % 6 == 0) return;  // the name ends before this letter
    name[i] = letter;
  }
}

std::int32_t PartLength(const Part& part) {
  // Clamps eventCount to 0..events.size(), so a count that disagrees with the vector never indexes
  // past it.
  const std::size_t count = std::min(static_cast<std::size_t>(part.eventCount < 0 ? 0 : part.eventCount), part.events.size());
  if (count == 0) return kMinPartLengthTicks;
  const PartEvent& last = part.events[count - 1];
  // The sum is taken in 64 bits so time + length cannot overflow. The result is then held between
  // 35200 and INT32_MAX. Example: a last event at 40000 with length 800 gives 40800; one at 100
  // with length 200 gives 35200.
  const std::int64_t end = static_cast<std::int64_t>(last.time) + last.length;
  return end < kMinPartLengthTicks ? kMinPartLengthTicks : static_cast<std::int32_t>(end > INT32_MAX ? INT32_MAX : end);
}

}  // namespace zek
