#include "internal/check/finding.h"

namespace check {

std::string_view KindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kChanged:
      return "changed";
    case FindingKind::kRemoved:
      return "removed";
    case FindingKind::kInserted:
      return "inserted";
    case FindingKind::kRollbackRemoved:
      return "rollback-removed";
    case FindingKind::kAdded:
      return "added";
    case FindingKind::kRollbackAdded:
      return "rollback-added";
    case FindingKind::kLineEndings:
      return "line-endings";
    case FindingKind::kDuplicateVersion:
      return "duplicate-version";
    case FindingKind::kUnnumbered:
      return "unnumbered";
    case FindingKind::kRollbackMissing:
      return "rollback-missing";
    case FindingKind::kMisnamed:
      return "misnamed";
    case FindingKind::kOrphanRollback:
      return "orphan-rollback";
  }
  return "";
}

bool Fails(FindingKind kind) {
  switch (kind) {
    case FindingKind::kAdded:
    case FindingKind::kRollbackAdded:
    case FindingKind::kLineEndings:
    case FindingKind::kMisnamed:
    case FindingKind::kOrphanRollback:
      return false;
    default:
      return true;
  }
}

}  // namespace check
