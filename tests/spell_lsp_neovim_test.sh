#!/bin/sh
# texsift-spell --lsp with a real client: Neovim, headless, opens a document
# with the server attached (the small dictionary of tests/spell in its
# initialization options) and writes down the diagnostics it received, which
# are compared exactly. Neovim turns the server's UTF-16 columns into its
# byte columns: "wrod" after "café" starts at byte 6. The document is a
# chapter of main.tex, checked from there: its \cite key is no word.
#
#   tests/spell_lsp_neovim_test.sh TEXSIFT-SPELL
#
# Exit status 77, with a message, where Neovim is not installed
# (tools/setup.sh installs Debian's neovim).
set -u
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v nvim >/dev/null 2>&1; then
  echo "SKIPPED: the language server with a real client (neovim missing)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '\\begin{document}\nThis is one wrod.\n\\input{chap}\n\\end{document}\n' >"$work/main.tex"
printf 'caf\303\251 wrod and \\cite{qqkey} blorp\n' >"$work/chap.tex"
cat >"$work/check.lua" <<LUA
local function check()
local id = vim.lsp.start_client({
  name = "texsift-spell",
  cmd = { "$binary", "--lsp" },
  root_dir = "$work",
  init_options = { texsift = { dictionary = "$here/spell/tiny" } },
})
vim.cmd("edit $work/chap.tex")
vim.lsp.buf_attach_client(0, id)
vim.wait(60000, function() return #vim.diagnostic.get(0) >= 2 end, 20)
local lines = {}
for _, d in ipairs(vim.diagnostic.get(0)) do
  table.insert(lines, string.format("%d:%d-%d:%d %d %s %s", d.lnum, d.col, d.end_lnum,
    d.end_col, d.severity, d.source, d.message))
end
table.sort(lines)
vim.fn.writefile(lines, "$work/got")
vim.lsp.stop_client(id)
vim.wait(60000, function() return vim.lsp.get_client_by_id(id) == nil end, 20)
end
-- An error ends Neovim at once, with a failing status.
local ok, err = pcall(check)
if not ok then
  io.stderr:write(tostring(err) .. "\n")
  vim.cmd("cquit 1")
end
vim.cmd("qa!")
LUA
# A Neovim that hangs is ended; the server then sees its input end, and ends.
cd "$work" && timeout 180 nvim --headless --clean -u NONE -c "luafile $work/check.lua" </dev/null >"$work/log" 2>&1
status=$?
cat >"$work/want" <<'WANT'
0:28-0:33 3 texsift-spell Unknown word: blorp
0:6-0:10 3 texsift-spell Unknown word: wrod
WANT
if [ $status -ne 0 ] || ! cmp -s "$work/want" "$work/got"; then
  echo "FAIL: Neovim (status $status) received:"
  cat "$work/got" 2>/dev/null
  echo "wanted:"
  cat "$work/want"
  cat "$work/log"
  exit 1
fi
echo "ok: Neovim received the diagnostics"
