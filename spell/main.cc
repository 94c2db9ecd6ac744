// texsift-spell: the words of TeX and LaTeX sources that a hunspell
// dictionary does not know, each at its place in the source, as
// `file:line:column: word`. The files are filtered as texsift filters them
// (following \input and \include), with an origin kept for every byte of the
// text, so a word in an included file is reported in that file.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/platform.h"
#include "spell/dictionary.h"
#include "spell/files.h"
#include "spell/lsp.h"
#include "spell/recommended.h"
#include "spell/words.h"
#include "texsift/filter.h"

namespace texsift::spell {
namespace {

std::string sbProgName = "texsift-spell";

void WriteError(std::string_view text) { platform::WriteErrorLine({text}); }

[[noreturn]] void ErrorExit(std::string_view message) {
  platform::WriteErrorLine({sbProgName, ": error: ", message, "\n"});
  std::_Exit(2);
}

std::string Usage() {
  return "\n" + sbProgName +
         " [ -bclnstwS ] [ -e environment-list ] [ -d dictionary ] [ -p word-list ]"
         " [ filename[.tex] ... ]\n"
         "  -b  columns counted in bytes, not characters\n"
         "  -c  echo LaTeX \\cite, \\ref, and \\pageref values\n"
         "  -d  <dictionary> hunspell dictionary (default $DICTIONARY, else en_US)\n"
         "  -e  <env-list> list of LaTeX environments to ignore\n"
         "  -l  force latex mode\n"
         "  -n  do not follow \\input and \\include\n"
         "  -p  <file> personal word list, one word a line\n"
         "  -s  replace control sequences with space\n"
         "  -S  suggest corrections\n"
         "  -t  force tex mode\n"
         "  -w  word only output\n";
}

void Write(std::string_view text) {
  if (!platform::WriteStandardOutput(text)) ErrorExit(StatusMessage(Status::kWriteError));
}

// The command line: texsift's option letters, grouped as texsift groups
// them, and texsift-spell's own. A group's 'e' takes the next argument not
// taken yet; 'd' and 'p' take the rest of their group, or else that next
// argument.
struct SpellLine {
  CommandLine filter;
  std::optional<std::string> dictionary;
  std::optional<std::string> personal;
  bool suggest = false;
  bool byte_columns = false;
  bool help = false;
  bool version = false;
  bool bad = false;  // an unknown letter, or an argument missing
};

SpellLine ReadCommandLine(const std::vector<std::string>& args) {
  SpellLine line;
  std::vector<std::string> texsift_args = {args.empty() ? "texsift-spell" : args[0]};
  std::size_t next = 1;
  for (; next < args.size() && args[next].starts_with('-'); ++next) {
    const std::string& group = args[next];
    if (group == "--") {
      ++next;
      break;
    }
    if (group == "--help") {
      line.help = true;
      return line;
    }
    if (group == "--version") {
      line.version = true;
      return line;
    }
    std::string letters = "-";
    std::vector<std::string> taken;
    std::size_t last = next;
    for (std::size_t at = 1; at < group.size(); ++at) {
      const char letter = group[at];
      switch (letter) {
        case 'c': case 'l': case 'n': case 's': case 't': case 'w':
          letters += letter;
          break;
        case 'e':
          letters += letter;
          if (last + 1 < args.size()) taken.push_back(args[++last]);
          break;
        case 'S': line.suggest = true; break;
        case 'b': line.byte_columns = true; break;
        case 'd':
        case 'p': {
          std::string value;
          if (at + 1 < group.size()) {
            value = group.substr(at + 1);
          } else if (last + 1 < args.size()) {
            value = args[++last];
          } else {
            line.bad = true;
            return line;
          }
          (letter == 'd' ? line.dictionary : line.personal) = value;
          at = group.size();
          break;
        }
        default:
          line.bad = true;
          return line;
      }
    }
    if (letters.size() > 1) {
      texsift_args.push_back(letters);
      texsift_args.insert(texsift_args.end(), taken.begin(), taken.end());
    }
    next = last;
  }
  line.filter = ParseCommandLine(texsift_args);
  line.filter.files.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(next, args.size())),
                           args.end());
  return line;
}

