/*
 * Swaps descriptor 1 for a pipe's write end and keeps a duplicate of the original, which the
 * destructor copies back onto descriptor 1. The read end is non-blocking, so Drain returns only
 * what is already buffered. The pipe's write end is held only as descriptor 1, so closing or
 * replacing standard output also closes it. Error codes are errno values.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "internal/platform/native/stdout_swap.h"

namespace host {

namespace {

int Fd(long long value) { return static_cast<int>(value); }

}  // namespace

StdoutSwap::StdoutSwap() {
  // What the test framework has buffered goes to the real output first.
  std::fflush(stdout);
  int ends[2];
  if (::pipe(ends) != 0) return;
  saved_ = ::dup(STDOUT_FILENO);
  if (saved_ < 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  ::close(ends[1]);
  reader_ = ends[0];
  ::fcntl(Fd(reader_), F_SETFL, ::fcntl(Fd(reader_), F_GETFL) | O_NONBLOCK);
  ok_ = true;
}

StdoutSwap::~StdoutSwap() {
  if (saved_ >= 0) {
    ::dup2(Fd(saved_), STDOUT_FILENO);
    ::close(Fd(saved_));
  }
  if (reader_ >= 0) ::close(Fd(reader_));
}

std::string StdoutSwap::Drain() {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(Fd(reader_), buffer, sizeof buffer);
    // Zero means every write end is closed, and -1 with EAGAIN means the pipe is empty for now;
    // either one ends the drain.
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

void StdoutSwap::CloseReader() {
  ::close(Fd(reader_));
  reader_ = -1;
}

bool StdoutSwap::ToFullDevice() {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return false;
  const bool swapped = ::dup2(full, STDOUT_FILENO) >= 0;
  ::close(full);
  return swapped;
}

int StdoutSwap::MissingKinds() { return 1; }

// This also closes the pipe's write end, and the destructor's dup2 still restores the saved
// descriptor.
void StdoutSwap::ToMissing(int) { ::close(STDOUT_FILENO); }

bool StdoutSwap::IsGoneReaderCode(int code) { return code == EPIPE; }

int StdoutSwap::MissingCode() { return EBADF; }

int StdoutSwap::FullDeviceCode() { return ENOSPC; }

}  // namespace host
