// Placeholder knob automation until the engine lands.
#include "song/knobautomation.h"

namespace zek {

void PrepareKnobrecs(Song&) {}
void PlayKnobrecs(Song&) {}
void SpliceKnobrec(Song&, int) {}

}  // namespace zek
