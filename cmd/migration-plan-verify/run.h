// migration-plan-verify from its command line to its exit status.
#ifndef MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_RUN_H_
#define MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_RUN_H_

#include <string>
#include <vector>

#include "internal/platform/host/host.h"

namespace migration_plan_verify {

// Runs the command on args (program name first; may be empty) through host
// (tests hand in fakes), in this order: the options, -order among them;
// the -format value; the baseline, when -baseline is given, read from its
// file or from standard input for "-"; with -base, the merge base of the
// revision and HEAD, found through git (layouts/git_tree.h), whose
// directories git reads while the work tree is read; the plan of each
// directory (those after the options, else the -dir text when given, else
// the baseline's migrations_dir, else the layout's own), planned as
// migration-plan plans it, in the same listing as the other entries the
// directory's rules need; per directory the comparison with the baseline
// or with the base (whose absence makes every script new), with the
// changed scripts read again for their line endings (rules.h); the
// directory's rules, those the base has too marked known; one report for
// all directories, in one write. Returns the exit status:
//   0  no finding fails the check, or a help request
//   1  the check could not be made: an unsupported format, a baseline that
//      cannot be read or is not a plan, a -base that git cannot resolve (no
//      repository, no git, an unknown revision, a shallow clone without the
//      merge base), a directory that cannot be planned or compared, a
//      report that cannot be written
//   2  a malformed command line, an empty -baseline or -base, a -base that
//      starts with "-", -base with -baseline, a flag given twice, -dir with
//      directories after the options, -baseline with several, or an -order
//      other than bytes or numeric among them
//   3  at least one finding fails the check
// Every failure writes one diagnostic line to standard error (a malformed
// command line the usage text after it) and nothing to standard output,
// except a report cut short by its own failed write.
int Run(const std::vector<std::string>& args, host::Host& host);

}  // namespace migration_plan_verify

#endif  // MIGRATION_PLAN_CMD_MIGRATION_PLAN_VERIFY_RUN_H_
