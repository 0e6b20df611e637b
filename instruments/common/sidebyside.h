// Two voices' pitch passes over the same chunk, side by side. Each voice's periods are a chain
// of dependent steps; wherever both voices run steady frames with moving periods, one loop
// moves both chains, so that the processor overlaps them. Every other frame or run goes
// through its own voice's walk alone.
//
// Threads: inside the mix, as the voices' renders.
#pragma once

#include <cstdint>

namespace zek {

// `Walk` has Done(), SteadyRun() (the steady frames from here; 0 or less before frames that
// go through the clocks), PitchMoves() (the periods move in those steady frames) and Next()
// (its next run or frames alone). `passTwo(run)` moves both walks `run` steady frames at once.
template <typename Walk, typename PassTwo>
void WalkSideBySide(Walk& a, Walk& b, PassTwo&& passTwo) {
  while (!a.Done() && !b.Done()) {
    const std::int32_t runA = a.SteadyRun();
    const std::int32_t runB = b.SteadyRun();
    if (runA > 0 && runB > 0 && a.PitchMoves() && b.PitchMoves()) {
      passTwo(runA < runB ? runA : runB);
      continue;
    }
    if (runA <= 0 || !a.PitchMoves()) a.Next();
    if (runB <= 0 || !b.PitchMoves()) b.Next();
  }
  while (!a.Done()) a.Next();
  while (!b.Done()) b.Next();
}

}  // namespace zek