std::optional<std::string> ReadStandardInput() {
  std::string bytes;
  char block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, stdin)) > 0) bytes.append(block, got);
  if (std::ferror(stdin)) return std::nullopt;
  return bytes;
}

// The origins of the text's letters, walked in the order of the text (no
// line is counted), the last one asked for kept: the words ask for each
// letter once as the second of a pair, then again as the first of the next.
class Origins {
 public:
  explicit Origins(const Result& result) : walker_(result) {}
  const std::optional<ByteOrigin>& At(std::uint64_t offset) {
    if (!cached_ || offset != offset_) {
      origin_ = walker_.At(offset);
      offset_ = offset;
      cached_ = true;
    }
    return origin_;
  }

 private:
  OriginWalker walker_;
  bool cached_ = false;
  std::uint64_t offset_ = 0;
  std::optional<ByteOrigin> origin_;
};

// Whether the filter dropped a command between two letters of the text (at
// `before` and `after`, their first bytes): a control word of two letters
// or more between their origins, or a group closed and the next opened
// (`}{`), as in `word\footnote{Text` and `\indexsee{type}{type`; then the two
// are words of their own. An accent or a letter of a word (`na\"ive`,
// `Stra\ss e`, `hy\-phen`) leaves them one word, and so does a comment
// that joins two lines.
bool DroppedCommandBetween(Origins& origins, const Sources& sources, std::uint64_t before,
                           std::uint64_t after) {
  const std::optional<ByteOrigin> from = origins.At(before);
  const std::optional<ByteOrigin>& to = origins.At(after);
  if (!from || !to) return false;
  if (from->input != to->input) return true;
  if (to->offset <= from->offset + (after - before)) return false;
  const std::string* source = sources.Get(from->input);
  if (source == nullptr || to->offset > source->size()) return false;
  const std::string_view gap =
      std::string_view(*source).substr(from->offset + 1, to->offset - from->offset - 1);
  if (gap.find("}{") != std::string_view::npos) return true;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  for (std::size_t at = gap.find('\\'); at != std::string_view::npos; at = gap.find('\\', at + 1)) {
    if (at + 2 < gap.size() && letter(gap[at + 1]) && letter(gap[at + 2])) return true;
  }
  return false;
}

std::string ShownName(const std::string& input) {
  return input.starts_with("./") && input.size() > 2 ? input.substr(2) : input;
}

