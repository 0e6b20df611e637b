// The project's own icon compiled into the program: dist/zekplay.svg drawn at build time at
// the sizes a notification area asks for, as a StatusNotifierItem's IconPixmap carries them.
//
// Any thread: constant data, ready before main.
#pragma once

namespace zek {

// One image: rows top to bottom, each pixel four bytes alpha, red, green, blue (ARGB32 in
// network byte order), with straight (not premultiplied) alpha.
struct IconPixmap {
  int width, height;          // pixels
  const unsigned char* argb;  // width * height * 4 bytes
};

// The built-in icon at 16, 22, 32 and 48 pixels square, smallest first; *count receives how
// many there are. The data lives as long as the program.
const IconPixmap* BuiltinIconPixmaps(int* count);

}  // namespace zek
