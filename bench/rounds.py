#!/usr/bin/env python3
"""Times commands against each other in rounds, for bench/run_bench.sh.

Each round is one hyperfine invocation over all the commands, in an order
that rotates from round to round, so that a burst of load from elsewhere on
the machine falls on every command alike and no command always runs first.
A ratio is taken within each round and reported as the median over the
rounds, with the smallest and the largest.

  rounds.py --rounds 5 --runs 100 --warmup 10 --json OUT \\
      NAME=COMMAND ... [--ratio A/B ...]

prints, per command, the median over the rounds of its median wall time and
of its mean user and system times, then each ratio A/B: A's time divided by
B's, by wall time and by CPU time (user + system). "pipeline/migration-plan"
of 2.5 reads "migration-plan is 2.5 times as fast as the pipeline".
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--warmup", type=int, default=5)
    parser.add_argument("--json", help="write every round's figures here")
    parser.add_argument("--ratio", action="append", default=[], help="A/B, by the names")
    parser.add_argument("commands", nargs="+", help="NAME=COMMAND")
    args = parser.parse_args()

    commands = []
    for arg in args.commands:
        name, _, command = arg.partition("=")
        commands.append((name, command))
    names = [n for n, _ in commands]

    # per command: a list of (wall median, user mean, system mean), one a round
    figures = {n: [] for n in names}
    with tempfile.TemporaryDirectory() as tmp:
        for r in range(args.rounds):
            shift = r % len(commands)
            order = commands[shift:] + commands[:shift]
            out = os.path.join(tmp, "round.json")
            cmd = ["hyperfine", "-N", "--style", "none", "--warmup", str(args.warmup),
                   "--runs", str(args.runs), "--export-json", out]
            for name, command in order:
                cmd += ["-n", name, command]
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
            with open(out) as f:
                for result in json.load(f)["results"]:
                    figures[result["command"]].append(
                        (result["median"], result["user"], result["system"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f)

    def med(name, i):
        return statistics.median(x[i] for x in figures[name])

    for name in names:
        print("  %-34s wall %9.2f ms  user %8.2f ms  sys %8.2f ms" %
              (name, med(name, 0) * 1e3, med(name, 1) * 1e3, med(name, 2) * 1e3))

    for ratio in args.ratio:
        a, b = ratio.split("/")
        walls = [x[0] / y[0] for x, y in zip(figures[a], figures[b])]
        cpus = [(x[1] + x[2]) / (y[1] + y[2]) for x, y in zip(figures[a], figures[b])]
        print("  %-44s wall %5.2fx (%.2f-%.2f)  cpu %5.2fx (%.2f-%.2f)" %
              (ratio, statistics.median(walls), min(walls), max(walls),
               statistics.median(cpus), min(cpus), max(cpus)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
