// The file a render writes. A regular file (or a name where nothing exists yet) is written
// under a temporary name in the same directory and takes the target's place only once it is
// complete and on disk, so an interrupted or failed render never leaves a cut-short file nor
// destroys the file that was there. A device (such as /dev/null) is written in place: it
// cannot be replaced. A pipe or a socket is refused: the WAV header is completed last, which
// needs a file that can be written again at its start.
//
// Main thread only.
#pragma once

#include <string>

namespace zek {

class OutputFile {
 public:
  OutputFile() = default;
  // Removes the temporary file of an output that was never committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output for writing. False, with the reason and the path in *error, when it
  // cannot be written (nothing is left behind then).
  bool Open(const std::string& path, std::string* error);

  // The descriptor to write to; -1 before Open and after Commit or Discard.
  int fd() const { return fd_; }
  // True when the output goes to a temporary file that Commit renames over the target.
  bool replaces() const { return !temporaryPath_.empty(); }
  const std::string& temporaryPath() const { return temporaryPath_; }

  // Puts the finished output in place: flushed to disk, closed and renamed over the target.
  // False, with the reason in *error, when any step fails; the temporary file is removed and
  // the target keeps what it held.
  bool Commit(std::string* error);
  // Abandons the output: the temporary file is removed, the target is left as it was.
  void Discard();

 private:
  bool OpenInPlace(std::string* error);
  bool OpenTemporary(const std::string& target, std::string* error);
  std::string Fault(const std::string& what) const;

  std::string path_;           // as the user named it, for messages
  std::string targetPath_;     // the file Commit replaces: path_ with its symbolic links resolved
  std::string directory_;      // the target's directory, where the temporary lives
  std::string temporaryPath_;  // empty when written in place
  int fd_ = -1;
};

}  // namespace zek
