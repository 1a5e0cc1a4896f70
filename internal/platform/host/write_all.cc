#include "internal/platform/host/host.h"

namespace host {

Error WriteAll(OutputStream& stream, std::string_view data) {
  while (!data.empty()) {
    std::size_t written = 0;
    Error err = stream.WriteSome(data.data(), data.size(), &written);
    if (err) return err;
    // A host that takes nothing and names no failure would have us spin.
    if (written == 0) return Error::New("short write");
    data.remove_prefix(written < data.size() ? written : data.size());
  }
  return Error();
}

}  // namespace host
