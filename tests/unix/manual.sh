# The manual pages render without a single warning under both checkers.
source "$(dirname "$0")/lib.sh"
need mandoc
need groff
page=$repo/docs/texsift.1
spell_page=$repo/docs/texsift-spell.1
corpus_page=$repo/docs/texsift-corpus.1

for each in "$page" "$spell_page" "$corpus_page"; do
  out=$(mandoc -T lint "$each" 2>&1) || fail "mandoc -T lint exits with status $? on $each"
  expect "mandoc -T lint says nothing on ${each##*/}" "" "$out"
  out=$(groff -man -ww -z "$each" 2>&1) || fail "groff exits with status $? on $each"
  expect "groff -man -ww -z says nothing on ${each##*/}" "" "$out"
done
# texsift-spell's page has an entry for each of its options.
for option in b c d e l n p s S t w; do
  grep -Eq "^\.BI? \\\\-$option( |\$)" "$spell_page" || fail "no entry for -$option in texsift-spell.1"
done
for option in help version; do
  grep -qFx ".B \\-\\-$option" "$spell_page" || fail "no entry for --$option in texsift-spell.1"
done
# texsift-corpus's page has an entry for each option its --help lists (read
# whole first: grep -q ending a pipe early would end sed by SIGPIPE, which
# pipefail counts as a failure).
corpus_text=$(sed 's/\\-/-/g' "$corpus_page")
for option in output shard-size compression invalid-utf8 max-failures progress commands \
    environments no-defaults list-defaults whole-file no-unicode math latex cite main \
    max-file-bytes max-read-bytes max-text-bytes max-warnings workers scheduler batch \
    help version; do
  grep -qF -- "--$option" <<<"$corpus_text" || fail "no entry for --$option in texsift-corpus.1"
done

# Both names head the page, and every option has its entry.
names=$(mandoc -T utf8 "$page" | col -b | sed -n '/^NAME/{n;p;}')
expect "NAME line" "       texsift, docsift - write the plain text of TeX and LaTeX sources" "$names"
for option in c e l n s t w; do
  grep -Eq "^\.BI? \\\\-$option( |\$)" "$page" || fail "no entry for -$option"
done

# Every message the program can give is explained: each text that the
# program's table of warnings and errors returns is in the page. The ones
# marked "library only" (past a limit that the program never sets) are not.
text=$(sed 's/\\e/\\/g; s/\\-/-/g' "$page")
messages=$(grep -v '// library only' "$repo/include/texsift/messages.h" |
  grep -oE 'return "([^"\\]|\\.)+";' |
  sed -E 's/^return "//; s/";$//; s/\\\\/\\/g' | sort -u)
[ -n "$messages" ] || fail "no messages found in the sources"
while IFS= read -r message; do
  grep -qF -- "$message" <<<"$text" || fail "the manual does not explain: $message"
done <<<"$messages"
finish
