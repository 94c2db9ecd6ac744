# Word frequencies: texsift -w | sort | uniq -c counts the words of the book
# as a reader of the printed book would, markup, math, figures and code aside.
source "$(dirname "$0")/lib.sh"
need sort coreutils
need uniq coreutils
cd "$book"
counts=$(sed '1,/\\begin{document}/s/.*//' main.tex |
  "$TEXSIFT" -l -w -e "$amsmath_list" | sort | uniq -c)

count() { awk -v w="$1" '$2 == w { print $1; found = 1 } END { if (!found) print 0 }' <<<"$counts"; }

# Counted by reading the two files: a word in a heading, a footnote, an
# \emph or \textbf argument counts; one in a caption, a label, a citation,
# verbatim text, or math does not; case matters.
for pair in prose:4 words:5 word:3 chapter:2 math:2 Math:1 Figure:1 \
    pipeline:1 every:1 Every:1 commands:1 length:3 checker:3 \
    caption:0 sort:0 uniq:0 knuth:0 lamport:0 sum:0 frac:0 ell:0 le:0 \
    textbf:0 emph:0 begin:0 end:0 cite:0 label:0 ref:0 align:0 \
    includegraphics:0 pdf:0 ht:0 centering:0 tool:0; do
  expect "the count of '${pair%%:*}'" "${pair#*:}" "$(count "${pair%%:*}")"
done
# Only words of two or more letters, one a line.
bad=$(sed '1,/\\begin{document}/s/.*//' main.tex | "$TEXSIFT" -l -w -e "$amsmath_list" |
  grep -vxE '[A-Za-z]{2,}' || true)
expect "every line of -w is one word" "" "$bad"
finish
