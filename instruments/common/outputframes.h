// The output options of chip and vsmp (outputstage.h) over a run of frames, for voices that
// work out a chunk's values first: each frame goes through the same operations as one call of
// the per-frame step, in order.
//
// Any thread (pure functions on the caller's state).
#pragma once

#include "instruments/common/outputstage.h"

namespace zek {

// values[i] = s.Next(values[i], true) for i < count, in place.
inline void SmoothFrames(Smoother& s, float* values, int count) {
  Smoother local = s;  // kept in registers: the stores to `values` cannot change it
  for (int i = 0; i < count; ++i) values[i] = local.Next(values[i], true);
  s = local;
}

}  // namespace zek
