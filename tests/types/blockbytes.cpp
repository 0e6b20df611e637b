// Blocks written and loaded in memory through the knob writer and the song reader.
#include "types/blockbytes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/debuglog.h"
#include "base/leio.h"
#include "songfile/knobfile.h"
#include "songfile/knobwriter.h"
#include "songfile/songreader.h"
#include "support/tempdir.h"

namespace zek::test {
namespace {

// The marker word written right after a loaded block; finding it as the next word read shows that
// the load took exactly the block's bytes.
constexpr std::int32_t kTrailer = 0x5A454B21;

// A new file for a debug log, in one directory for the whole run.
std::string LogFile() {
  // One directory lives for the whole run, and the serial makes every call's file name new, so the
  // lines of two loads never share a log.
  static const TempDir dir;
  static int serial = 0;
  return dir.file("log" + std::to_string(++serial));
}

// The 64-byte type key in front of a block.
void WriteKey(KnobWriter& out, const std::string& typeKey) {
  // The buffer starts zeroed and strncpy copies at most 63 characters, so the key always ends with
  // a null inside its 64 bytes; a longer key is cut.
  char key[kTypeNameBytes] = {};
  std::strncpy(key, typeKey.c_str(), sizeof key - 1);
  out.WritePlain(key, sizeof key);
}

// The written song-file bytes, knob header first, once the header is in place.
std::vector<std::uint8_t> Finished(KnobWriter& out) {
  // The knobs are saved before Close so the knob header is in the bytes; a refused writer fails
  // the test, but its bytes are still returned.
  out.SaveKnobs();
  out.Close();
  EXPECT_FALSE(out.Refused()) << out.Refusal();
  return out.Bytes();
}

}  // namespace

std::string WrittenBlock(TypeObject& object, int versionIndex) {
  KnobWriter out;
  out.CreateInMemory();
  EXPECT_TRUE(object.WriteBlock(out, versionIndex)) << "version index " << versionIndex;
  const std::vector<std::uint8_t> bytes = Finished(out);
  // Bytes shorter than the header give an empty body, which the next check fails, so nothing is
  // read past the end.
  const std::string body = bytes.size() < kKnobHeaderBytes
                               ? std::string()
                               : std::string(bytes.begin() + kKnobHeaderBytes, bytes.end());
  EXPECT_GE(body.size(), static_cast<std::size_t>(kTypeNameBytes + 4));
  if (body.size() < kTypeNameBytes + 4) return {};
  // STREQ stops at the first null, so the zero-padded key matches the type name; the substr below
  // drops the 64 key bytes and keeps the size word onward.
  EXPECT_STREQ(body.c_str(), object.typeName()) << "the block starts with the type key";
  return body.substr(kTypeNameBytes);
}

BlockLoad LoadBlock(TypeObject& object, const std::string& block, int versionIndex, Trailer trailer, Log log) {
  KnobWriter out;
  out.CreateInMemory();
  WriteKey(out, object.typeName());
  out.WritePlain(block.data(), block.size());
  if (trailer == Trailer::Follows) out.WritePlain(&kTrailer, 4);
  const std::vector<std::uint8_t> bytes = Finished(out);

  BlockLoad result;
  // The path stays empty when the log is off and is then never used.
  const std::string logPath = log == Log::Kept ? LogFile() : "";
  SongReader in;
  in.OpenMemory(bytes.data(), bytes.size());
  // After the header and the skipped key, the reader stands at the block's size word, where the
  // object's Load expects it.
  in.ReadKnobHeader();
  char key[kTypeNameBytes];
  in.ReadPlain(key, sizeof key);
  // The log is open only around Load, so the returned lines are that load's alone.
  if (log == Log::Kept) setdebuglog(logPath.c_str());
  result.accepted = object.Load(in, versionIndex);
  if (log == Log::Kept) disabledebuglog();
  std::int32_t after = 0;
  // With no trailer written this stays false; otherwise four bytes must be read and equal the
  // marker.
  result.consumedExactly = trailer == Trailer::Follows && in.ReadPlain(&after, 4) == 4 && after == kTrailer;
  result.refused = in.Refused();
  result.refusal = result.refused ? in.Refusal() : "";
  in.Close();
  if (log == Log::Kept) result.log = ReadFile(logPath);
  return result;
}

BlockSequence::BlockSequence(const std::string& typeKey, const std::vector<std::string>& blocks) {
  KnobWriter out;
  out.CreateInMemory();
  for (const std::string& block : blocks) {
    WriteKey(out, typeKey);
    out.WritePlain(block.data(), block.size());
  }
  // The reader reads bytes_ in place, so bytes_ is filled before OpenMemory and, declared first,
  // outlives the reader.
  bytes_ = Finished(out);
  reader_.OpenMemory(bytes_.data(), bytes_.size());
  reader_.ReadKnobHeader();
  left_ = blocks.size();
}

BlockSequence::~BlockSequence() = default;

bool BlockSequence::LoadNext(TypeObject& object, int versionIndex) {
  if (left_ == 0) return false;
  // The count drops before the load, so a refused block still uses up its turn.
  --left_;
  char key[kTypeNameBytes];
  reader_.ReadPlain(key, sizeof key);
  EXPECT_STREQ(key, object.typeName());
  const bool accepted = object.Load(reader_, versionIndex);
  EXPECT_FALSE(reader_.Refused()) << reader_.Refusal();
  // A load counts only when the object accepts it and the reader refuses nothing.
  return accepted && !reader_.Refused();
}

std::int32_t StoredSize(const std::string& block) {
  // A block shorter than the size word has no stored size and reads as 0.
  if (block.size() < 4) return 0;
  return GetInt32(reinterpret_cast<const std::uint8_t*>(block.data()));
}

std::string WithStoredSize(std::string block, std::int32_t size) {
  // A shorter block is padded with zero bytes so the size always has its four bytes.
  if (block.size() < 4) block.resize(4);
  PutInt32(reinterpret_cast<std::uint8_t*>(block.data()), size);
  return block;
}

std::size_t ParamAt(TypeKind kind, std::int32_t offset) {
  // For a kind whose stored name takes 64 bytes, offset 8 lies at 4 + 64 + 8 = 76; with no name it
  // lies at 12.
  return 4 + static_cast<std::size_t>(StoredNameBytes(kind)) + static_cast<std::size_t>(offset);
}

}  // namespace zek::test
