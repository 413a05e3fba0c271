#pragma once

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

// Text lines over file descriptors: complete lines read from one (waiting at most a given time, never
// blocking beyond it) and lines written, each flushed at once, to another.
class LineChannel {
 public:
  // out must stay open for the channel's lifetime; the channel does not close it.
  LineChannel(int inFd, std::FILE* out) : mInFd(inFd), mOut(out) {}

  // Waits up to timeout for input and reads what is there. False once the input has ended and every line
  // has been taken.
  bool Poll(std::chrono::milliseconds timeout);
  // The next complete line without its end, if any.
  bool Next(std::string& line);
  // One line (a newline is added), flushed, so the reader sees it at once.
  void Write(const std::string& line);

 private:
  static constexpr size_t kMaxLineLength = 16 * 1024 * 1024;

  int mInFd;
  std::FILE* mOut;
  std::string mPartial;
  std::deque<std::string> mLines;
  bool mEnded = false;
  bool mOverlong = false;
};
