// texsift-spell: the words of TeX and LaTeX sources that a hunspell
// dictionary does not know, each at its place in the source, as
// `file:line:column: word`. The files are filtered as texsift filters them
// (following \input and \include), with an origin kept for every byte of the
// text, so a word in an included file is reported in that file.
#include <cstdio>
#include <map>
#include <set>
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
#include "spell/report.h"
#include "spell/spans.h"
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
         "  -w  word only output\n"
         "  --format=text|json|sarif  findings as lines, JSON Lines or a SARIF log\n"
         "  --list  each unknown word once, with its count\n"
         "  --list-defaults  the recommended commands and environments\n"
         "  --lsp  a language server on standard input and output\n";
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
  Format format = Format::kText;
  bool list = false;
  bool help = false;
  bool version = false;
  bool list_defaults = false;
  bool bad = false;  // an unknown letter or option, or an argument missing
};

// An option of more than a letter; false when it is not one.
bool ReadLongOption(std::string_view option, SpellLine& line) {
  if (option == "--help") {
    line.help = true;
  } else if (option == "--version") {
    line.version = true;
  } else if (option == "--list-defaults") {
    line.list_defaults = true;
  } else if (option == "--list") {
    line.list = true;
  } else if (option == "--format=text") {
    line.format = Format::kText;
  } else if (option == "--format=json") {
    line.format = Format::kJson;
  } else if (option == "--format=sarif") {
    line.format = Format::kSarif;
  } else {
    return false;
  }
  return true;
}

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
    if (group.starts_with("--")) {
      if (!ReadLongOption(group, line)) line.bad = true;
      // --help, --version and --list-defaults end the options, unread.
      if (line.bad || line.help || line.version || line.list_defaults) return line;
      continue;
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
  // A SARIF log is of findings, not of words counted.
  if (line.list && line.format == Format::kSarif) line.bad = true;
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

// Whether the filter dropped a command between the letters at `before` and
// `after` of the text (their first bytes).
bool DroppedCommandBetween(Origins& origins, const Sources& sources, std::uint64_t before,
                           std::uint64_t after) {
  const std::optional<ByteOrigin> from = origins.At(before);
  const std::optional<ByteOrigin> to = origins.At(after);
  return spell::DroppedCommandBetween(from, to, after - before, sources);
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
  if (line.list_defaults) {
    Write("TEXSIFT_COMMANDS=" + std::string(kRecommendedCommands) + "\nTEXSIFT_ENVIRONMENTS=" +
          std::string(kRecommendedEnvironments) + "\nTEXSIFT_SPELL_ENVIRONMENT_ARGUMENTS=" +
          std::string(kRecommendedEnvironmentArguments) + "\n");
    return 0;
  }
  if (line.bad) {
    WriteError(Usage());
    return 2;
  }

  Options options = line.filter.options;
  options.program_name = sbProgName;
  options.positions = true;
  // What the filter cannot read as meant changes the text it checks: a
  // missing '$' swallows the rest of a chapter. It is said where it opened.
  options.lint = true;
  // Accented letters are checked as the words hold them: `na\"ive` is
  // "naïve", `Stra\ss e` "Straße".
  options.unicode = true;
  // The document's own macros are learned: a word of a macro's body is
  // checked where the macro is used, and reported once, in the definition.
  // TEXSIFT_MACROS=0 turns that off.
  options.macros = true;
  // What the environment says of the options, as texsift reads it; the
  // lists of commands and environments are texsift-spell's own, below. The
  // Filter below reports a fault of the values Options holds; a value it
  // cannot hold is reported here.
  {
    std::string fault;
    const Status status = OptionsFromEnvironment(options, ProcessEnvironment, &fault);
    if (status == Status::kBadMacrosValue || status == Status::kBadMathValue) ErrorExit(fault);
  }
  // The recommended commands and environments for current LaTeX, and what
  // the environment adds to them (its entries after theirs: a command it
  // names again is as it says); none of the recommended ones under
  // TEXSIFT_SPELL_DEFAULTS=none. The ignore list stays texsift's (or -e's).
  bool recommended = true;
  if (const std::optional<std::string> defaults = platform::Environment("TEXSIFT_SPELL_DEFAULTS");
      defaults && !defaults->empty() && *defaults != "recommended") {
    if (*defaults != "none") {
      ErrorExit("TEXSIFT_SPELL_DEFAULTS: neither none nor recommended: " + *defaults);
    }
    recommended = false;
  }
  const auto list = [recommended](const char* variable, std::string_view defaults) {
    std::string entries = recommended ? std::string(defaults) : std::string();
    if (const std::optional<std::string> more = platform::Environment(variable)) {
      entries += ',' + *more;
    }
    return entries;
  };
  // With learned macros the definitions are learned, not declared.
  options.commands = list("TEXSIFT_COMMANDS", options.macros
                                                  ? WithoutDefinitionCommands(kRecommendedCommands)
                                                  : std::string(kRecommendedCommands));
  options.extra_ignore = list("TEXSIFT_ENVIRONMENTS", kRecommendedEnvironments);
  // The preamble's package and class names are not prose.
  options.body_only = true;
  // The arguments after \begin{name} that are not prose, found in the
  // source by texsift-spell itself (the filter keeps their text).
  EnvironmentArguments environment_arguments;
  if (const std::optional<std::string> bad = ReadEnvironmentArguments(
          list("TEXSIFT_SPELL_ENVIRONMENT_ARGUMENTS", kRecommendedEnvironmentArguments),
          environment_arguments)) {
    ErrorExit("TEXSIFT_SPELL_ENVIRONMENT_ARGUMENTS: bad entry " + *bad);
  }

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
    const std::optional<std::string> word_list = ReadWordList(*line.personal);
    if (!word_list) ErrorExit("can't open word list " + *line.personal);
    std::istringstream words(*word_list);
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
  // Where each word begins in the source, asked in the order of the text,
  // and the stretches of each input that are not checked (code in
  // typewriter type, environments' dropped arguments), found once for each.
  OriginWalker starts(result);
  std::unordered_map<std::string_view, std::vector<Span>> unchecked;
  const auto in_unchecked = [&](std::uint64_t offset) {
    const std::optional<ByteOrigin> from = starts.At(offset);
    if (!from) return false;
    auto spans = unchecked.find(from->input);
    if (spans == unchecked.end()) {
      const std::string* source = sources.Get(from->input);
      spans = unchecked
                  .emplace(from->input, source == nullptr
                                            ? std::vector<Span>{}
                                            : UncheckedSpans(*source, environment_arguments))
                  .first;
    }
    return InSpans(spans->second, from->offset);
  };
  const CutBetween cut = [&](std::uint64_t before, std::uint64_t after) {
    return DroppedCommandBetween(origins, sources, before, after);
  };
  // Suggestions are asked of the dictionary once for each word; the counts
  // of --list, and the files of the summary, are kept as the words come.
  std::map<std::string, std::vector<std::string>, std::less<>> suggested;
  WordCounts counts;
  std::uint64_t findings = 0;
  std::map<std::string, bool, std::less<>> files_with_findings;
  // Where each word reported lies: a word of a macro's body, met at every
  // use, is reported at its one place.
  std::set<std::pair<std::uint32_t, std::uint64_t>> reported;
  OriginWalker places(result);
  if (line.format == Format::kSarif) out = SarifStart(TEXSIFT_SPELL_VERSION);
  ForEachWord(result.text, cut, [&](const Word& found) {
    word.assign(found.text);
    // A word is asked of the dictionary once; the same word again is looked
    // up here.
    auto known = checked.find(word);
    if (known == checked.end()) known = checked.emplace(word, dictionary->Knows(word)).first;
    if (known->second || in_unchecked(found.offset)) return;
    flagged = true;
    const std::optional<SourceLocation> where = result.locate(found.offset);
    if (!where) return;
    if (options.macros) {
      const std::optional<ByteOrigin> at = places.At(found.offset);
      if (at && !reported.emplace(at->opening, at->offset).second) return;
    }
    const std::vector<std::string>* suggestions = nullptr;
    if (line.suggest) {
      auto cached = suggested.find(word);
      if (cached == suggested.end()) cached = suggested.emplace(word, dictionary->Suggest(word)).first;
      suggestions = &cached->second;
    }
    const std::string file = ShownName(where->input);
    files_with_findings.emplace(file, true);
    ++findings;
    if (line.list) {
      ++counts[word];
      return;
    }
    AppendFinding(out, line.format, {file, where->line,
                                     line.byte_columns ? where->column : where->char_column,
                                     where->char_column, word, suggestions},
                  findings == 1);
    if (out.size() >= 65536) {
      Write(out);
      out.clear();
    }
  });
  if (line.list) out = counts.Written(line.format, line.suggest ? &suggested : nullptr);
  if (line.format == Format::kSarif) {
    out += SarifEnd(!read_error && result.status == Status::kNormal && !failed);
  }
  Write(out);
  for (const Notice& notice : result.notices) {
    if (notice.where) {
      const SourceLocation& at = *notice.where;
      WriteError(ShownName(at.input) + ":" + std::to_string(at.line) + ":" +
                 std::to_string(line.byte_columns ? at.column : at.char_column) +
                 ": warning: " + notice.message + "\n");
    } else {
      WriteError(sbProgName + ": warning: " + notice.message + "\n");
    }
  }
  if (StandardErrorIsTerminal()) {
    const auto counted = [](std::uint64_t n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    WriteError(sbProgName + ": " + counted(findings, "unknown word", "unknown words") + " in " +
               counted(files_with_findings.size(), "file", "files") + "\n");
  }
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
