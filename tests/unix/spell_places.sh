# Every word texsift-spell reports is at its place: with a dictionary that
# knows no word, every word of the sample book and of the corpus's book
# (from main.tex, through its \input and \include) is reported, and the
# source at the file, line and byte column given begins with that word, or
# at least with its first letter where an accent stands inside it (Andr\'e),
# or with the accent or letter command that wrote it (\ss, {\"O}); within
# each file the places only go forward.
source "$(dirname "$0")/lib.sh"
[ -n "$spell" ] || skip "texsift-spell is not built (it needs libhunspell-dev)"
need python3
scratch
printf 'SET UTF-8\n' >"$tmp/none.aff"
printf '1\nzzzzzzzz\n' >"$tmp/none.dic"

cat >"$tmp/check.py" <<'PY'
import re, sys
dir, least = sys.argv[1], int(sys.argv[2])
files, last, bad, count, exact = {}, {}, [], 0, 0
for line in sys.stdin.read().splitlines():
    m = re.match(r"^(.+):(\d+):(\d+): (.+)$", line)
    if not m:
        bad.append("not a finding: " + line); continue
    name, number, column, word = m.group(1), int(m.group(2)), int(m.group(3)), m.group(4)
    count += 1
    if name not in files:
        with open(f"{dir}/{name}", "rb") as f:
            files[name] = f.read().split(b"\n")
    at = files[name][number - 1][column - 1:]
    exact += at.startswith(word.encode())
    if not (at.startswith(word.encode()[:1]) or at[:1] in (b"\\", b"{")):
        bad.append(f"{line}: the source has {at[:20]!r}")
    if (number, column) <= last.get(name, (0, 0)):
        bad.append(f"{line}: not after {last[name]}")
    last[name] = (number, column)
for b in bad[:10]:
    print("   ", b, file=sys.stderr)
if count < least:
    print(f"    only {count} words reported", file=sys.stderr)
# Accents and letter commands stand inside few words.
if exact < 0.99 * count:
    print(f"    only {exact} of {count} words as they are in the source", file=sys.stderr)
print(f"{count} words at their places in {dir}, {exact} as they are in the source")
sys.exit(1 if bad or count < least or exact < 0.99 * count else 0)
PY
check() {
  local dir=$1 main=$2 least=$3
  # Status 1, every word reported, is what is expected of it.
  (cd "$dir" && "$spell" -b -d "$tmp/none" "$main" 2>/dev/null || [ $? -eq 1 ]) |
    python3 "$tmp/check.py" "$dir" "$least" || fail "the places of the words of $dir/$main"
}
check "$book" main.tex 100
have_corpus || skip_for_corpus "only the sample book was checked"
# The corpus's book: the folder hott-book in it, or the corpus itself when it
# is the book's folder (TEXSIFT_CORPUS=.../hott-book).
if [ -f "$corpus/hott-book/main.tex" ]; then
  check "$corpus/hott-book" main.tex 100000
elif [ -f "$corpus/main.tex" ]; then
  check "$corpus" main.tex 100000
else
  skip_for_corpus "only the sample book was checked: no main.tex in $corpus or in $corpus/hott-book"
fi
finish
