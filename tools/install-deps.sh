#!/usr/bin/env bash
# Installs the Debian 12 packages a task needs, those that are missing only:
#
#   tools/install-deps.sh [-n] GROUP...
#
# -n lists the missing packages and installs nothing.
#
#   build     configure and build the two commands (tests off)
#   test      build and sarif, plus what every test of the Linux build
#             needs (cmake --workflow --preset default)
#   windows   the mingw-w64 cross build and wine to test it (.ci/windows.sh)
#   arm64     the aarch64 cross build, qemu to test it and the arm64 OpenSSL
#             from Debian multiarch (.ci/arm64.sh)
#   sanitize  valgrind (.ci/sanitize.sh)
#   fuzz      clang and libFuzzer (.ci/fuzz.sh)
#   package   the Debian package's tools and checks (.ci/package.sh)
#   sarif     Node.js and npm, then the SARIF multitool from npm, pinned,
#             under build/.npm of the checkout (the sarif_valid test)
#   all       every group above
#
# Nothing to do means no apt-get at all, not even apt-get update. Runs
# apt-get through sudo when not root, never asks a question, and needs no
# standard input.
set -euo pipefail

usage() {
  sed -n '2,/^set /{/^#/{s/^# \{0,1\}//;p}}' "$0" >&2
  exit 2
}

group_packages() {
  case $1 in
    build) echo cmake make g++ libssl-dev nlohmann-json3-dev ;;
    # GoogleTest for the unit tests (its sources too, for the cross builds),
    # ICU for the check of the Unicode tables, Python and jsonschema for the
    # end-to-end tables and the schema checks, PyYAML for the Action's test,
    # cmark-gfm to render the Markdown summary as GitHub does.
    test) echo "$(group_packages build)" libgtest-dev libicu-dev python3 python3-jsonschema \
      python3-yaml cmark-gfm "$(group_packages sarif)" ;;
    # wine64 is the 64-bit loader; wine puts wine, wineserver and wineboot on
    # PATH (only a recommendation of wine64, so it is named here).
    windows) echo g++-mingw-w64-x86-64-posix wine wine64 ;;
    # The cross compiler brings the arm64 C and C++ libraries under
    # /usr/aarch64-linux-gnu; libssl-dev:arm64 the headers, libcrypto.so for
    # the tests and libcrypto.a for the release; pkg-config, which
    # cmake/aarch64-linux-gnu.cmake points at the arm64 .pc files.
    arm64) echo g++-aarch64-linux-gnu qemu-user libssl-dev:arm64 pkg-config dpkg-dev file ;;
    sanitize) echo valgrind ;;
    # A fuzz build has no host layer: no OpenSSL, but the JSON reader.
    fuzz) echo clang-14 libclang-rt-14-dev cmake make nlohmann-json3-dev ;;
    package) echo dpkg-dev file git man-db bash-completion lintian pre-commit ;;
    # An npm already on PATH (a Node.js that bundles it, which conflicts
    # with Debian's npm) serves as well.
    # ca-certificates for npm's connection to its registry.
    sarif) command -v npm >/dev/null 2>&1 || echo nodejs npm ca-certificates ;;
    all)
      local group
      for group in test windows arm64 sanitize fuzz package sarif; do group_packages "$group"; done
      ;;
    *) return 1 ;;
  esac
}

list_only=no
if [ "${1:-}" = -n ]; then
  list_only=yes
  shift
fi
(($#)) || usage
packages=()
for group in "$@"; do
  list=$(group_packages "$group") || { echo "install-deps.sh: no group $group" >&2; usage; }
  read -ra more <<<"${list//$'\n'/ }"
  packages+=("${more[@]}")
done

as_root=()
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps.sh: not root, and no sudo" >&2; exit 1; }
  as_root=(sudo)
fi

# A package of another architecture (name:arch) needs that architecture
# added to dpkg first, and then a fresh package list.
update=no
for package in "${packages[@]}"; do
  case $package in
    *:*)
      arch=${package##*:}
      if [ "$arch" != "$(dpkg --print-architecture)" ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        [ "$list_only" = yes ] || "${as_root[@]}" dpkg --add-architecture "$arch"
        update=yes
      fi
      ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  # One line per architecture the name is known for (libssl-dev for amd64
  # and arm64, say): installed when one of them is.
  status=$(dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null) || status=
  if ! grep -qx installed <<<"$status" && [[ " ${missing[*]} " != *" $package "* ]]; then
    missing+=("$package")
  fi
done
# The SARIF multitool, from the npm registry: its pinned version, where it
# goes, and the binary the test runs (npm may skip the package's own chmod).
npm_tool=no
[[ " $* " == *" sarif "* || " $* " == *" test "* || " $* " == *" all "* ]] && npm_tool=yes
sarif_version=5.7.0
npm_prefix="$(cd "$(dirname "$0")/.." && pwd)/build/.npm"
multitool="$npm_prefix/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
install_multitool() {
  [ "$npm_tool" = yes ] || return 0
  if [ -x "$multitool" ] &&
    grep -q "\"version\": \"$sarif_version\"" "$(dirname "$multitool")/package.json"; then
    return 0
  fi
  echo "install-deps.sh: installing @microsoft/sarif-multitool@$sarif_version into $npm_prefix" >&2
  mkdir -p "$npm_prefix"
  npm install --prefix "$npm_prefix" --no-audit --no-fund --save-exact \
    "@microsoft/sarif-multitool@$sarif_version" \
    "@microsoft/sarif-multitool-linux@$sarif_version" </dev/null
  chmod u+x "$multitool"
}

if [ "$list_only" = yes ]; then
  ((${#missing[@]} == 0)) || printf '%s\n' "${missing[@]}"
  [ "$npm_tool" = no ] || [ -x "$multitool" ] || echo "npm:@microsoft/sarif-multitool@$sarif_version"
  exit 0
fi
if ((${#missing[@]} == 0)) && [ "$update" = no ]; then
  install_multitool
  exit 0
fi

echo "install-deps.sh: installing ${missing[*]}" >&2
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o Dpkg::Use-Pty=0)
"${apt_get[@]}" update </dev/null
if ((${#missing[@]})); then
  "${apt_get[@]}" install --no-install-recommends "${missing[@]}" </dev/null
fi
install_multitool
