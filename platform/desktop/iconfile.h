// The notification icon's image: "icon.ico" from the current directory when it is there and
// readable, read with gdk-pixbuf's ICO loader into an ARGB pixmap; otherwise the built-in icon.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zek {

constexpr const char* kIconFileName = "icon.ico";  // relative: resolved against the current directory
constexpr std::size_t kMaxIconFileBytes = 4u << 20;  // far above any icon of 256 x 256 pixels at most
constexpr int kMaxIconPixels = 256;                  // the ICO format's largest side

struct Pixmap {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> argb;  // A R G B per pixel (network order), rows top down
};

enum class IconFileResult {
  Loaded,
  Missing,  // not there or not readable: the built-in icon, without a word
  Bad,      // there but no usable icon: the built-in icon, with a warning
};

// Reads the icon file at `path` into *pixmap. Bad, with the reason in *error, for a file that
// is not a regular file, is larger than kMaxIconFileBytes, is no ICO image or has a side
// larger than kMaxIconPixels.
IconFileResult ReadIconFile(const std::string& path, Pixmap* pixmap, std::string* error);

// The built-in icon's pixmaps.
std::vector<Pixmap> BuiltinPixmaps();

// The icon to show: "icon.ico"'s image, or the built-in icon. A bad file is logged, once
// until the outcome changes.
class IconSource {
 public:
  std::vector<Pixmap> Load();

 private:
  std::string lastWarning_;
};

}  // namespace zek
