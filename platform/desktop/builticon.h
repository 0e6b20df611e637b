// The project's own icon compiled into the program, for the notification icon when no
// "icon.ico" can be read.
//
// Any thread: the pixmaps are constant.
#pragma once

namespace zek {

struct IconPixmap {
  int width, height;
  const unsigned char* argb;  // width x height pixels, rows top down, each A R G B (network order)
};

// The pixmaps at 16, 22, 32 and 48 pixels, smallest first; *count receives their number.
const IconPixmap* BuiltinIconPixmaps(int* count);

}  // namespace zek
