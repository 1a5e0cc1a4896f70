/*
 * Gives each FindingKind its printed name and its verdict, groups kinds into comparison kinds and
 * entry kinds, and converts between a kind and its index in the enum's declared order, which
 * kKindCount bounds. FailsCheck applies Fails to one finding and adds two exceptions: known
 * findings and renamed findings that keep their number.
 */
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
    case FindingKind::kRepeatableChanged:
      return "repeatable-changed";
    case FindingKind::kMalformed:
      return "malformed";
    case FindingKind::kRenamed:
      return "renamed";
    case FindingKind::kOutOfOrder:
      return "out-of-order";
    case FindingKind::kMissingScript:
      return "missing-script";
    case FindingKind::kUnlisted:
      return "unlisted";
    case FindingKind::kSumMismatch:
      return "sum-mismatch";
    case FindingKind::kSumMissing:
      return "sum-missing";
  }
  // Reached only for a value outside the enumerators, such as one cast from an index at or beyond
  // kKindCount.
  return "";
}

bool Fails(FindingKind kind) {
  switch (kind) {
    case FindingKind::kAdded:
    case FindingKind::kRollbackAdded:
    case FindingKind::kLineEndings:
    case FindingKind::kMisnamed:
    case FindingKind::kOrphanRollback:
    case FindingKind::kRepeatableChanged:
      return false;
    // Every kind not listed above fails, so a new enumerator fails the check unless it is added to
    // the passing list.
    default:
      return true;
  }
}

bool FailsCheck(const Finding& finding) {
  // Known is tested first, so a finding the base already has never fails, whatever its kind.
  if (finding.Known || !Fails(finding.Kind)) return false;
  // A renamed finding with a Number passes, e.g. "renamed 0005_add_order number=5" in the tests,
  // while "renamed 0007_a with=0005_a" without one fails.
  return !(finding.Kind == FindingKind::kRenamed && !finding.Number.empty());
}

// Duplicate-version, unnumbered, rollback-missing and the layout kinds such as out-of-order are
// not listed, so they count as findings of the directory's own rules.
bool IsComparisonKind(FindingKind kind) {
  switch (kind) {
    case FindingKind::kChanged:
    case FindingKind::kRemoved:
    case FindingKind::kInserted:
    case FindingKind::kRollbackRemoved:
    case FindingKind::kAdded:
    case FindingKind::kRollbackAdded:
    case FindingKind::kLineEndings:
    case FindingKind::kRepeatableChanged:
    case FindingKind::kRenamed:
      return true;
    default:
      return false;
  }
}

// The cast has no range check; callers keep i below kKindCount, and indices follow the declaration
// order because no enumerator is given a value.
FindingKind KindAt(std::size_t i) { return static_cast<FindingKind>(i); }

std::size_t KindIndex(FindingKind kind) { return static_cast<std::size_t>(kind); }

bool IsEntryKind(FindingKind kind) {
  switch (kind) {
    case FindingKind::kMisnamed:
    case FindingKind::kOrphanRollback:
    case FindingKind::kMalformed:
    case FindingKind::kUnlisted:
    case FindingKind::kSumMismatch:
    case FindingKind::kSumMissing:
      return true;
    default:
      return false;
  }
}

}  // namespace check
