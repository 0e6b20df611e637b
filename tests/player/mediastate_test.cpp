// What a desktop's media controls see: status, Next, metadata and position from a pass's
// status; file URIs both ways; text made valid UTF-8 for the bus.
#include <gtest/gtest.h>

#include "app/fileuri.h"
#include "app/mediastate.h"
#include "app/utf8.h"

namespace zek {
namespace {

// A playing status in which 1600 ticks are 441 frames. songTime and playStart keep their defaults.
PlayerStatus Playing(std::string_view path, std::int32_t pos, std::int32_t count) {
  PlayerStatus status;
  status.playing = true;
  status.path = path;
  status.playlistpos = pos;
  status.playlistcount = count;
  status.framesPer1600Ticks = 441;  // 1600 ticks are 10 ms
  status.songEnd = 160000;          // 1 s
  return status;
}

// Next is offered only when a song follows the current one: position 0 of 2 can go next, and
// position 1 of 2 cannot. Pausing does not change this, and a default status is Stopped with an
// empty track.
TEST(MediaState, StatusAndNextFollowThePass) {
  struct Case {
    const char* what;
    PlayerStatus status;
    PlaybackStatus expected;
    bool canGoNext;
  };
  PlayerStatus paused = Playing("/a.zek", 0, 2);
  paused.paused = true;
  const Case cases[] = {
      {"before the first song", PlayerStatus{}, PlaybackStatus::Stopped, false},
      {"first of two", Playing("/a.zek", 0, 2), PlaybackStatus::Playing, true},
      {"last of two", Playing("/b.zek", 1, 2), PlaybackStatus::Playing, false},
      {"paused", paused, PlaybackStatus::Paused, true},
  };
  for (const Case& c : cases) {
    const MediaState state = MediaStateFrom(c.status);
    EXPECT_EQ(state.status, c.expected) << c.what;
    EXPECT_EQ(state.canGoNext, c.canGoNext) << c.what;
  }
  EXPECT_STREQ(PlaybackStatusName(PlaybackStatus::Paused), "Paused");
  EXPECT_EQ(MediaStateFrom(PlayerStatus{}).track, MediaTrack{}) << "no song: no track";
}

// The track id counts from 1, so position 2 becomes track/3. The length is 160000 ticks, from
// playStart to songEnd, which is 1 s. The position is 80000 ticks past the start, which is 0.5 s.
TEST(MediaState, TrackNamesTheFileAndItsPlaceAndLengthOnlyWhenItEndsByItself) {
  PlayerStatus status = Playing("/music/x y.zek", 2, 5);
  status.playStart = 16000;  // 100 ms
  status.songEnd = 16000 + 160000;
  status.songTime = 16000 + 80000;
  MediaState state = MediaStateFrom(status);
  EXPECT_EQ(state.track.trackId, "/org/zekplay/track/3");
  EXPECT_EQ(state.track.title, "x y.zek");
  EXPECT_EQ(state.track.url, "file:///music/x%20y.zek");
  EXPECT_EQ(state.track.lengthUs, 1000000) << "from the play start to the end";
  EXPECT_EQ(state.positionUs, 500000);

  status.loops = true;
  EXPECT_EQ(MediaStateFrom(status).track.lengthUs, -1) << "a looping song has no length";
  status.songTime = 0;  // looped back before the play start
  EXPECT_EQ(MediaStateFrom(status).positionUs, 0);
}

// With 441 frames per 10 ms, a second holds 44100 frames. So 281.6 frames give 6385.5 µs, which is
// expected as 6385. Negative ticks and a tempo of 0 both give 0.
TEST(MediaState, TicksBecomeMicrosecondsAtTheSongsTempo) {
  EXPECT_EQ(TicksToMicroseconds(1600, 441), 10000);
  EXPECT_EQ(TicksToMicroseconds(10240, 44), 6385);  // one beat at the start-up tempo: 281.6 frames
  EXPECT_EQ(TicksToMicroseconds(2147483647, 65535), 1994548480813) << "no overflow at the extremes";
  EXPECT_EQ(TicksToMicroseconds(-5, 441), 0);
  EXPECT_EQ(TicksToMicroseconds(1600, 0), 0) << "no tempo yet";
}

// Each byte outside the kept set is written as % and two uppercase hex digits, even a byte that is
// not valid UTF-8, such as \xe9. "/", "~", "-", "_" and "." stay as they are. A relative or empty
// path gives an empty URI.
TEST(FileUri, PathIsPercentEncodedByteForByte) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b.zek", "file:///a/b.zek"},
      {"/a b/#?%.zek", "file:///a%20b/%23%3F%25.zek"},
      {"/caf\xc3\xa9/\xe9.zek", "file:///caf%C3%A9/%E9.zek"},
      {"/~-_.", "file:///~-_."},
      {"relative.zek", ""},
      {"", ""},
  };
  for (const auto& [path, uri] : cases) EXPECT_EQ(FileUri(path), uri) << path;
}

// The scheme is matched in any case, an empty or "localhost" host is accepted, and hex digits may
// be lowercase. Another scheme or host, a missing path, a bad or NUL escape, a query, a fragment
// or empty text is refused. When refused, the output is left untouched and an error is filled in.
TEST(FileUri, UriIsReadBackIntoItsPathOrRefused) {
  const std::pair<const char*, const char*> good[] = {
      {"file:///a%20b/c.zek", "/a b/c.zek"},
      {"FILE://localhost/x.zek", "/x.zek"},
      {"file:/x.zek", "/x.zek"},
      {"file:///caf%C3%a9", "/caf\xc3\xa9"},
  };
  for (const auto& [uri, path] : good) {
    std::string read;
    std::string error;
    EXPECT_TRUE(PathFromFileUri(uri, &read, &error)) << uri << ": " << error;
    EXPECT_EQ(read, path) << uri;
    EXPECT_EQ(FileUri(read).empty(), false);
  }
  for (const char* bad : {"http://x/a.zek", "file://server/a.zek", "file://", "file:a.zek", "file:///a%2",
                          "file:///a%zz", "file:///a%00b", "file:///a?b", "file:///a#b", ""}) {
    std::string read = "unchanged";
    std::string error;
    EXPECT_FALSE(PathFromFileUri(bad, &read, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(read, "unchanged") << bad;
  }
}

// r is U+FFFD in UTF-8. Every byte that cannot start or continue a valid sequence becomes one r,
// so an overlong pair gives two and an encoded surrogate gives three. A NUL byte is valid and is
// kept.
TEST(ValidUtf8, EachBadByteBecomesOneReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain.zek", "plain.zek"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
      {"caf\xe9.zek", "caf" + r + ".zek"},
      {"\xc0\xaf", r + r},              // overlong
      {"\xed\xa0\x80", r + r + r},      // a surrogate
      {"cut \xe2\x82", "cut " + r + r}, // cut short at the end
      {std::string(1, '\0') + "x", std::string(1, '\0') + "x"},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(ValidUtf8(text), valid) << text;
}

}  // namespace
}  // namespace zek