int Main(const std::vector<std::string>& args) {
  SpellLine line = ReadCommandLine(args);
  if (!args.empty()) sbProgName = ProgramName(args[0]);
  if (line.help) {
    Write(Usage());
    return 0;
  }
  if (line.version) {
    Write(sbProgName + " " TEXSIFT_SPELL_VERSION "\n");
    return 0;
  }
  if (line.bad) {
    WriteError(Usage());
    return 2;
  }

  Options options = line.filter.options;
  options.program_name = sbProgName;
  options.positions = true;
  // Accented letters are checked as the words hold them: `na\"ive` is
  // "naïve", `Stra\ss e` "Straße".
  options.unicode = true;
  // The recommended commands and environments for current LaTeX, unless
  // the environment names its own; the ignore list stays texsift's (or -e's).
  options.commands =
      platform::Environment("TEXSIFT_COMMANDS").value_or(std::string(kRecommendedCommands));
  options.extra_ignore = platform::Environment("TEXSIFT_ENVIRONMENTS")
                             .value_or(std::string(kRecommendedEnvironments));
  // The preamble's package and class names are not prose.
  options.body_only = true;

  std::string dictionary_name = "en_US";
  if (const std::optional<std::string> value = platform::Environment("DICTIONARY");
      value && !value->empty()) {
    dictionary_name = *value;
  }
  if (line.dictionary) dictionary_name = *line.dictionary;
  const std::unique_ptr<Dictionary> dictionary =
      Dictionary::Open(dictionary_name, platform::Environment("DICPATH").value_or(""));
  if (dictionary == nullptr) ErrorExit("can't open dictionary " + dictionary_name);
  if (line.personal) {
    const std::optional<std::string> list = ReadWordList(*line.personal);
    if (!list) ErrorExit("can't open word list " + *line.personal);
    std::istringstream words(*list);
    for (std::string word; std::getline(words, word);) {
      if (!word.empty() && word.back() == '\r') word.pop_back();
      if (!word.empty()) dictionary->Add(word);
    }
  }

  bool failed = false;
  // The files are read here, each once, and the filter reads them from
  // memory: what lies between two letters' origins is looked at in the
  // bytes it filtered, and no file is opened a second time.
  Sources sources;
  Hooks hooks;
  hooks.on_warning = [&failed](const Warning& warning) {
    WriteError(warning.line);
    if (warning.kind == WarningKind::kCantOpenFile) failed = true;
  };
  hooks.view_resolver = [&sources](const std::string& path) { return sources.Open(path); };
  Filter filter(options, hooks);
  if (filter.status() != Status::kNormal) ErrorExit(filter.Finish().error);

  // A read that fails ends the run, as in the filter, with the input's name:
  // the named file's, or else the path its search found, less a leading
  // "./".
  std::optional<std::string> read_error;
  if (!line.filter.files.empty()) {
    for (const std::string& file : line.filter.files) {
      const std::uint64_t served = sources.served();
      try {
        filter.FilterFile(file);
      } catch (const ReadFailed& failure) {
        read_error = sources.served() == served ? file : ShownName(failure.path);
        break;
      }
      if (filter.status() != Status::kNormal) break;
    }
  } else {
    if (platform::StandardInputIsTerminal()) {
      Write(Usage());
      return 0;
    }
    std::optional<std::string> bytes = ReadStandardInput();
    if (!bytes) ErrorExit("read error on standard input");
    try {
      filter.FilterBuffer(*bytes);
    } catch (const ReadFailed& failure) {
      read_error = ShownName(failure.path);
    }
    sources.Keep("standard input", std::move(*bytes));
  }
  const Result result = filter.Finish();

  bool flagged = false;
  std::unordered_map<std::string, bool> checked;
  std::string out;
  std::string word;
  Origins origins(result);
  const CutBetween cut = [&](std::uint64_t before, std::uint64_t after) {
    return DroppedCommandBetween(origins, sources, before, after);
  };
  ForEachWord(result.text, cut, [&](const Word& found) {
    word.assign(found.text);
    // A word is asked of the dictionary once; the same word again is looked
    // up here.
    auto known = checked.find(word);
    if (known == checked.end()) known = checked.emplace(word, dictionary->Knows(word)).first;
    if (known->second) return;
    flagged = true;
    const std::optional<SourceLocation> where = result.locate(found.offset);
    if (!where) return;
    out += ShownName(where->input);
    out += ':' + std::to_string(where->line) + ':' +
           std::to_string(line.byte_columns ? where->column : where->char_column) + ": ";
    out += word;
    if (line.suggest) {
      const std::vector<std::string> suggestions = dictionary->Suggest(word);
      if (!suggestions.empty()) out += " ->";
      for (std::size_t k = 0; k < suggestions.size(); ++k) {
        out += (k == 0 ? " " : ", ") + suggestions[k];
      }
    }
    out += '\n';
    if (out.size() >= 65536) {
      Write(out);
      out.clear();
    }
  });
  Write(out);
  if (read_error) ErrorExit(std::string(StatusMessage(Status::kReadError)) + " " + *read_error);
  if (result.status != Status::kNormal) ErrorExit(result.error);
  if (failed) return 2;
  return flagged ? 1 : 0;
}

}  // namespace
}  // namespace texsift::spell

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv, argv + argc);
    // --lsp, first: the language server (spell/lsp.h) instead.
    if (args.size() > 1 && args[1] == "--lsp") return texsift::spell::RunLanguageServer(args);
    return texsift::spell::Main(args);
  } catch (const std::bad_alloc&) {
    texsift::spell::ErrorExit("out of memory");
  }
}
