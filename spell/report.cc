/*
 * Turns the words the dictionary does not know into output text: lines, JSON Lines or a SARIF log,
 * and a table of counts for --list. Findings are appended to a string the caller owns and may
 * write out and clear between calls. A SARIF log is made in pieces, so SarifStart must come first,
 * then AppendFinding for each result, then SarifEnd, or the brackets do not close. In findings and
 * counts alike, a null suggestions pointer means none were asked for, while an empty list means
 * none were found.
 */
#include "spell/report.h"

#include "spell/words.h"

#include <algorithm>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace texsift::spell {
namespace {

void AppendSuggestions(std::string& out, const std::vector<std::string>& suggestions) {
  out += '[';
  for (std::size_t k = 0; k < suggestions.size(); ++k) {
    if (k > 0) out += ',';
    out += JsonString(suggestions[k]);
  }
  out += ']';
}

// An empty list adds nothing, so a text line reads the same whether no suggestions were asked for
// or none were found. With two it gives "teh -> the, ten".
void AppendArrow(std::string& out, const std::vector<std::string>& suggestions) {
  if (!suggestions.empty()) out += " ->";
  for (std::size_t k = 0; k < suggestions.size(); ++k) {
    out += (k == 0 ? " " : ", ") + suggestions[k];
  }
}

}  // namespace

// Returns the quotes as well, so callers add none of their own. Well-formed UTF-8 is copied
// through unescaped.
std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      char32_t code;
      const std::size_t size = Utf8Sequence(text, at, &code);
      // Size 0 marks a byte that starts no readable sequence. Only that byte is replaced, and
      // reading resumes at the next one, so the loop moves on and the JSON stays valid UTF-8.
      if (size == 0) {
        out += "\\ufffd";
        ++at;
      } else {
        out.append(text.substr(at, size));
        at += size;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
        } else {
          out += c;
        }
    }
    ++at;
  }
  return out + "\"";
}

std::string UriPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // Unsigned, because a negative char would index kHex out of range below. Encoding goes byte by
    // byte: "é" in UTF-8 is C3 A9 and becomes %C3%A9.
    const auto b = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// `first` matters to SARIF alone. The caller has to say it, since an empty `out` may just have
// been flushed.
void AppendFinding(std::string& out, Format format, const Finding& finding, bool first) {
  switch (format) {
    case Format::kText:
      out += finding.file;
      out += ':' + std::to_string(finding.line) + ':' + std::to_string(finding.column) + ": ";
      out += finding.word;
      if (finding.suggestions != nullptr) AppendArrow(out, *finding.suggestions);
      break;
    case Format::kJson:
      out += "{\"file\":" + JsonString(finding.file) + ",\"line\":" + std::to_string(finding.line) +
             ",\"column\":" + std::to_string(finding.column) +
             ",\"word\":" + JsonString(finding.word);
      if (finding.suggestions != nullptr) {
        out += ",\"suggestions\":";
        AppendSuggestions(out, *finding.suggestions);
      }
      out += '}';
      break;
    case Format::kSarif: {
      // The comma goes before each later result because JSON allows none after the last; hence
      // also the return below, which skips the newline.
      if (!first) out += ",\n";
      std::string message = "unknown word: " + std::string(finding.word);
      if (finding.suggestions != nullptr && !finding.suggestions->empty()) {
        message += " (suggestions:";
        for (std::size_t k = 0; k < finding.suggestions->size(); ++k) {
          message += (k == 0 ? " " : ", ") + (*finding.suggestions)[k];
        }
        message += ')';
      }
      // ruleIndex 0 points at the single rule SarifStart declares. The region uses char_column
      // whatever the caller chose for `column`, to agree with the log's columnKind.
      out += "{\"ruleId\":\"unknown-word\",\"ruleIndex\":0,\"level\":\"warning\",\"message\":{\"text\":" +
             JsonString(message) +
             "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":" +
             JsonString(UriPath(finding.file)) +
             "},\"region\":{\"startLine\":" + std::to_string(finding.line) +
             ",\"startColumn\":" + std::to_string(finding.char_column) + "}}}]";
      if (finding.suggestions != nullptr) {
        out += ",\"properties\":{\"suggestions\":";
        AppendSuggestions(out, *finding.suggestions);
        out += '}';
      }
      out += '}';
      return;
    }
  }
  out += '\n';
}

std::string SarifStart(std::string_view version) {
  return "{\"version\":\"2.1.0\","
         "\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\","
         "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"texsift-spell\",\"version\":" +
         JsonString(version) +
         ",\"rules\":[{\"id\":\"unknown-word\",\"shortDescription\":{\"text\":"
         "\"A word the dictionary does not know\"}}]}},"
         "\"columnKind\":\"unicodeCodePoints\",\"results\":[\n";
}

std::string SarifEnd(bool successful) {
  return std::string("\n],\"invocations\":[{\"executionSuccessful\":") +
         (successful ? "true" : "false") + "}]}]}\n";
}

// A new word starts at 0, so ++counts[word] makes it 1. The key string is built only on insertion.
std::uint64_t& WordCounts::operator[](std::string_view word) {
  auto found = counts_.find(word);
  if (found == counts_.end()) found = counts_.emplace(std::string(word), 0).first;
  return found->second;
}

std::string WordCounts::Written(
    Format format,
    const std::map<std::string, std::vector<std::string>, std::less<>>* suggestions) const {
  // The views point into the keys of counts_, which stays unchanged during this call.
  std::vector<std::pair<std::uint64_t, std::string_view>> order;
  order.reserve(counts_.size());
  for (const auto& [word, count] : counts_) order.emplace_back(count, word);
  // Highest count first; being stable, the sort leaves words of equal count in the order counts_
  // gave them.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out;
  for (const auto& [count, word] : order) {
    const std::vector<std::string>* suggested = nullptr;
    if (suggestions != nullptr) {
      const auto found = suggestions->find(word);
      if (found != suggestions->end()) suggested = &found->second;
    }
    // Formats other than JSON are written as plain lines.
    if (format == Format::kJson) {
      out += "{\"word\":" + JsonString(word) + ",\"count\":" + std::to_string(count);
      if (suggested != nullptr) {
        out += ",\"suggestions\":";
        AppendSuggestions(out, *suggested);
      }
      out += "}\n";
    } else {
      out += std::to_string(count) + ' ';
      out += word;
      if (suggested != nullptr) AppendArrow(out, *suggested);
      out += '\n';
    }
  }
  return out;
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(2) != 0;
#else
  return isatty(2) != 0;
#endif
}

}  // namespace texsift::spell
