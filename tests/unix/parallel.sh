# A folder of files filtered in parallel with xargs -P gives, file for file,
# the text of one file at a time. The folder is the samples, and the corpus
# beside the repository when it is there.
source "$(dirname "$0")/lib.sh"
need xargs findutils
scratch
mkdir "$tmp/folder" "$tmp/one" "$tmp/many"
n=0
for file in "$repo"/samples/*.tex "$repo"/samples/*/*.tex "$repo"/../shared/corpus/*/*.tex; do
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
finish
