// The dbmate layout: not read yet.
#include "internal/layouts/layout.h"
#include "internal/platform/host/path.h"

namespace layouts {

namespace {

class DbmateLayout final : public Layout {
 public:
  std::string_view Name() const override { return "dbmate"; }
  std::string_view DefaultDir() const override { return "db/migrations"; }
  bool HasRollbacks() const override { return true; }
  check::RunKey Key(std::string_view version) const override {
    check::RunKey key;
    key.Script = std::string(version);
    return key;
  }
  bool Numbered() const override { return false; }
  errors::Error Read(Tree&, std::string_view dir, Scan* scan) const override {
    *scan = Scan();
    return errors::Error::New("no dbmate migrations found in " + PlannedDir(dir, DefaultDir()));
  }
  std::string PathOf(host::PathStyle style, std::string_view dir, std::string_view version,
                     bool) const override {
    return host::Join(style, PlannedDir(dir, DefaultDir()), std::string(version) + ".sql");
  }
};

}  // namespace

const Layout& Dbmate() {
  static const DbmateLayout layout;
  return layout;
}

}  // namespace layouts
