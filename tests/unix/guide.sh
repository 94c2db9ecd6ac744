# The guide in docs/ builds with mkdocs in strict mode, into the build
# directory: every page of mkdocs.yml's nav renders, and every link between
# pages resolves (a warning fails the build).
source "$(dirname "$0")/lib.sh"
command -v mkdocs >/dev/null 2>&1 ||
  skip "the guide was not built (mkdocs missing: tools/setup.sh installs the mkdocs package)"
site=$TEXSIFT_BUILD_DIR/guide
if ! mkdocs build --strict --quiet -f "$repo/mkdocs.yml" -d "$site" 2>"$TEXSIFT_BUILD_DIR/guide.log"; then
  sed 's/^/    /' "$TEXSIFT_BUILD_DIR/guide.log" >&2
  fail "mkdocs build --strict of the guide"
fi
for page in index install command-line spell library python corpora windows performance development internals; do
  [ -s "$site/$page.html" ] || fail "no $page.html in the built guide"
done
finish
