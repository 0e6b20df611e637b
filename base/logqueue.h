// The fixed-size queue that carries log lines from the thread that renders to the thread that
// writes the log file: lock-free between its one producer and its one consumer, never allocating.
// A line that finds the queue full is dropped and counted; the count reaches the file as a line
// of its own, where the lost lines were.
//
// Threads: Push on one producer thread at a time (the thread inside the render callback);
// DrainTo and Empty on one consumer at a time (the debug log calls them under its lock).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace zek {

constexpr int kLogLineBytes = 1024;             // a line with its terminating zero; longer is cut
constexpr std::uint32_t kQueuedLogLines = 256;  // lines the queue holds before it drops

class LogLineQueue {
 public:
  // Formats the line into the next free slot. False when the queue is full: the line is then
  // dropped and counted.
  bool Push(const char* format, va_list args, bool lineEnd);
  // True when every slot holds a line that has not been drained.
  bool Full() const;
  // True when there is nothing to drain: no line and no count of dropped lines.
  bool Empty() const;
  // Writes every queued line to `file`, oldest first. Dropped lines are reported as
  // "debuglog: N lines dropped" before the first line that was queued after them, or at the end.
  void DrainTo(std::FILE* file);

 private:
  struct Line {
    char text[kLogLineBytes];
    bool lineEnd;
    std::int32_t droppedBefore;  // lines dropped between the previous line and this one
  };

  Line lines_[kQueuedLogLines] = {};
  std::atomic<std::uint32_t> pushed_{0};   // lines pushed so far, wrapping; written by the producer
  std::atomic<std::uint32_t> drained_{0};  // lines drained so far, wrapping; written by the consumer
  std::atomic<std::int32_t> dropped_{0};   // dropped since the last line that made it in
};

// How often the calling thread has opened the debug log's file to write to it (debuglog.cpp):
// it stays 0 on a thread whose lines only go through the queue. Any thread.
unsigned long debuglogfilewrites();

}  // namespace zek
