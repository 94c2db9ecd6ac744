# texsift -n -l keeps the line count of every file, so line N of a checker's
# report is line N of the source: every sample, and every file of the corpus
# beside the repository (../shared/corpus/hott-book).
source "$(dirname "$0")/lib.sh"
need wc coreutils

check() {
  local file=$1 lines out
  lines=$(wc -l <"$file")
  out=$("$TEXSIFT" -n -l "$file" | wc -l)
  [ "$lines" = "$out" ] || fail "$file: $lines lines in, $out lines out"
}

checked=0
while IFS= read -r -d '' file; do
  check "$file"
  checked=$((checked + 1))
done < <(find "$repo/samples" -type f -name '*.tex' -print0)
[ "$checked" -ge 4 ] || fail "only $checked samples found"

corpus=$repo/../shared/corpus/hott-book
if [ ! -d "$corpus" ]; then
  [ "$failures" -eq 0 ] || finish
  skip "the corpus is not at $corpus (a copy of shared/ beside the clone); the $checked samples keep their line counts"
fi
for file in "$corpus"/*; do
  [ -f "$file" ] || continue
  check "$file"
  checked=$((checked + 1))
done
echo "$checked files checked"
finish
