// For the host contract test: the process's standard output swapped for a
// pipe, a full device or nothing, so that Native().out can be written to
// and what it did read back. One implementation per host, like the host
// itself.
#ifndef MIGRATION_PLAN_INTERNAL_PLATFORM_NATIVE_STDOUT_SWAP_H_
#define MIGRATION_PLAN_INTERNAL_PLATFORM_NATIVE_STDOUT_SWAP_H_

#include <string>

namespace host {

// Swaps standard output for the write end of a pipe on construction and
// puts the original back on destruction.
class StdoutSwap {
 public:
  StdoutSwap();
  ~StdoutSwap();
  StdoutSwap(const StdoutSwap&) = delete;
  StdoutSwap& operator=(const StdoutSwap&) = delete;

  // Whether the swap took place; nothing else works without it.
  bool ok() const { return ok_; }
  // What the pipe holds now, without waiting for more.
  std::string Drain();
  // The pipe's reader goes away.
  void CloseReader();
  // Standard output becomes a device that is always full; false when the
  // host has none.
  bool ToFullDevice();
  // The ways standard output can be missing on this host (a closed
  // descriptor; a null or an invalid handle), numbered from 0.
  static int MissingKinds();
  void ToMissing(int kind);

  // The host's error codes for a write to a pipe whose reader has gone, to
  // a missing standard output and to a full device.
  static bool IsGoneReaderCode(int code);
  static int MissingCode();
  static int FullDeviceCode();

 private:
  // Descriptors or handles, -1 when there is none.
  bool ok_ = false;
  long long saved_ = -1;   // the original standard output
  long long reader_ = -1;  // the pipe's read end
  long long writer_ = -1;  // its write end, where the host needs it kept
};

}  // namespace host

#endif  // MIGRATION_PLAN_INTERNAL_PLATFORM_NATIVE_STDOUT_SWAP_H_
