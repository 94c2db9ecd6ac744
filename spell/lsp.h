// texsift-spell --lsp: a language server over standard input and output
// (JSON-RPC with Content-Length framing) that reports the words the
// dictionary does not know as diagnostics of the open documents. See
// docs/texsift-spell.1 for what it offers and the settings it reads.
#ifndef TEXSIFT_SPELL_LSP_H_
#define TEXSIFT_SPELL_LSP_H_

#include <string>
#include <vector>

namespace texsift::spell {

// Serves until the client's exit notification (or the end of standard
// input); the process's exit status: 0 after a shutdown request, else 1.
// `args` are the command line's, argv[0] first.
int RunLanguageServer(const std::vector<std::string>& args);

}  // namespace texsift::spell

#endif  // TEXSIFT_SPELL_LSP_H_
