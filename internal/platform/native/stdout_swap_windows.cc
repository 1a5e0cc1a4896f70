/*
 * Swaps the process's standard output handle for a pipe's write end and puts the saved handle back
 * in the destructor. Both ends are kept in members, because replacing the standard handle does not
 * close the old one, and the destructor closes them. Error codes are Win32 error values, and with
 * no full device, ToFullDevice returns false and FullDeviceCode returns 0.
 */
#include <windows.h>

#include "internal/platform/native/stdout_swap.h"

namespace host {

namespace {

HANDLE Handle(long long value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }

long long Value(HANDLE handle) {
  return static_cast<long long>(reinterpret_cast<intptr_t>(handle));
}

}  // namespace

// The handles are kept as numbers; -1 (INVALID_HANDLE_VALUE) means none.
StdoutSwap::StdoutSwap() {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, nullptr, 1 << 16)) return;
  saved_ = Value(::GetStdHandle(STD_OUTPUT_HANDLE));
  if (!::SetStdHandle(STD_OUTPUT_HANDLE, write_end)) {
    ::CloseHandle(read_end);
    ::CloseHandle(write_end);
    saved_ = -1;
    return;
  }
  reader_ = Value(read_end);
  writer_ = Value(write_end);
  ok_ = true;
}

StdoutSwap::~StdoutSwap() {
  // This is keyed on ok_ rather than saved_, because a saved INVALID_HANDLE_VALUE is stored as -1
  // and must still be put back.
  if (ok_) ::SetStdHandle(STD_OUTPUT_HANDLE, Handle(saved_));
  if (reader_ != -1) ::CloseHandle(Handle(reader_));
  if (writer_ != -1) ::CloseHandle(Handle(writer_));
}

std::string StdoutSwap::Drain() {
  DWORD available = 0;
  if (!::PeekNamedPipe(Handle(reader_), nullptr, 0, nullptr, &available, nullptr)) return {};
  std::string bytes(available, '\0');
  DWORD got = 0;
  // Reading exactly the peeked count keeps ReadFile from blocking on an empty pipe. On failure, an
  // empty string is returned.
  if (available > 0 && !::ReadFile(Handle(reader_), bytes.data(), available, &got, nullptr)) {
    got = 0;
  }
  bytes.resize(got);
  return bytes;
}

void StdoutSwap::CloseReader() {
  ::CloseHandle(Handle(reader_));
  reader_ = -1;
}

bool StdoutSwap::ToFullDevice() { return false; }

int StdoutSwap::MissingKinds() { return 2; }

void StdoutSwap::ToMissing(int kind) {
  ::SetStdHandle(STD_OUTPUT_HANDLE, kind == 0 ? nullptr : INVALID_HANDLE_VALUE);
}

// ERROR_NO_DATA on Windows, ERROR_PIPE_NOT_CONNECTED under wine.
bool StdoutSwap::IsGoneReaderCode(int code) {
  return code == static_cast<int>(ERROR_NO_DATA) ||
         code == static_cast<int>(ERROR_PIPE_NOT_CONNECTED);
}

int StdoutSwap::MissingCode() { return static_cast<int>(ERROR_INVALID_HANDLE); }

int StdoutSwap::FullDeviceCode() { return 0; }

}  // namespace host
