#!/usr/bin/env bash
# The library as installed: `cmake --install` into a fresh prefix, then a
# program that uses only the installed header and archive is compiled and
# run, and its text must be exactly the filter's.
#
#   install_library_test.sh BUILD_DIR CXX [FLAGS...]
set -euo pipefail
build=$1
cxx=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
library=$(find "$prefix" -name libtexsift.a | head -n 1)
[ -n "$library" ] || { echo "no libtexsift.a under $prefix" >&2; exit 1; }
[ -f "$prefix/include/texsift/filter.h" ] || { echo "no include/texsift/filter.h" >&2; exit 1; }

cat > "$prefix/use.cc" <<'CC'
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
  return result.exit_status();
}
CC
"$cxx" "$@" -std=c++20 -I"$prefix/include" "$prefix/use.cc" "$library" -o "$prefix/use"
got=$("$prefix/use")
expected=$'See  One\nand .'
if [ "$got" != "$expected" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$got" >&2
  exit 1
fi
echo "installed library filters as the program does"
