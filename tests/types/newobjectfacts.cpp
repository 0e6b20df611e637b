// The new-object facts of every registered type, one row per type key.
#include "types/newobjectfacts.h"

namespace zek::test {
namespace {

// Each helper widens its value to the double that StoredDefault holds for all three field types.
StoredDefault I32(std::int32_t offset, std::int32_t value) { return {offset, FieldType::Int32, double(value)}; }
StoredDefault F32(std::int32_t offset, float value) { return {offset, FieldType::Float, double(value)}; }
StoredDefault U8(std::int32_t offset, std::uint8_t value) { return {offset, FieldType::Byte, double(value)}; }
// The only helper that sets a tolerance; VsmpDefaults uses it for ramp entries, where exact float
// equality could miss by rounding.
StoredDefault Near(std::int32_t offset, float value, double tolerance) {
  return {offset, FieldType::Float, double(value), tolerance};
}
// The same default in `count` fields `stride` bytes apart.
StoredDefault Each(StoredDefault first, std::int32_t count, std::int32_t stride) {
  // Only count and stride change, so the first entry keeps its offset, type and value.
  first.count = count;
  first.stride = stride;
  return first;
}

// The step-sequence head that chip, vsmp and each xnes channel store first: steps 0..2 play
// step 0 and the rest rest (999), lastStep 2, and the shown step -1.
std::vector<StoredDefault> SequenceHead(std::int32_t at) {
  // Steps are Int32s 4 bytes apart. So +8 is step 2, +12 is step 3 and +124 is step 31, and only
  // the first and last resting steps are checked. +128 and +132 follow the 32 steps.
  return {I32(at + 0, 0), I32(at + 8, 0), I32(at + 12, 999), I32(at + 124, 999), I32(at + 128, 2),
          I32(at + 132, -1)};
}

// a is taken by value, so callers may pass the accumulated list and keep the joined result.
std::vector<StoredDefault> Join(std::vector<StoredDefault> a, const std::vector<StoredDefault>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<StoredDefault> XnesDefaults() {
  std::vector<StoredDefault> defaults;
  // Channels are 136 bytes apart, so channel 3's head starts at 408 and its lastStep lies at 536.
  for (std::int32_t channel = 0; channel < 4; ++channel) defaults = Join(defaults, SequenceHead(136 * channel));
  // Each envTables row holds 170 floats from byte 592. Row 3, entry 169 is at 592+4*679=3308, and
  // row 4, entry 0 at 3312 starts the duty tables. The four chanReserved floats end at 592.
  return Join(defaults, {
      Each(F32(576, 0.5f), 4, 4),        // chanReserved
      F32(544, 1.0f), F32(548, 0.0f),    // chanVolume[0], [1]
      F32(592 + 4 * 169, 1.0f),          // envTables[0][169]
      F32(592 + 4 * (3 * 170 + 169), 1.0f),
      F32(592 + 4 * (4 * 170), 0.0f),    // the duty tables start at 0
      F32(4672 + 20, 1.0f),              // envLoopEnd[5]
      F32(4696, 0.95f),                  // envLoopStart[0]
      F32(4744, 0.8f), U8(4748, 1), U8(4749, 0), F32(4756, 0.5f), F32(4764, 0.35f), F32(4768, 1.0f),
      F32(4772, 1.0f), F32(4776, 0.5f), U8(4780, 0), F32(4784, 0.0f), I32(4788, 0),
  });
}

std::vector<StoredDefault> ChipDefaults() {
  // The tables pack end to end. envTable entry 255 sits at 1176, just before widthTable at 1180.
  // 1180+4*256=2204, where the wave begins, and 2204+4*256=3228, where envLoopEnd begins.
  std::vector<StoredDefault> defaults = Join(SequenceHead(0), {
      F32(136, 1.0f), F32(140, 0.0f), F32(144, 0.5f),
      F32(156 + 4 * 255, 1.0f),   // envTable[255]
      F32(1180 + 4 * 100, 0.0f),  // widthTable[100]
      Each(F32(3228, 1.0f), 3, 4), Each(F32(3240, 0.95f), 3, 4),  // envLoopEnd, envLoopStart
      F32(3264, 0.75f), U8(3268, 1), F32(3276, 0.5f), F32(3284, 0.35f), F32(3288, 1.0f), F32(3292, 1.0f),
      F32(3296, 0.5f), U8(3300, 0), F32(3304, 0.0f), I32(3312, 7),
  });
  // The wave: entries 0..230 at 1, 231..240 at 0, 241..245 at 1, 246..255 at -1.
  const std::pair<std::int32_t, float> wave[] = {{0, 1.0f},   {230, 1.0f}, {231, 0.0f},  {240, 0.0f},
                                                 {241, 1.0f}, {245, 1.0f}, {246, -1.0f}, {255, -1.0f}};
  // Only the edges of each run are checked, each at 2204+4*entry; entry 246 is at 3188.
  for (const auto& [entry, value] : wave) defaults.push_back(F32(2204 + 4 * entry, value));
  return defaults;
}

// Entry 101 of envTable sits at byte 544 and must be 0.5 (1 - 69/138) within 1e-6. Entry 170 must
// be within 1e-6 of zero, and entry 171 exactly zero.
std::vector<StoredDefault> VsmpDefaults() {
  return Join(SequenceHead(0), {
      F32(136, 1.0f),
      F32(140 + 4 * 31, 1.0f),                            // envTable[31]
      Near(140 + 4 * 101, 1.0f - 69.0f / 138.0f, 1e-6),   // the release ramp down to entry 170
      Near(140 + 4 * 170, 0.0f, 1e-6), F32(140 + 4 * 171, 0.0f),
      F32(2188, 0.1f), F32(2192, 0.1f), F32(2196, 0.0f), F32(2212, 0.75f), U8(2216, 1), F32(2224, 0.5f),
      F32(2232, 0.35f), F32(2236, 1.0f), F32(2240, 1.0f), F32(2244, 0.5f), U8(2248, 0), I32(2260, 7),
      I32(2276, 36), F32(2280, 0.2857143f), U8(2284, 0), I32(2288, 0),
  });
}

// Each row holds a key, voice count, parameter bytes, stored defaults, (offset, name) knobs and
// offsets that must not start a knob. The xnes block size 4792 ends right after its last default
// at 4788. The non-knob lists include bytes inside a float (4745, 33) and, for gapan, the block
// size 1068 itself.
const NewObjectFacts kFacts[] = {
    {"xnes", 16, 4792, XnesDefaults(),
     {{544, "chanVolume[0]"}, {592 + 4 * (2 * 170 + 17), "envTables[2][17]"}, {4744, "stepSpeed"}, {4784, "glide"}},
     {0, 128, 132, 4745, 4748, 4750, 4780, 4788}},
    {"chip", 16, 3316, ChipDefaults(),
     {{136, "level"}, {1180 + 4 * 17, "widthTable[17]"}, {2204 + 4 * 255, "waveTable[255]"}, {3232, "envLoopEnd[1]"},
      {3304, "glide"}},
     {0, 128, 132, 152, 3230, 3268, 3300, 3308, 3309, 3312}},
    {"protobass", 4, 40,
     {F32(0, 0.0f), F32(4, 1.0f), F32(8, 0.5f), F32(12, 0.2f), F32(16, 0.0f),
      Each(I32(20, 0), 5, 4)},  // the saver's table addresses, kept 0
     {{0, "cutoff"}, {4, "resonance"}, {8, "envMod"}, {12, "envDecay"}, {16, "envCurve"}},
     {2, 20, 24, 36}},
    {"swave", 32, 240,
     {F32(0, 1.0f), Each(F32(4, 0.0f), 11, 4),          // level: slot 0 holds the default tone
      Each(F32(48, 0.5f), 12, 4),                       // speed
      I32(96, 5000), Each(I32(100, 0), 11, 4),          // frameCount
      Each(I32(144, 5), 12, 4), Each(I32(192, 0), 12, 4)},  // triggerMark, dataRef
     {{0, "level[0]"}, {44, "level[11]"}, {52, "speed[1]"}},
     {2, 96, 144, 192, 236}},
    {"vsmp", 16, 2296, VsmpDefaults(),
     {{136, "level"}, {140 + 4 * 17, "envTable[17]"}, {2192, "envLoopEnd[1]"}, {2272, "sampleLoopEnd"}},
     {0, 128, 137, 2216, 2248, 2256, 2276, 2288, 2292}},
    {"gapan", 0, 1068,
     {F32(0, 0.5f), F32(4, 0.5f), U8(8, 0), I32(12, 0), F32(16, 0.25f), F32(20, 0.0f), F32(24, 0.5f),
      F32(28, 0.5f), F32(1056, 0.0f), F32(1060, 0.0f), F32(1064, 0.0f)},
     {{0, "gain"}, {4, "pan"}, {16, "drive"}, {28, "echoDensity"}, {32, "echoTable[0]"}, {52, "echoTable[5]"},
      {1052, "echoTable[255]"}, {1064, "highpass"}},
     {8, 9, 12, 33, 1068}},
};

}  // namespace

// A linear search where the first row with the key wins. An unknown key gives null, which the
// tests report by naming this file.
const NewObjectFacts* FindNewObjectFacts(const std::string& key) {
  for (const NewObjectFacts& facts : kFacts) {
    if (facts.key == key) return &facts;
  }
  return nullptr;
}

}  // namespace zek::test
