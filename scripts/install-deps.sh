#!/usr/bin/env bash
# Installs the Debian packages that a command needs, when any is missing:
#   install-deps.sh demo    building and running the programs (scripts/demo.sh)
#   install-deps.sh build   building everything, tests and benchmarks included (scripts/build.sh)
#   install-deps.sh test    building and running every test, both CI passes (scripts/test.sh);
#                           the default
# As root it runs apt-get itself; otherwise it prints the one command to run and fails.
set -euo pipefail
profile=${1:-test}

demo=(
  # build
  cmake g++ make pkg-config
  # product (libpng: the desktop icons made at build time)
  libncurses-dev libfreetype-dev libfontconfig-dev libpng-dev
  # the window presentation (X11, cairo, Pango)
  libx11-dev libcairo2-dev libpango1.0-dev
)
build=("${demo[@]}" libgtest-dev libgmock-dev libbenchmark-dev
  # bench/count_folder_tree_calls.sh counts system calls with it
  strace)
test=("${build[@]}"
  # the tests' real tools and fonts
  python3-fonttools opentype-sanitizer tmux fonts-babelstone-han fonts-arphic-gbsn00lp
  # the window tests (XTest, Xvfb, a reparenting window manager, a nested server to resize)
  libxtst-dev xvfb xauth openbox xserver-xephyr
  # an input method for the window tests (IBus's XIM bridge, a table engine, its D-Bus session)
  ibus ibus-table-quick-classic dbus
  # the fuzz target (clang with libFuzzer and the sanitizers' run-time)
  clang libclang-rt-14-dev
  # CI's checks: formatting, the package test, desktop entries, man pages
  clang-format dpkg-dev file desktop-file-utils mandoc
  # the Unicode data the character-width table is checked against
  # (scripts/make_char_width_table.py)
  unicode-data
)
case $profile in
  demo) packages=("${demo[@]}") ;;
  build) packages=("${build[@]}") ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: install-deps.sh [demo|build|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
