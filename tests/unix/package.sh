# `cpack -G DEB` makes a package with the program, both names, the manual
# (compressed) and the completion, and texsift-spell with its own where the
# build made it, and lintian finds no error in it. The
# package is only looked into here, never installed.
source "$(dirname "$0")/lib.sh"
need cpack cmake
need dpkg-deb dpkg
need lintian
scratch
config=$TEXSIFT_BUILD_DIR/CPackConfig.cmake
[ -f "$config" ] || { fail "no $config"; finish; }
cpack -G DEB --config "$config" -B "$tmp" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB failed"; finish; }
debs=("$tmp"/*.deb)
[ -f "${debs[0]}" ] || { fail "cpack made no .deb"; finish; }
deb=${debs[0]}

# What is in it, with modes and link targets; the dates and sizes aside.
contents=$(dpkg-deb -c "$deb" | awk '{ $3 = $4 = $5 = ""; print }' | tr -s ' ' | sort -k2)
expected=$(sort -k2 <<'LIST'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
lrwxrwxrwx root/root ./usr/bin/docsift -> texsift
-rwxr-xr-x root/root ./usr/bin/texsift
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
lrwxrwxrwx root/root ./usr/share/bash-completion/completions/docsift -> texsift
-rw-r--r-- root/root ./usr/share/bash-completion/completions/texsift
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/texsift/
-rw-r--r-- root/root ./usr/share/doc/texsift/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/texsift/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
lrwxrwxrwx root/root ./usr/share/man/man1/docsift.1.gz -> texsift.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/texsift.1.gz
LIST
)
if [ -n "$spell" ]; then
  expected=$(sort -k2 <<LIST
$expected
-rwxr-xr-x root/root ./usr/bin/texsift-spell
lrwxrwxrwx root/root ./usr/share/bash-completion/completions/texsift-spell -> texsift
-rw-r--r-- root/root ./usr/share/man/man1/texsift-spell.1.gz
drwxr-xr-x root/root ./usr/share/fish/
drwxr-xr-x root/root ./usr/share/fish/vendor_completions.d/
-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/texsift-spell.fish
drwxr-xr-x root/root ./usr/share/zsh/
drwxr-xr-x root/root ./usr/share/zsh/vendor-completions/
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_texsift-spell
LIST
)
fi
expect "the files of the package" "$expected" "$contents"

for field in Package:texsift Section:text Priority:optional; do
  expect "control field ${field%%:*}" "${field#*:}" "$(dpkg-deb -f "$deb" "${field%%:*}")"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends does not name libc6"
if [ -n "$spell" ]; then
  dpkg-deb -f "$deb" Depends | grep -q 'libhunspell' || fail "Depends does not name libhunspell"
fi
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || fail "no long Description"

# The packaged page is the manual, compressed; the program runs.
dpkg-deb -x "$deb" "$tmp/root"
cmp -s <(gzip -dc "$tmp/root/usr/share/man/man1/texsift.1.gz") "$repo/docs/texsift.1" ||
  fail "texsift.1.gz is not docs/texsift.1"
expect "the packaged docsift runs" "Hello" \
  "$(printf 'Hello\\cite{key}\n' | "$tmp/root/usr/bin/docsift")"
if [ -n "$spell" ]; then
  cmp -s <(gzip -dc "$tmp/root/usr/share/man/man1/texsift-spell.1.gz") "$repo/docs/texsift-spell.1" ||
    fail "texsift-spell.1.gz is not docs/texsift-spell.1"
  expect "the packaged texsift-spell runs" "standard input:1:5: wrod" \
    "$(printf 'One wrod\n' | "$tmp/root/usr/bin/texsift-spell" -d "$repo/tests/spell/tiny")"
fi

# No error from lintian; everything it says is shown.
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 || true
grep -v '^running with root privileges' "$tmp/lintian.log" | sed 's/^/lintian: /' >&2 || true
if grep -q '^E: ' "$tmp/lintian.log"; then
  fail "lintian reports errors"
fi
finish
