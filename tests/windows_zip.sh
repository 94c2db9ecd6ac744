# The zip that `cpack` makes of the Windows build: the two programs (the same
# bytes), the manual as HTML and as text, the licence; programs that need
# no DLL but the system's own, and that run.
#
#   bash tests/windows_zip.sh   (by ctest, with the environment of unix/lib.sh,
#                                OBJDUMP and WINE_RUN)
source "$(dirname "$0")/unix/lib.sh"
need cpack cmake
[ -x "${OBJDUMP:-}" ] || skip "no objdump for Windows programs (binutils-mingw-w64-x86-64)"
[ -f "$TEXSIFT_BUILD_DIR/texsift.html" ] || skip "no manual to pack: mandoc is not installed (tools/setup.sh installs it)"
scratch
cpack -G ZIP --config "$TEXSIFT_BUILD_DIR/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack -G ZIP failed"; finish; }
zips=("$tmp"/*.zip)
[ -f "${zips[0]}" ] || { fail "cpack made no .zip"; finish; }
folder=$(basename "${zips[0]}" .zip)
expect "the name of the zip" "texsift-$(head -n 1 "$repo/VERSION")-windows-x86_64" "$folder"

(cd "$tmp" && cmake -E tar xf "${zips[0]}")
contents=$(cd "$tmp/$folder" && find . -type f | sort)
expect "the files of the zip" "$(printf '%s\n' ./LICENSE.txt ./docsift.exe ./texsift.exe \
  ./texsift.html ./texsift.txt)" "$contents"
cmp -s "$tmp/$folder/texsift.exe" "$tmp/$folder/docsift.exe" || fail "docsift.exe is not a copy of texsift.exe"
grep -q '<html' "$tmp/$folder/texsift.html" || fail "texsift.html is not HTML"
grep -q 'SYNOPSIS' "$tmp/$folder/texsift.txt" || fail "texsift.txt is not the manual"
if grep -q $'\b' "$tmp/$folder/texsift.txt"; then fail "texsift.txt holds backspaces"; fi

# Only the system's own DLLs.
dlls=$("$OBJDUMP" -p "$tmp/$folder/texsift.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort)
expect "the DLLs texsift.exe needs" "$(printf '%s\n' KERNEL32.dll msvcrt.dll)" "$dlls"

# They run, and docsift.exe starts in LaTeX mode.
if [ -n "${WINE_RUN:-}" ]; then
  expect "the packed docsift.exe runs" "Hello" \
    "$(printf 'Hello\\cite{key}\n' | "$WINE_RUN" "$tmp/$folder/docsift.exe")"
fi
finish
