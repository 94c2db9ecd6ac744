// How texsift-spell writes what it found: one line a finding
// (`file:line:column: word`), JSON Lines, or a SARIF 2.1.0 log; or each
// unknown word once, with its count.
#ifndef TEXSIFT_SPELL_REPORT_H_
#define TEXSIFT_SPELL_REPORT_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace texsift::spell {

enum class Format { kText, kJson, kSarif };

struct Finding {
  std::string_view file;  // as shown: less a leading "./"
  std::uint64_t line = 0;
  std::uint64_t column = 0;       // as asked: in characters, or in bytes under -b
  std::uint64_t char_column = 0;  // in characters, for SARIF
  std::string_view word;
  const std::vector<std::string>* suggestions = nullptr;  // none without -S
};

// `text` as a JSON string, quoted: '"', '\' and the control characters
// escaped, and each byte that is not of well-formed UTF-8 written as
// U+FFFD, so that the string is valid UTF-8 whatever a file's name holds.
std::string JsonString(std::string_view text);

// `path` as a URI reference: the bytes other than ASCII letters, digits,
// '-', '.', '_', '~' and '/' percent-encoded.
std::string UriPath(std::string_view path);

// Appends the finding as `format` writes it, ending with its newline; a
// SARIF result is followed by ",\n" unless it is the `first` (then the
// comma comes before the next one).
void AppendFinding(std::string& out, Format format, const Finding& finding, bool first);

// The start and the end of a SARIF log: the end closes the results and
// says whether the run went through.
std::string SarifStart(std::string_view version);
std::string SarifEnd(bool successful);

// The unknown words and how often each came, for --list.
class WordCounts {
 public:
  // The word's count so far, made 0 the first time.
  std::uint64_t& operator[](std::string_view word);
  // Each word once, the most frequent first, then in byte order: "count
  // word" a line (" -> one, two" after it when suggested), or a JSON object
  // a line.
  std::string Written(Format format,
                      const std::map<std::string, std::vector<std::string>, std::less<>>*
                          suggestions) const;

 private:
  std::map<std::string, std::uint64_t, std::less<>> counts_;
};

// Is standard error an interactive terminal (on Windows: a console)?
bool StandardErrorIsTerminal();

}  // namespace texsift::spell

#endif  // TEXSIFT_SPELL_REPORT_H_
