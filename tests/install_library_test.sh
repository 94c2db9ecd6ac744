#!/usr/bin/env bash
# The library as installed: `cmake --install` into a fresh prefix, then a
# program that uses only what is installed is built two ways, by a CMake
# project through find_package(texsift) and its target texsift::texsift, and
# by the compiler with the flags of pkg-config's texsift.pc. Each program's
# text must be exactly the filter's, and both ways must give the version
# the build has (TEXSIFT_VERSION).
#
#   install_library_test.sh BUILD_DIR CMAKE CXX [FLAGS...]
set -euo pipefail
build=$1
cmake=$2
cxx=$3
shift 3
: "${TEXSIFT_VERSION:?TEXSIFT_VERSION must give the version of the build}"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" > /dev/null
for header in filter.h io.h messages.h options.h positions.h recommended.h; do
  [ -f "$prefix/include/texsift/$header" ] || { echo "no include/texsift/$header" >&2; exit 1; }
done

mkdir "$prefix/use"
cat > "$prefix/use/use.cc" <<'CC'
#include <texsift/filter.h>

#include <cstdio>

int main() {
  texsift::Options options;
  options.latex = true;
  texsift::Hooks hooks;
  hooks.resolver = [](const std::string& path) -> std::optional<std::string> {
    if (path == "./ch1.tex") return std::string("One\n");
    return std::nullopt;
  };
  const texsift::Result result =
      texsift::FilterText("See \\cite{k} \\input{ch1}and $x$.\n", options, hooks);
  std::fputs(result.text.c_str(), stdout);
  std::fputs(result.error_lines().c_str(), stdout);
  const texsift::SourceLocation nowhere;  // filter.h gives the position types
  return nowhere.line != 0 ? 2 : result.exit_status();
}
CC
# The position types come with filter.h and stand alone in positions.h.
cat > "$prefix/use/positions.cc" <<'CC'
#include <texsift/positions.h>

texsift::SourceLocation FirstByte() { return texsift::SourceLocation{"./ch1.tex", 0, 1, 1, 1, true}; }
texsift::ByteOrigin Origin() { return texsift::ByteOrigin{"./ch1.tex", 0, true}; }
CC
expected=$'See  One\nand .'
check() {
  local how=$1 got
  got=$("$2")
  if [ "$got" != "$expected" ]; then
    printf '%s: expected:\n%s\ngot:\n%s\n' "$how" "$expected" "$got" >&2
    exit 1
  fi
  echo "built with $how, the installed library filters as the program does"
}

# CMake: the package configuration and its version file. The program is
# compiled with the build's own flags, sanitizers included.
cat > "$prefix/use/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(use LANGUAGES CXX)
find_package(texsift $TEXSIFT_VERSION EXACT REQUIRED)
message(STATUS "texsift version \${texsift_VERSION}")
add_executable(use use.cc positions.cc)
target_link_libraries(use PRIVATE texsift::texsift)
CMAKE
"$cmake" -S "$prefix/use" -B "$prefix/use/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$*" > "$prefix/cmake.log" 2>&1 ||
  { cat "$prefix/cmake.log" >&2; echo "find_package(texsift) failed" >&2; exit 1; }
grep -q "^-- texsift version $TEXSIFT_VERSION\$" "$prefix/cmake.log" ||
  { echo "find_package(texsift) did not give version $TEXSIFT_VERSION" >&2; exit 1; }
"$cmake" --build "$prefix/use/build" > "$prefix/build.log" 2>&1 ||
  { cat "$prefix/build.log" >&2; echo "the CMake build against texsift::texsift failed" >&2; exit 1; }
check "find_package(texsift)" "$prefix/use/build/use"

# pkg-config: texsift.pc, which names its directories relative to itself.
if ! command -v pkg-config > /dev/null; then
  echo "SKIPPED: the CMake build passed; pkg-config is not installed (tools/setup.sh installs pkgconf)"
  exit 77
fi
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
modversion=$(pkg-config --modversion texsift)
[ "$modversion" = "$TEXSIFT_VERSION" ] ||
  { echo "texsift.pc gives version $modversion, not $TEXSIFT_VERSION" >&2; exit 1; }
# shellcheck disable=SC2046
"$cxx" "$@" -std=c++20 $(pkg-config --cflags texsift) "$prefix/use/use.cc" \
  "$prefix/use/positions.cc" $(pkg-config --libs texsift) -o "$prefix/use/use-pc"
check "pkg-config" "$prefix/use/use-pc"
