# `cmake --install` into a scratch prefix puts both names, the manual with its
# second name, the completion and the package documents in place, and the
# installed programs run.
source "$(dirname "$0")/lib.sh"
need cmake
scratch
prefix=$tmp/usr
cmake --install "$TEXSIFT_BUILD_DIR" --prefix "$prefix" >"$tmp/install.log" ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; finish; }

for file in bin/texsift share/man/man1/texsift.1 \
    share/bash-completion/completions/texsift \
    share/doc/texsift/copyright share/doc/texsift/changelog; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/texsift" ] || fail "bin/texsift is not executable"
for link in bin/docsift:texsift share/man/man1/docsift.1:texsift.1 \
    share/bash-completion/completions/docsift:texsift; do
  path=$prefix/${link%%:*}
  if [ -L "$path" ]; then
    expect "${link%%:*} is a relative link" "${link#*:}" "$(readlink "$path")"
  else
    fail "${link%%:*} is not a link"
  fi
done

# The two names differ in their starting mode only.
input='See \cite{knuth84} and \begin{figure}x\end{figure}y.'
expect "installed texsift starts in TeX mode" "See knuth84 and figurexfigurey." \
  "$(printf '%s\n' "$input" | "$prefix/bin/texsift")"
expect "installed docsift starts in LaTeX mode" "See  and y." \
  "$(printf '%s\n' "$input" | "$prefix/bin/docsift")"
# On a sample file the installed docsift writes what the built program does
# under -l, and follows the search path from its working directory.
expect "installed docsift on the sample book" \
  "$(cd "$book" && "$TEXSIFT" -l main.tex)" "$(cd "$book" && "$prefix/bin/docsift" main.tex)"

# The installed page reads under either name.
if command -v man >/dev/null 2>&1; then
  for name in texsift docsift; do
    head=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$name.1" 2>&1 | col -b | sed -n '/^NAME/{n;p;}')
    expect "man -l on the installed $name.1" \
      "       texsift, docsift - write the plain text of TeX and LaTeX sources" "$head"
  done
  MANPATH=$prefix/share/man man -w docsift >/dev/null 2>&1 ||
    fail "man does not find docsift under $prefix/share/man"
elif command -v mandoc >/dev/null 2>&1; then
  out=$(mandoc -T lint "$prefix/share/man/man1/docsift.1" 2>&1) || true
  expect "mandoc -T lint on the installed page" "" "$out"
else
  skip "neither man nor mandoc is installed (tools/setup.sh installs mandoc)"
fi
bash -n "$prefix/share/bash-completion/completions/texsift" || fail "the completion file does not parse"

# texsift-spell, where the build made it: the program, its page, its
# completion (the same file), and the installed program runs.
if [ -n "$spell" ]; then
  [ -x "$prefix/bin/texsift-spell" ] || fail "bin/texsift-spell is not installed"
  [ -f "$prefix/share/man/man1/texsift-spell.1" ] || fail "texsift-spell.1 is not installed"
  expect "share/bash-completion/completions/texsift-spell is a link" texsift \
    "$(readlink "$prefix/share/bash-completion/completions/texsift-spell")"
  cmp -s "$prefix/share/zsh/vendor-completions/_texsift-spell" "$repo/packaging/texsift-spell.zsh-completion" ||
    fail "the zsh completion is not installed"
  cmp -s "$prefix/share/fish/vendor_completions.d/texsift-spell.fish" "$repo/packaging/texsift-spell.fish" ||
    fail "the fish completion is not installed"
  if command -v zsh >/dev/null; then
    zsh -n "$prefix/share/zsh/vendor-completions/_texsift-spell" || fail "the zsh completion does not parse"
  fi
  if command -v fish >/dev/null; then
    fish -n "$prefix/share/fish/vendor_completions.d/texsift-spell.fish" || fail "the fish completion does not parse"
  fi
  expect "installed texsift-spell runs" "standard input:1:5: wrod" \
    "$(printf 'One wrod\n' | "$prefix/bin/texsift-spell" -d "$repo/tests/spell/tiny")"
fi

# texsift-corpus, where the Python module was built: the launcher finds the
# package where the same install put it.
if [ -f "$TEXSIFT_BUILD_DIR/python/texsift-corpus" ]; then
  [ -x "$prefix/bin/texsift-corpus" ] || fail "bin/texsift-corpus is not installed"
  [ -f "$prefix/share/man/man1/texsift-corpus.1" ] || fail "texsift-corpus.1 is not installed"
  # A module built with the sanitizers runs only with their runtimes
  # preloaded, as the Python tests run it; the other builds run it here.
  if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Asan$' "$TEXSIFT_BUILD_DIR/CMakeCache.txt" 2>/dev/null; then
    # Its whole output first: a reader that stops early would end it by
    # SIGPIPE, which pipefail counts as a failure.
    out=$(env -u PYTHONPATH "$prefix/bin/texsift-corpus" --list-defaults 2>&1)
    out=${out:0:12}
    expect "installed texsift-corpus runs" "commands: cr" "$out"
  fi
fi
finish
