// AppendFiles on the largest hand-over a player accepts (1 MiB): the main loop runs it in one
// pass, so its time is a pause of the status line and the keys. Three texts: short paths far
// beyond the 1024 entries, paths over 255 bytes, and paths that fit the list.
#include <benchmark/benchmark.h>

#include <string>

#include "app/playlist.h"

namespace zek {
namespace {

constexpr std::size_t kHandOverBytes = (1u << 20) - 1;  // the cap, less the terminating zero

std::string HandOverText(std::size_t pathBytes) {
  std::string text;
  const std::string path = "/" + std::string(pathBytes - 1, 'p');
  while (text.size() + path.size() + 3 <= kHandOverBytes) AppendQuotedPath(text, path);
  return text;
}

void BM_AppendFilesHandOver(benchmark::State& state) {
  const std::string text = HandOverText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Playlist playlist;
    const std::vector<std::string> lines = AppendFiles(playlist, text);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
// 8-byte paths: about 100,000 entries, all but 1024 skipped; 300 bytes: all too long;
// 255 bytes: about 4000, the list fills.
BENCHMARK(BM_AppendFilesHandOver)->Arg(8)->Arg(300)->Arg(255)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zek
