#!/usr/bin/env bash
# What the arm64 build needs on a Debian 12 amd64 machine: the cross
# compiler (with the arm64 C and C++ libraries under /usr/aarch64-linux-gnu),
# qemu to run its programs, and from Debian multiarch the arm64 OpenSSL
# (headers, libcrypto.so for the tests, libcrypto.a for the release); dpkg-dev
# and file for the package. Safe to run again: installs only what is missing.
set -euo pipefail

packages=(g++-aarch64-linux-gnu qemu-user libssl-dev:arm64 dpkg-dev file)

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
