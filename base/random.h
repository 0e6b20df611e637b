// The program's one pseudo-random generator: the classic linear congruential sequence.
//
// Main thread only (song load, calibration, instrument construction). The audio thread
// never draws from it; instruments that need noise while rendering seed their own.
#pragma once

#include <cstdint>

namespace zek {

constexpr std::uint32_t kRandMax = 32767;

// state = state * 214013 + 2531011 (mod 2^32); returns bits 16..30 of the new state.
int rand();

// Sets the state. Start-up seeds it twice (process identity, then time in seconds); a fixed
// seed given on the command line replaces both so that renders repeat exactly.
void srand(std::uint32_t seed);

// Sets the state and makes every later srand() a no-op, for reproducible runs (--seed).
void fixrandseed(std::uint32_t seed);
// Lets srand() set the state again (tests).
void unfixrandseed();

}  // namespace zek
