# The bash completion offers the options, environment names after -e (the
# last of a comma-separated list), for texsift-spell dictionary names after
# -d, and file names elsewhere.
source "$(dirname "$0")/lib.sh"
need bash
scratch
mkdir -p "$tmp/work/chapters"
touch "$tmp/work/book.tex" "$tmp/work/chapters/one.tex" "$tmp/work/-odd.tex"
# Dictionaries: a name is offered where both of its files are.
mkdir -p "$tmp/dicts"
touch "$tmp/dicts/zz_AA.aff" "$tmp/dicts/zz_AA.dic" "$tmp/dicts/zz_BB.dic"
export DICPATH=$tmp/dicts
cd "$tmp/work"

# Each case: the words of the command line, the last being completed | the
# completions, sorted and joined by blanks.
cases=(
  'texsift -|-c -e -l -n -s -t -w'
  'docsift -|-c -e -l -n -s -t -w'
  'texsift -e al|align alignat'
  'texsift -e mul|multline'
  'texsift -le figure,ta|figure,table figure,tabular figure,tabularx'
  'texsift -w -e verbatim,eq|verbatim,eqnarray verbatim,equation'
  'texsift -e -|'
  'texsift -e figure bo|book.tex'
  'texsift -l cha|chapters'
  'texsift book.tex -|-odd.tex'
  'texsift -e figure -|-c -e -l -n -s -t -w'
  'texsift-spell -|--help --version -S -b -c -d -e -l -n -p -s -t -w'
  'texsift-spell -d zz|zz_AA'
  'texsift-spell -ld zz|zz_AA'
  'texsift-spell -e al|align alignat'
  'texsift-spell -p bo|book.tex'
  'texsift-spell -p words.txt -d en_US -l cha|chapters'
  'texsift-spell -- -|-odd.tex'
  'texsift -d zz|'
)
for case in "${cases[@]}"; do
  words=${case%%|*}
  want=${case#*|}
  got=$(bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _texsift
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " " | sed "s/ $//"
  ' _ "$repo/packaging/texsift.bash-completion" $words)
  expect "completing: $words" "$want" "$got"
done
finish
