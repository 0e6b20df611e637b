// Writes the demo songs into a directory (default: ./demo): short pieces that between them play
// every instrument type, each through gapan effects and with recorded knob movements.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/random.h"
#include "tools/demo/songs.h"

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "demo";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  zek::srand(1);  // part names are drawn at random: the same songs on every build
  struct Piece {
    const char* file;
    bool (*write)(const std::string&, std::string*);
  };
  const Piece pieces[] = {{"1-lantern.zek", zek::demo::Lantern},
                          {"2-tidepool.zek", zek::demo::Tidepool},
                          {"3-firefly.zek", zek::demo::Firefly},
                          {"4-undertow.zek", zek::demo::Undertow}};
  for (const Piece& piece : pieces) {
    const std::string path = (dir / piece.file).string();
    std::string error;
    if (!piece.write(path, &error)) {
      std::fprintf(stderr, "demosongs: cannot write %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
