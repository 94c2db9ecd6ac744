# texsift -n -l keeps the line count of every file, so line N of a checker's
# report is line N of the source: every sample, and every .tex file of the
# corpus.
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

have_corpus || skip_for_corpus "only the $checked sample files were checked, and keep their line counts"
while IFS= read -r -d '' file; do
  check "$file"
  checked=$((checked + 1))
done < <(find "$corpus" -type f -name '*.tex' -print0)
echo "$checked files checked"
finish
