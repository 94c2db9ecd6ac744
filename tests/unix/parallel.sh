# A folder of files filtered in parallel with xargs -P gives, file for file,
# the text of one file at a time. The folder is the samples, and the .tex
# files of the corpus when it is there.
source "$(dirname "$0")/lib.sh"
need xargs findutils
scratch
mkdir "$tmp/folder" "$tmp/one" "$tmp/many"
sources=("$repo"/samples/*.tex "$repo"/samples/*/*.tex)
if have_corpus; then
  while IFS= read -r -d '' file; do sources+=("$file"); done < <(find "$corpus" -type f -name '*.tex' -print0)
fi
n=0
for file in "${sources[@]}"; do
  [ -f "$file" ] || continue
  n=$((n + 1))
  cp "$file" "$tmp/folder/$n-$(basename "$file")"
done
[ "$n" -ge 4 ] || fail "only $n sample files found"
cd "$tmp/folder"

for file in *.tex; do
  "$TEXSIFT" -n -l "$file" >"$tmp/one/$file.txt" 2>>"$tmp/one/stderr" || true
done
find . -name '*.tex' -print0 |
  xargs -0 -P 8 -I{} sh -c '"$0" -n -l "$1" > "$2/$1.txt"' "$TEXSIFT" {} "$tmp/many" 2>>"$tmp/many/stderr" ||
  fail "xargs ended with status $?"
# find gives ./name; the outputs are compared by name.
diff -r "$tmp/one" "$tmp/many" >"$tmp/diff" || { fail "parallel output differs"; head -40 "$tmp/diff" >&2; }
expect "files filtered" "$n" "$(ls "$tmp/many" | grep -c '\.tex\.txt$')"
have_corpus || skip_for_corpus "only the $n sample files were filtered, and gave in parallel the text of one at a time"
echo "$n files filtered"
finish
