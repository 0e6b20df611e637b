// What a desktop's media controls see of the player: playback status, whether Next can act,
// the current track's metadata and position, derived from the status of one pass.
//
// Pure functions; main thread (they read the pass's status).
#pragma once

#include <cstdint>
#include <string>

#include "app/frontend.h"

namespace zek {

enum class PlaybackStatus { Playing, Paused, Stopped };

// "Playing", "Paused" or "Stopped", as media player interfaces name them.
const char* PlaybackStatusName(PlaybackStatus status);

// The track id of "no track", an object path.
inline constexpr const char* kNoTrackId = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

struct MediaTrack {
  std::string trackId = kNoTrackId;  // an object path, one per playlist entry
  std::string title;                 // the file name, valid UTF-8
  std::string url;                   // a percent-encoded file URI; empty when unknown
  std::int64_t lengthUs = -1;        // microseconds; -1 for a song that loops instead of ending

  bool operator==(const MediaTrack&) const = default;
};

struct MediaState {
  PlaybackStatus status = PlaybackStatus::Stopped;
  bool canGoNext = false;  // false on the last song, where Next is dropped
  MediaTrack track;
  std::int64_t positionUs = 0;  // microseconds on the song clock since the song's play start
  std::int32_t loopCount = 0;   // a new loop moves the position back
};

MediaState MediaStateFrom(const PlayerStatus& status);

// Song clock ticks as microseconds at `framesPer1600Ticks`; 0 for a negative span or an unset
// tempo.
std::int64_t TicksToMicroseconds(std::int64_t ticks, std::int32_t framesPer1600Ticks);

}  // namespace zek
