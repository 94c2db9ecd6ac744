#!/usr/bin/env bash
# Installs, from Debian's packages, what the README's two commands need:
# the compiler and CMake the build needs (g++, cmake) and GoogleTest
# (libgtest-dev) for the unit tests (without it the build leaves the tests
# out and says so); then what the tests beyond the filter itself use: the
# manual checkers (mandoc, groff), the packaging linter
# (lintian), pkg-config for the installed library, the spell checker of the
# pipeline tests (hunspell with its American English dictionary) and its
# library and headers, which texsift-spell is built with, pybind11,
# pytest and Dask for the Python module, zstandard and tqdm for
# texsift-corpus (its zstd shards and its progress bar), what pip needs to
# build and install its wheel (setuptools, wheel, pip, venv), mypy for its
# types, /usr/bin/time for the benchmark's memory figures, mkdocs, which
# renders the guide in docs/ (its test builds the site), and Neovim, the
# editor the language server's test talks to. The filter needs none of them
# but the compiler and CMake.
#
# Then, apart, what the Windows build needs: the MinGW-w64 cross toolchain
# (its posix threads variant), Wine to run the Windows programs, and
# GoogleTest's sources to build its unit tests, without the packages they
# only recommend. Where these cannot be had, the POSIX build is as before
# and CI says that it skipped the Windows one.
#
# Packages already there are not asked for again. Where they cannot be had
# (no root, no network), it says so and ends with status 0: the tests that
# need them then skip, each with a message that names what is missing.
set -u

packages=(
  g++ cmake libgtest-dev
  mandoc groff lintian time pkgconf
  hunspell hunspell-en-us libhunspell-dev
  python3-dev python3-pybind11 pybind11-dev python3-pytest
  python3-dask python3-distributed python3-zstandard python3-tqdm
  python3-setuptools python3-wheel python3-pip python3-venv python3-mypy
  mkdocs
  neovim
)
windows_packages=(g++-mingw-w64-x86-64-posix wine64 googletest)

# missing NAME PACKAGES...: the packages not installed, in the array NAME.
missing() {
  local -n list=$1
  shift
  list=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || list+=("$p")
  done
}
missing posix_missing "${packages[@]}"
missing windows_missing "${windows_packages[@]}"
[ ${#posix_missing[@]} -eq 0 ] && [ ${#windows_missing[@]} -eq 0 ] && exit 0

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
# Another install running at the same time holds dpkg's lock: wait for it.
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)
updated=false

# install WHAT [OPTIONS...] -- PACKAGES...
install() {
  local what=$1 options=()
  shift
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  echo "setup: installing $*" >&2
  if ! { { $updated || "${apt[@]}" update; } && updated=true &&
         "${apt[@]}" install -y "${options[@]}" "$@"; } >&2; then
    echo "setup: could not install $*; $what" >&2
  fi
}
[ ${#posix_missing[@]} -eq 0 ] ||
  install "the tests that need them will skip" -- "${posix_missing[@]}"
[ ${#windows_missing[@]} -eq 0 ] ||
  install "the Windows build is left out" --no-install-recommends -- "${windows_missing[@]}"
exit 0
