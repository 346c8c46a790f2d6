#!/usr/bin/env bash
# Installs the Debian packages that a command needs, when any is missing:
#   install-deps.sh demo    building and running the programs (scripts/demo.sh)
#   install-deps.sh build   building everything, tests and benchmarks included (scripts/build.sh)
#   install-deps.sh windows the Windows build and its tests under Wine (scripts/build-windows.sh,
#                           scripts/test-windows.sh): MinGW-w64, Wine (32-bit, so the i386
#                           architecture is added) and the zh_CN.UTF-8 locale for code page 936
#   install-deps.sh test    building and running every test, all CI passes (scripts/test.sh),
#                           the Windows pass included; the default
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
windows=(
  cmake make
  # the cross compiler: the win32 thread model, whose run-time Windows 2000 can load
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
  # GoogleTest's sources, built with the cross compiler
  googletest
  # Wine: the 32-bit loader runs the i686 programs
  wine wine32:i386
  # Wine's own fonts: Marlett draws the caption buttons of the windows in the screenshots
  fonts-wine
  # the installer of the Windows package
  nsis
  # code page 936 under Wine comes from a Chinese locale
  locales
)
test=("${build[@]}" "${windows[@]}"
  # the tests' real tools and fonts; python3-fonttools with the lighter of its alternatives
  # (python3-munkres for python3-scipy, python3-defcon for python3-ufolib2), which keep
  # Boost and SciPy out
  python3-fonttools python3-munkres python3-defcon
  opentype-sanitizer tmux fonts-babelstone-han fonts-arphic-gbsn00lp
  # the window tests (XTest, Xvfb, a reparenting window manager, a nested server to resize)
  libxtst-dev xvfb xauth openbox xserver-xephyr
  # an input method for the window tests (IBus's XIM bridge, a table engine, its D-Bus session)
  ibus ibus-table-quick-classic dbus
  # the engine's clang build and the fuzz target (clang with libFuzzer and the sanitizers'
  # run-time)
  clang libclang-rt-14-dev
  # CI's checks: formatting, desktop entries, man pages (mandoc, and groff as man in the C
  # locale), AppStream data
  clang-format file desktop-file-utils mandoc groff-base appstream
  # the package test: dpkg-buildpackage with debhelper and the bash completion's sequence,
  # lintian, and xprop/xwininfo for the windows' classes
  dpkg-dev debhelper bash-completion lintian x11-utils
  # the Unicode data the character-width table is checked against
  # (scripts/make_char_width_table.py)
  unicode-data
)
case $profile in
  demo) packages=("${demo[@]}") ;;
  build) packages=("${build[@]}") ;;
  windows) packages=("${windows[@]}") ;;
  test) packages=("${test[@]}") ;;
  *) echo "usage: install-deps.sh [demo|build|windows|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# wine32:i386 is found only once the i386 architecture is added (and the lists updated).
needs_i386=0
if [[ " ${packages[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -x i386 >/dev/null; then
  needs_i386=1
fi
# The zh_CN.UTF-8 locale, for code page 936 under Wine.
needs_locale=0
if [[ " ${packages[*]} " == *" locales "* ]] && ! locale -a 2>/dev/null | grep -ix 'zh_CN.utf8' >/dev/null; then
  needs_locale=1
fi
[ ${#missing[@]} -eq 0 ] && [ $needs_i386 = 0 ] && [ $needs_locale = 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  [ $needs_i386 = 1 ] && dpkg --add-architecture i386
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  if [ $needs_locale = 1 ]; then
    grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
    locale-gen zh_CN.UTF-8 >/dev/null
  fi
else
  echo "Missing packages. Run:" >&2
  [ $needs_i386 = 1 ] && echo "  sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
  [ ${#missing[@]} -gt 0 ] &&
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  [ $needs_locale = 1 ] &&
    echo "  echo 'zh_CN.UTF-8 UTF-8' | sudo tee -a /etc/locale.gen && sudo locale-gen" >&2
  exit 1
fi
