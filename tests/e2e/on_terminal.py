#!/usr/bin/env python3
"""Runs GoogleTest cases that need a console on a pseudo terminal.

Wine gives a Windows process a console only when it runs on a terminal, and
ctest gives it none, so such cases skip themselves there. This runs them
with a terminal as their controlling one and standard input, their output
still going to a pipe, and fails when they fail or skip.

Usage: on_terminal.py --binary TESTS.exe --filter PATTERN [--emulator CMD]
"""

import fcntl
import os
import pty
import subprocess
import sys
import termios
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import arguments, parse_emulator  # noqa: E402


def main():
    parser = arguments(style="windows", pattern=False)
    parser.add_argument("--filter", required=True)
    opts = parser.parse_args()
    emulator = parse_emulator(opts.emulator)

    master, slave = pty.openpty()

    def take_terminal():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

    # What the console draws on the terminal is not looked at, but it must
    # be read, or the console stops once the terminal's buffer is full.
    def drain():
        try:
            while os.read(master, 65536):
                pass
        except OSError:
            pass

    drainer = threading.Thread(target=drain, daemon=True)
    drainer.start()
    proc = subprocess.run(emulator + [opts.binary, f"--gtest_filter={opts.filter}"],
                          stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          preexec_fn=take_terminal, timeout=300)
    os.close(slave)
    output = proc.stdout.decode("utf-8", "replace")
    sys.stdout.write(output)
    if proc.returncode != 0:
        print(f"on_terminal: status {proc.returncode}")
        return 1
    if "[  SKIPPED ]" in output or "[  PASSED  ]" not in output:
        print("on_terminal: the cases did not run, though a terminal was there")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
