// Placeholder calibration and fades until the engine lands.
#include "audio/calibration.h"

namespace zek {

void gotostart() {}
float adjustvolume() { return 1.3f; }
void playsong(std::uint32_t) {}
void fadeout(std::uint32_t) {}
bool songplaying() { return false; }
std::uint32_t playseconds() { return 0; }

}  // namespace zek
