// The media controls' view of a pass's status.
#include "app/mediastate.h"

#include <cmath>

#include "app/fileuri.h"
#include "app/utf8.h"

namespace zek {
namespace {

constexpr double kFramesPerSecond = 44100.0;  // the engine's output rate
constexpr double kTicksPerFrameUnit = 1600.0;  // framesPer1600Ticks counts frames per this many ticks

// Everything after the last '/', or the whole path when it has none: "/a/b.zek" gives "b.zek".
std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* PlaybackStatusName(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::Playing:
      return "Playing";
    case PlaybackStatus::Paused:
      return "Paused";
    case PlaybackStatus::Stopped:
      return "Stopped";
  }
  // Reached only for a value outside the enumerators.
  return "Stopped";
}

std::int64_t TicksToMicroseconds(std::int64_t ticks, std::int32_t framesPer1600Ticks) {
  if (ticks <= 0 || framesPer1600Ticks <= 0) return 0;
  // With framesPer1600Ticks = 44100, 1600 ticks are 44100 frames, which is 1 s, giving 1000000 µs.
  const double seconds = static_cast<double>(ticks) * framesPer1600Ticks / kTicksPerFrameUnit / kFramesPerSecond;
  return std::llround(seconds * 1e6);
}

MediaState MediaStateFrom(const PlayerStatus& status) {
  MediaState state;
  // With nothing playing the default state stands: Stopped, no track, position 0.
  if (!status.playing) return state;
  state.status = status.paused ? PlaybackStatus::Paused : PlaybackStatus::Playing;
  // With 3 songs, position 2 (0-based) is the last, so Next cannot act.
  state.canGoNext = status.playlistpos + 1 < status.playlistcount;
  // Track ids are 1-based: playlist position 0 gives ".../track/1".
  state.track.trackId = "/org/zekplay/track/" + std::to_string(status.playlistpos + 1);
  state.track.title = ValidUtf8(FileName(status.path));
  state.track.url = FileUri(status.path);
  if (!status.loops) {
    // The ticks are widened to 64 bits before subtracting, so the difference cannot overflow
    // int32; a looping song keeps lengthUs at -1.
    state.track.lengthUs = TicksToMicroseconds(std::int64_t{status.songEnd} - status.playStart, status.framesPer1600Ticks);
  }
  state.positionUs = TicksToMicroseconds(std::int64_t{status.songTime} - status.playStart, status.framesPer1600Ticks);
  state.loopCount = status.loopCount;
  return state;
}

}  // namespace zek
