# Spell checking with hunspell: the sample book holds exactly one misspelled
# word, and with the recommended ignore list hunspell reports it and nothing
# else, from a chapter alone and from the whole book through \include; and
# texsift-spell reports it at its place, with the real dictionary.
source "$(dirname "$0")/lib.sh"
need hunspell
echo hello | hunspell -l -d en_US >/dev/null 2>&1 ||
  skip "hunspell has no en_US dictionary (tools/setup.sh installs hunspell-en-us)"
cd "$book"

spell() { hunspell -l -d en_US; }

# A chapter file on its own, in LaTeX mode.
expect "a chapter alone" "recieve" \
  "$("$TEXSIFT" -l -e "$amsmath_list" counting.tex | spell)"
expect "a chapter alone, invoked as docsift" "recieve" \
  "$("$(dirname "$TEXSIFT")/docsift" -e "$amsmath_list" counting.tex | spell)"

# The whole book: the preamble's lines blanked, the chapters included.
body() { sed '1,/\\begin{document}/s/.*//' main.tex; }
expect "the book's body" "recieve" \
  "$(body | "$TEXSIFT" -l -e "$amsmath_list" | spell)"

# The preamble leaves class options and package names behind.
expect "the book with its preamble" "$(printf '%s\n' 11pt amsmath graphicx recieve)" \
  "$("$TEXSIFT" -l -e "$amsmath_list" main.tex | spell)"

# The text handed to the checker holds no markup: no command or environment
# name, no citation key, label or file name, and no formula.
text=$(body | "$TEXSIFT" -l -e "$amsmath_list")
for remnant in textbf textsf emph begin end cite label ref figure caption \
    includegraphics centering align knuth84 lamport94 mittelbach04 \
    sec:markup fig:pipeline pipeline.pdf sum frac int ell; do
  if grep -qwF -- "$remnant" <<<"$text"; then
    fail "the filtered book holds '$remnant'"
  fi
done
# What the sections say is there, text from the \include'd chapter too.
for phrase in 'Markup and prose' 'Counting words' 'the macro package most writers' \
    'prose is what a reader of the printed book sees' 'will recieve the same count'; do
  grep -qF -- "$phrase" <<<"$text" || fail "the filtered book lacks '$phrase'"
done

# Under the default ignore list the body of align* is text: the formula's
# remnants come through, which is what the recommended list is for.
expect "the align* body under the default list" "  n &= _i=1^m w_i " \
  "$("$TEXSIFT" -l counting.tex | grep -F 'w_i')"
# With its line numbers kept, hunspell's line is the source's line.
expect "hunspell -u names the source line" "Line 13: recieve -> receive" \
  "$("$TEXSIFT" -n -l -e "$amsmath_list" counting.tex | hunspell -u -d en_US)"
expect "the source line" "13" "$(grep -n recieve counting.tex | cut -d: -f1)"

# The README's sed in front of the filter: keys of \cref, \eqref, \autoref,
# \citep and \citet go the way of \ref and \cite, and layout commands
# with their options go, line for line.
fix='s/\\(cref|Cref|eqref|autoref)\{/\\ref{/g; s/\\cite[pt]\{/\\cite{/g;
     s/\\(setlength|vspace|hspace|includegraphics)\*?(\[[^]]*\])?(\{[^{}]*\})+//g'
doc='See \cref{thm:zorn}, \eqref{eq:gauss} and \autoref{sec:intro}.\vspace{2ex}
As \citet{knuth84} and others \citep{lamport94} show,\setlength{\parskip}{3pt}
the rule holds.\includegraphics[width=3cm]{plot.pdf}'
without=$(printf '%s\n' "$doc" | "$TEXSIFT" -l -s)
for leak in thm:zorn eq:gauss sec:intro knuth84 lamport94 2ex 3pt plot.pdf; do
  grep -qF -- "$leak" <<<"$without" || fail "without the sed, '$leak' is expected in the text"
done
expect "the keys and options after the sed" "" \
  "$(printf '%s\n' "$doc" | sed -E "$fix" | "$TEXSIFT" -l -s | spell)"
expect "the sed keeps the lines" "3" "$(printf '%s\n' "$doc" | sed -E "$fix" | "$TEXSIFT" -l -s | wc -l)"

# texsift-spell with en_US: the word at its line and column in the chapter
# (the preamble is not checked), and status 1.
if [ -n "$spell" ]; then
  status=0
  out=$("$spell" -d en_US main.tex) || status=$?
  expect "texsift-spell on the book" \
    "counting.tex:13:19: recieve" "$out"
  expect "texsift-spell's status" 1 "$status"
  expect "texsift-spell -S on the chapter" "counting.tex:13:19: recieve -> receive" \
    "$("$spell" -S -l counting.tex | sed 's/,.*//')"
fi
finish
