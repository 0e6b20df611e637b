// The one writer of a song file, into a file or into memory: it counts every byte it writes,
// enters each knob (a float driven by a knobrec of theSong) that a watched write passes in the
// knob header, and writes that header at the start when the data is done. The player never
// writes songs; tests, tools and the demo songs do.
//
// Main thread, while nothing renders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/printfformat.h"
#include "songfile/filerefusal.h"
#include "songfile/knobfile.h"

namespace zek {

class KnobWriter {
 public:
  KnobWriter() = default;
  // Closes what is still open.
  ~KnobWriter();
  KnobWriter(const KnobWriter&) = delete;
  KnobWriter& operator=(const KnobWriter&) = delete;

  // Starts over on a new file at `path` (kfopen with "wb"), leaving room for the header. False
  // with errno set when the file cannot be created.
  bool CreateFile(const char* path);
  // Starts over on bytes held in memory (Bytes()), leaving room for the header.
  void CreateInMemory();

  // A write during which knobs are entered in the header (kfwrite). Returns the bytes written.
  std::size_t WriteWatched(const void* src, std::size_t bytes);
  // A write that only counts its bytes (kfwriteplain). Returns the bytes written.
  std::size_t WritePlain(const void* src, std::size_t bytes);
  // Writes the knob header at the start (kfsaveknobs when writing).
  void SaveKnobs();
  // Closes the file (kfclose). Returns fclose's result, 0 for memory.
  int Close();

  // The bytes written so far, header included (memory only).
  const std::vector<std::uint8_t>& Bytes() const { return memory_; }
  // The running byte position (header space included).
  std::int32_t Pos() const;
  std::int32_t HeaderCount() const { return headerCount_; }

  // The first write that failed, or the first knob past the header's room; prefixed with the
  // byte offset it is about.
  bool Refused() const { return refusal_.Recorded(); }
  const char* Refusal() const { return refusal_.Text(); }

 private:
  void Reset();
  void RefuseAt(std::int64_t offset, const char* format, ...) ZEK_PRINTF_FORMAT(3, 4);
  // Puts bytes at the current end of the output.
  bool Put(const void* src, std::size_t bytes);
  std::size_t CountedWrite(const void* src, std::size_t bytes);

  std::FILE* file_ = nullptr;           // the file, when writing one
  bool inMemory_ = false;
  std::vector<std::uint8_t> memory_;    // the bytes, when writing memory
  std::int64_t pos_ = 0;                // kfPos: bytes counted, header space included
  std::int32_t headerCount_ = 0;
  std::int32_t headerFilePos_[kKnobHeaderEntries] = {};
  std::uint32_t headerRef_[kKnobHeaderEntries] = {};
  FileRefusal refusal_;
};

}  // namespace zek
