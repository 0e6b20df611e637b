// zekplay: plays song files of the modular synthesizer in real time.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "app/debuglog.h"

int main(int argc, char** argv) {
  CLI::App app{"zekplay: plays song files of the modular synthesizer in real time"};
  app.set_version_flag("--version", std::string("zekplay ") + ZEK_VERSION);
  std::vector<std::string> files;
  std::string logFile;
  app.add_option("files", files, "Song files to play, in order");
  app.add_option("--log", logFile, "Write the debug log to FILE");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }
  if (!logFile.empty()) zek::setdebuglog(logFile.c_str());
  if (files.empty()) {
    std::fprintf(stderr, "usage: zekplay [options] FILE... (zekplay --help for more)\n");
    return 0;
  }
  std::fprintf(stderr, "zekplay: playing is not built yet\n");
  return 0;
}
