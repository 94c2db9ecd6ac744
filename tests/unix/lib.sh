# Shared by the tests in this directory; each is run by ctest as
#   bash tests/unix/NAME.sh
# with TEXSIFT (the built program), TEXSIFT_SOURCE_DIR and TEXSIFT_BUILD_DIR
# in the environment. A test that lacks a program ends with status 77, which
# ctest reports as a skip, after saying which program is missing.
set -euo pipefail

: "${TEXSIFT:?TEXSIFT must name the built program}"
: "${TEXSIFT_SOURCE_DIR:?TEXSIFT_SOURCE_DIR must name the source tree}"
: "${TEXSIFT_BUILD_DIR:?TEXSIFT_BUILD_DIR must name the build tree}"
repo=$TEXSIFT_SOURCE_DIR
book=$repo/samples/book
# Real documents by others: the folder TEXSIFT_CORPUS names, else the one
# beside the source tree.
corpus=${TEXSIFT_CORPUS:-$repo/../shared/corpus}

# texsift-spell, where the build made it (it needs hunspell's library).
spell=$TEXSIFT_BUILD_DIR/texsift-spell
[ -x "$spell" ] || spell=

# The ignore list the README and the manual recommend for amsmath documents.
amsmath_list=align,alignat,gather,multline,equation,eqnarray,figure,table,tabular,verbatim

failures=0

skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

# need PROGRAM [PACKAGE]: skip unless PROGRAM is on the PATH.
need() {
  command -v "$1" >/dev/null 2>&1 ||
    skip "$1 is not installed (tools/setup.sh installs the ${2:-$1} package)"
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect WHAT EXPECTED ACTUAL: compare two texts exactly.
expect() {
  if [ "$2" != "$3" ]; then
    fail "$1"
    diff -u <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /' >&2 || true
  fi
}

# have_corpus: whether the corpus is there. A TEXSIFT_CORPUS that names no
# folder fails the test.
have_corpus() {
  [ -d "$corpus" ] && return 0
  if [ -n "${TEXSIFT_CORPUS:-}" ]; then
    echo "FAIL: TEXSIFT_CORPUS names no folder: $TEXSIFT_CORPUS" >&2
    exit 1
  fi
  return 1
}

# skip_for_corpus WHAT: ends a test that has passed without the corpus as
# skipped, saying that WHAT is all it covered.
skip_for_corpus() {
  [ "$failures" -eq 0 ] || finish
  skip "no corpus at $corpus (TEXSIFT_CORPUS names a folder of .tex files): $1"
}

scratch() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/texsift-test.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
