/*
 * Reads bytes from an input descriptor, splits them at newlines into a queue of complete lines,
 * and writes lines to an output stream, flushing each one. Poll fills the queue and Next drains
 * it; Poll turns false only once input has ended and the queue is empty.
 */
#include "LineChannel.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool LineChannel::Poll(std::chrono::milliseconds timeout) {
  if (!mEnded) {
    pollfd p{mInFd, POLLIN, 0};
    // A negative timeout becomes 0, a non-blocking check, since poll would wait forever on -1.
    const int ready = ::poll(&p, 1, int(timeout.count() < 0 ? 0 : timeout.count()));
    if (ready > 0) {
      char buffer[65536];
      const ssize_t n = ::read(mInFd, buffer, sizeof buffer);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) {
          if (buffer[i] == '\n') {
            // A line flagged overlong is skipped here, and the flag clears at its newline.
            if (!mOverlong) mLines.push_back(std::move(mPartial));
            mPartial.clear();
            mOverlong = false;
          } else if (mPartial.size() < kMaxLineLength) {
            mPartial.push_back(buffer[i]);
          } else {
            // A line beyond any sensible message is dropped whole rather than cut into a wrong one.
            mOverlong = true;
          }
        }
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // EINTR and EAGAIN leave the channel open for the next Poll.
        mEnded = true;
      }
    }
  }
  // Lines still queued at end of input keep this true until Next has taken each.
  return !(mEnded && mLines.empty());
}

bool LineChannel::Next(std::string& line) {
  if (mLines.empty()) return false;
  line = std::move(mLines.front());
  mLines.pop_front();
  return true;
}

void LineChannel::Write(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), mOut);
  std::fputc('\n', mOut);
  std::fflush(mOut);
}
