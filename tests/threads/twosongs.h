// The two song files the thread tests play, made from the sample song.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "song/songmodel.h"
#include "songfile/samplesong.h"
#include "songfile/songreset.h"
#include "songfile/songwriter.h"
#include "support/tempdir.h"

namespace zek::test {

// "looping.zek" loops after two beats, "ending.zek" ends after two beats, at different tempos.
// The song model is reset afterwards.
inline void WriteTwoSongs(const TempDir& dir) {
  BuildSampleSong();
  songTempo = 1.0f;
  theSong->loop = true;
  theSong->loopStart = 0;
  theSong->songEnd = 20480;
  std::string error;
  ASSERT_TRUE(WriteSong(dir.file("looping.zek").c_str(), 4, &error)) << error;
  songTempo = 0.6f;
  theSong->loop = false;
  ASSERT_TRUE(WriteSong(dir.file("ending.zek").c_str(), 2, &error)) << error;
  ResetSongModel();
}

}  // namespace zek::test
