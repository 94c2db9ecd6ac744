#!/usr/bin/env bash
# Throughput of texsift, one sample per kind of text, so that a slow rule set
# shows up by name; and the start-up cost of one run on a tiny file.
#
#   bench/run.sh [build-dir] [corpus-dir]
#
# Samples of about 20 MB are generated in a temporary directory. With a
# corpus directory, its .tex files are also concatenated to about 50 MB and
# filtered with and without -w. Each figure is the best of three runs.
set -euo pipefail

build=${1:-build}
corpus=${2:-}
program=$(cd "$build" && pwd)/texsift
[ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Repeats a block of text until the file holds about $2 bytes.
fill() {
  local file=$1 size=$2 block=$3 i
  : > "$file.block"
  for i in $(seq 1 200); do printf '%s' "$block" >> "$file.block"; done
  : > "$file"
  while [ "$(stat -c %s "$file")" -lt "$size" ]; do cat "$file.block" >> "$file"; done
  rm -f "$file.block"
}

mb=$((20 * 1000 * 1000))
fill prose.tex $mb 'The quick brown fox, which had never seen a river, jumped over the lazy dog.
It was not the first time; nor, we hope, the last -- but it was well-known (and \emph{rather} loud).

'
fill math.tex $mb 'Let $x_i^2 + \alpha_{n+1} \le \sum_{k=0}^{n} \beta_k$ hold, and
\[ \int_0^1 f(x)\,dx = \lim_{n\to\infty} \frac{1}{n} \sum_{k=1}^{n} f(k/n) \]
with $$ e^{i\pi} + 1 = 0 $$ as usual.
'
fill commands.tex $mb '\section{Intro}\label{sec:a} \textbf{Bold} \hskip-3pt \foo\bar{x} see~\cite{k1,k2}
\begin{itemize}\item one \item two\end{itemize} \ss \oe{} \verb|x| \def\a#1{#1}
'
fill verbatim.tex $mb '\begin{verbatim}
  for (int i = 0; i < n; ++i) { sum += a[i] * $b[i]$; } % not a comment
\end{verbatim}
'
fill ignored.tex $mb '\begin{figure}[ht] \centering \includegraphics{plot} \caption{A plot.} \end{figure}
\begin{equation} a^2 + b^2 = c^2 \end{equation}
'
# Many small included files, and a chain nested 90 deep.
mkdir -p inc
for i in $(seq 1 2000); do printf 'Chapter %d has words, numbers like 42 and $x$.\n' "$i" > "inc/c$i.tex"; done
{ for i in $(seq 1 2000); do printf '\\input{inc/c%d}\n' "$i"; done; } > many.tex
for i in $(seq 1 90); do printf 'Level %d. \\input{inc/d%d}\n' "$i" "$((i + 1))" > "inc/d$i.tex"; done
echo 'Bottom.' > inc/d91.tex
printf '\\input{inc/d1}\n' > deep.tex

best() {  # best wall time in seconds of three runs of the arguments
  local t best= TIMEFORMAT=%R
  for _ in 1 2 3; do
    t=$( { time "$@" > /dev/null 2>&1; } 2>&1 )
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

report() {  # name, file, options...
  local name=$1 file=$2; shift 2
  local bytes seconds
  bytes=$(stat -c %s "$file")
  seconds=$(best "$program" "$@" "$file")
  awk -v n="$name" -v b="$bytes" -v s="$seconds" \
    'BEGIN { printf "%-22s %7.1f MB %7.2f s %8.1f MB/s\n", n, b / 1e6, s, (s > 0 ? b / 1e6 / s : 0) }'
}

report prose prose.tex -n
report "prose -w" prose.tex -n -w
report "math -l" math.tex -n -l
report "commands -l" commands.tex -n -l
report "verbatim -l -e figure" verbatim.tex -n -l -e figure
report "ignored -l" ignored.tex -n -l
report "2000 inputs" many.tex
report "90 deep" deep.tex

if [ -n "$corpus" ]; then
  : > corpus.tex
  while [ "$(stat -c %s corpus.tex)" -lt $((50 * 1000 * 1000)) ]; do cat "$corpus"/*.tex >> corpus.tex; done
  report corpus corpus.tex -n
  report "corpus -w" corpus.tex -n -w
  report "corpus -l" corpus.tex -n -l
fi

echo 'Hello.' > tiny.tex
start=$(date +%s%N)
for _ in $(seq 1 200); do "$program" tiny.tex > /dev/null; done
end=$(date +%s%N)
awk -v ns=$((end - start)) 'BEGIN { printf "%-22s %7.2f ms per run\n", "start-up", ns / 200 / 1e6 }'
