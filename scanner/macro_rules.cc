// Learned macros: the document's own definitions are read where rules 73,
// 76 and 37 take their commands, and a control word whose name was learned
// is replaced by the macro's body, its arguments put in, scanned as an
// input of its own.
//
// A definition writes only the newlines read in it. Its parts are read raw,
// as a declared command's arguments are (a backslash takes the byte after
// it, '%' starts a comment to the end of its line, braces are counted), the
// blanks, tabs and newlines before each passed over. A part that does not
// have its form ends the definition, and is given back to be scanned as
// ordinary text; an input that ends inside a part ends inside a construct.
//
// A use reads its arguments the same way: a braced group (its braces
// removed), an optional [...] for a first argument with a default, else a
// control sequence or one character. A '}' or the end of the input where an
// argument would begin ends the use, the arguments missing left empty.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/arguments.h"
#include "scanner/rule_table.h"

namespace texsift {
namespace {

constexpr int kEnd = -1;  // the end of the input, where a byte is looked for


// The next raw byte, not read: kEnd at the end of the input, 0 for a NUL
// byte (which ends the input once it is read).
int Peek(Scanner& s) {
  const std::span<const unsigned char> ahead = s.RawAhead();
  return ahead.empty() ? kEnd : ahead[0];
}

// Passes over blanks, tabs and newlines, writing the newlines; gives the
// byte after them, not read.
int PassBlanks(Scanner& s) {
  for (;;) {
    const std::span<const unsigned char> ahead = s.RawAhead();
    if (ahead.empty()) return kEnd;
    size_t n = 0;
    while (n < ahead.size() && IsBlankOrNewline(ahead[n])) {
      if (ahead[n] == '\n') s.EmitAheadNewline(n);
      ++n;
    }
    const int next = n < ahead.size() ? ahead[n] : kEnd;
    s.RawRead(n);
    if (next != kEnd) return next;
  }
}

// The pieces of [from, to) of a text whose pieces are `source`, put at
// offset `at` of another.
void SlicePieces(const TextPieces& source, size_t from, size_t to, size_t at, TextPieces& pieces) {
  for (size_t i = 0; i < source.size(); ++i) {
    const uint64_t begin = std::max<uint64_t>(source[i].at, from);
    const uint64_t end = i + 1 < source.size() ? std::min<uint64_t>(source[i + 1].at, to) : to;
    if (begin >= end) continue;
    InputStream::AddPiece(pieces, at + (begin - from),
                          {source[i].origin.input, source[i].origin.offset + (begin - source[i].at)});
  }
}

// A part read raw: its text, where that came from (with origins kept), and
// the newlines read in it.
struct Part : PartNotes {
  std::string text;
  // A part read in place, in the memory of an input read whole (an
  // expansion's): its text is there, not copied.
  std::string_view in_place;
  std::string_view str() const { return in_place.data() != nullptr ? in_place : text; }
};

// Reads the byte ahead (neither the end nor a NUL byte) into `part`.
void TakeByte(Scanner& s, Part& part) {
  const std::span<const unsigned char> ahead = s.RawAhead();
  if (s.KeepsOrigins()) NotePieces(s, part.pieces, part.text.size(), 1);
  part.text += static_cast<char>(ahead[0]);
  s.RawRead(1);
}

// Reads a part whose opening delimiter has been read, up to and with its
// closing one, which is not part of the text. False when the input ends
// first. Read `in_place`, the text of a part in the memory of an input read
// whole stays there (a view, valid while that input lives).
bool ReadPart(Scanner& s, Closing closing, Part& part, bool in_place = false) {
  return ReadArgument(s, closing, &part.text,
                      in_place && s.InLastBlock() ? &part.in_place : nullptr, &part);
}

// What a definition writes: the newlines read in a part of it.
void WriteNewlines(Scanner& s, const Part& part) {
  if (s.fWord()) return;
  if (!s.KeepsOrigins()) {
    s.EmitNewlines(part.newlines);
    return;
  }
  for (const Origin& at : part.newline_origins) s.EmitCopiedFrom(at, "\n", 1);
}

// Bytes read raw one at a time, kept so that they can be given back.
class Reading {
 public:
  explicit Reading(Scanner& s) : s_(s) { s.MarkRaw(); }
  ~Reading() {
    if (marked_) s_.MarkRaw(false);
  }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  int Peek() const { return texsift::Peek(s_); }
  // Reads the byte Peek gave, which is neither the end nor a NUL byte.
  void Take() {
    if (s_.KeepsOrigins()) origins_.push_back(s_.AheadOrigin(0));
    bytes_ += static_cast<char>(s_.RawAhead()[0]);
    s_.RawRead(1);
  }
  // Reads a backslash and the letters of a name, when they come: the
  // letters, else empty (and what was read stays read).
  std::string TakeName() {
    if (Peek() != '\\') return {};
    Take();
    std::string name;
    while (IsNameLetter(Peek())) {
      name += static_cast<char>(Peek());
      Take();
    }
    return name;
  }
  void TakeBlanks() {
    while (Peek() == ' ') Take();
  }
  // Everything read goes back, to be read again.
  void GiveBack() {
    marked_ = false;
    s_.GiveBackRaw(bytes_);
    if (bytes_.empty()) s_.MarkRaw(false);
    bytes_.clear();
  }
  const std::string& bytes() const { return bytes_; }
  const std::vector<Origin>& origins() const { return origins_; }

 private:
  Scanner& s_;
  bool marked_ = true;
  std::string bytes_;
  std::vector<Origin> origins_;  // with origins kept
};

// Whether a definition may teach `name`: not a name with a rule of its own,
// nor a definition command.
bool Learnable(Scanner& s, std::string_view name) {
  for (const std::string_view command : kDefinitionCommands) {
    if (name == command) return false;
  }
  return !s.HasRuleOfItsOwn(name);
}

enum class Form { kNewcommand, kProvidecommand, kMathOperator, kDef, kLet };

std::optional<Form> FormOf(std::string_view name) {
  // Most names are none of them: their lengths tell at once.
  switch (name.size()) {
    case 3: case 4: case 10: case 12: case 14: case 19: case 20: break;
    default: return std::nullopt;
  }
  if (name == "newcommand" || name == "renewcommand" || name == "DeclareRobustCommand") {
    return Form::kNewcommand;
  }
  if (name == "providecommand") return Form::kProvidecommand;
  if (name == "DeclareMathOperator") return Form::kMathOperator;
  if (name == "def" || name == "gdef" || name == "edef" || name == "xdef") return Form::kDef;
  if (name == "let") return Form::kLet;
  return std::nullopt;
}

void Learn(Scanner& s, Form form, const std::string& name, std::shared_ptr<const Macro> macro) {
  if (!Learnable(s, name)) return;
  if (form == Form::kProvidecommand && s.macros().Find(name) != nullptr) return;
  s.macros().Set(name, std::move(macro));
  s.MayLookUp(name);
}

// The name of the \newcommand group: {\name}, blanks allowed inside the
// braces, or \name. Empty when it does not have that form: what was read
// of it goes back.
std::string NewcommandName(Scanner& s, int next) {
  Reading r(s);
  std::string name;
  if (next == '\\') {
    name = r.TakeName();
  } else if (next == '{') {
    r.Take();
    r.TakeBlanks();
    name = r.TakeName();
    if (!name.empty()) {
      r.TakeBlanks();
      if (r.Peek() == '}') {
        r.Take();
      } else {
        name.clear();
      }
    }
  }
  if (name.empty()) r.GiveBack();
  return name;
}

// [n], one digit: the digit, else none and what was read goes back.
std::optional<int> ArgumentCount(Scanner& s) {
  Reading r(s);
  r.Take();  // '['
  const int digit = r.Peek();
  if (digit >= '0' && digit <= '9') {
    r.Take();
    if (r.Peek() == ']') {
      r.Take();
      return digit - '0';
    }
  }
  r.GiveBack();
  return std::nullopt;
}

// The braced body, after the blanks before it: none when no brace comes, or
// when the input ends inside it.
std::optional<Part> Body(Scanner& s) {
  if (PassBlanks(s) != '{') return std::nullopt;
  s.RawRead(1);
  Part body;
  if (!ReadPart(s, Closing::kBrace, body)) {
    s.ArgumentOpenAtEnd();
    return std::nullopt;
  }
  WriteNewlines(s, body);
  return body;
}

void DefineNewcommand(Scanner& s, Form form) {
  const std::string name = NewcommandName(s, PassBlanks(s));
  if (name.empty()) return;
  auto macro = std::make_shared<Macro>();
  int next = PassBlanks(s);
  if (form != Form::kMathOperator && next == '[') {
    const std::optional<int> count = ArgumentCount(s);
    if (!count) return;
    macro->arguments = *count;
    next = PassBlanks(s);
    if (next == '[') {
      s.RawRead(1);
      Part default_part;
      if (!ReadPart(s, Closing::kBracket, default_part)) {
        s.ArgumentOpenAtEnd();
        return;
      }
      WriteNewlines(s, default_part);
      macro->has_default = true;
      macro->default_text = std::move(default_part.text);
      macro->default_pieces = std::move(default_part.pieces);
    }
  }
  std::optional<Part> body = Body(s);
  if (!body) return;
  macro->body = std::move(body->text);
  macro->body_pieces = std::move(body->pieces);
  Learn(s, form, name, std::move(macro));
}

// The \def family's parameter text: #1#2...#k, nothing else; its k, else
// none.
std::optional<int> Parameters(std::string_view text) {
  if (text.size() % 2 != 0 || text.size() > 18) return std::nullopt;
  for (size_t i = 0; i < text.size(); i += 2) {
    if (text[i] != '#' || text[i + 1] != static_cast<char>('1' + i / 2)) return std::nullopt;
  }
  return static_cast<int>(text.size() / 2);
}

void DefineDef(Scanner& s) {
  const int next = PassBlanks(s);
  std::string name;
  {
    Reading r(s);
    if (next == '\\') name = r.TakeName();
    if (name.empty()) {
      r.GiveBack();
      return;
    }
  }
  PassBlanks(s);
  Part head;
  if (!ReadPart(s, Closing::kHead, head)) {
    s.ArgumentOpenAtEnd();
    return;
  }
  WriteNewlines(s, head);
  Part body;
  if (!ReadPart(s, Closing::kBrace, body)) {
    s.ArgumentOpenAtEnd();
    return;
  }
  WriteNewlines(s, body);
  const std::optional<int> count = Parameters(head.text);
  if (!count) return;
  auto macro = std::make_shared<Macro>();
  macro->arguments = *count;
  macro->body = std::move(body.text);
  macro->body_pieces = std::move(body.pieces);
  Learn(s, Form::kDef, name, std::move(macro));
}

// \let\a\b or \let\a=\b, blanks around the '='; any other form leaves \let
// a plain control word. False then.
bool Let(Scanner& s) {
  Reading r(s);
  const std::string name = r.TakeName();
  std::string other;
  if (!name.empty()) {
    const size_t named = r.bytes().size();
    r.TakeBlanks();
    if (r.Peek() == '=') {
      r.Take();
      r.TakeBlanks();
      other = r.TakeName();
    } else if (r.bytes().size() == named) {
      other = r.TakeName();
    }
  }
  if (other.empty()) {
    r.GiveBack();
    return false;
  }
  if (Learnable(s, name)) {
    const std::shared_ptr<const Macro>* macro = s.macros().Find(other);
    s.macros().Set(name, macro != nullptr ? *macro : nullptr);
    if (macro != nullptr) s.MayLookUp(name);
  }
  return true;
}

void Define(Scanner& s, Form form) {
  if (form == Form::kLet) {
    if (!Let(s)) {
      s.ActOwn();
      return;
    }
    s.Begin(Text);
    return;
  }
  s.Begin(Text);
  if (form == Form::kDef) {
    DefineDef(s);
    return;
  }
  if (Peek(s) == '*') s.RawRead(1);
  DefineNewcommand(s, form);
}

// One argument that is neither braced nor optional: a control sequence, or
// one character (a UTF-8 sequence whole).
void TakeSingle(Scanner& s, int next, Part& arg) {
  TakeByte(s, arg);
  if (next == '\\') {
    const int c = Peek(s);
    if (IsNameLetter(c)) {
      while (IsNameLetter(Peek(s))) TakeByte(s, arg);
    } else if (c != kEnd && c != 0) {
      TakeByte(s, arg);
    }
    return;
  }
  const int follow = next >= 0xF0 ? 3 : next >= 0xE0 ? 2 : next >= 0xC0 ? 1 : 0;
  for (int k = 0; k < follow; ++k) {
    const int c = Peek(s);
    if (c == kEnd || (c & 0xC0) != 0x80) return;
    TakeByte(s, arg);
  }
}

// The body with each #i replaced by argument i and each ## by #, in one
// pass; a backslash and the byte after it are copied as a pair.
// The size of the text Substitute makes.
size_t SubstitutedSize(const Macro& macro, const std::vector<Part>& args) {
  const std::string& body = macro.body;
  size_t size = 0;
  for (size_t i = 0; i < body.size();) {
    if (body[i] == '\\' && i + 1 < body.size()) {
      size += 2;
      i += 2;
    } else if (body[i] == '#' && i + 1 < body.size() && body[i + 1] == '#') {
      size += 1;
      i += 2;
    } else if (body[i] == '#' && i + 1 < body.size() && body[i + 1] >= '1' &&
               body[i + 1] < '1' + macro.arguments) {
      size += args[static_cast<size_t>(body[i + 1] - '1')].str().size();
      i += 2;
    } else {
      size += 1;
      i += 1;
    }
  }
  return size;
}

void Substitute(const Macro& macro, const std::vector<Part>& args, bool origins, std::string& text,
                TextPieces& pieces) {
  const std::string& body = macro.body;
  text.reserve(SubstitutedSize(macro, args));
  size_t literal = 0;  // the body's bytes from here on are copied
  const auto copy = [&](size_t to) {
    if (origins) SlicePieces(macro.body_pieces, literal, to, text.size(), pieces);
    text.append(body, literal, to - literal);
  };
  for (size_t i = 0; i < body.size();) {
    if (body[i] == '\\' && i + 1 < body.size()) {
      i += 2;
      continue;
    }
    if (body[i] == '#' && i + 1 < body.size()) {
      const char next = body[i + 1];
      if (next == '#') {
        copy(i + 1);
        i += 2;
        literal = i;
        continue;
      }
      if (next >= '1' && next < '1' + macro.arguments) {
        copy(i);
        const std::string_view arg = args[static_cast<size_t>(next - '1')].str();
        if (origins) SlicePieces(args[static_cast<size_t>(next - '1')].pieces, 0, arg.size(), text.size(), pieces);
        text += arg;
        i += 2;
        literal = i;
        continue;
      }
    }
    ++i;
  }
  copy(body.size());
}

void Use(Scanner& s, std::string_view name, std::shared_ptr<const Macro> macro) {
  if (!s.MayExpand(name)) {
    s.ActOwn();
    return;
  }
  s.Begin(Text);
  std::vector<Part> args(static_cast<size_t>(macro->arguments));
  for (size_t i = 0; i < args.size(); ++i) {
    Part& arg = args[i];
    const int next = PassBlanks(s);
    if (i == 0 && macro->has_default) {
      if (next == '[') {
        s.RawRead(1);
        if (!ReadPart(s, Closing::kBracket, arg, true)) {
          s.ArgumentOpenAtEnd();
          return;
        }
      } else {
        arg.in_place = macro->default_text;
        arg.pieces = macro->default_pieces;
      }
      continue;
    }
    if (next == kEnd || next == 0 || next == '}') break;
    if (next == '{') {
      s.RawRead(1);
      if (!ReadPart(s, Closing::kBrace, arg, true)) {
        s.ArgumentOpenAtEnd();
        return;
      }
      continue;
    }
    TakeSingle(s, next, arg);
  }
  std::string text;
  TextPieces pieces;
  Substitute(*macro, args, s.KeepsOrigins(), text, pieces);
  s.Expand(std::move(text), std::move(pieces), true);
}

}  // namespace

void MacroWord(Scanner& s) {
  const std::string_view name(s.yytext() + 1, static_cast<size_t>(s.yyleng() - 1));
  if (s.commands() != nullptr) {
    // A declared name is a declared command, where one acts, and nothing
    // else anywhere.
    if (const std::string* letters = s.commands()->Find(name)) {
      if (s.current_rule() == kControlWordRule) {
        TakeDeclared(s, *letters);
      } else {
        s.ActOwn();
      }
      return;
    }
  }
  if (const std::optional<Form> form = FormOf(name)) {
    Define(s, *form);
    return;
  }
  if (const std::shared_ptr<const Macro>* macro = s.macros().Find(name)) {
    Use(s, name, *macro);
    return;
  }
  s.ActOwn();
}

void MacroDefine(Scanner& s) { Define(s, Form::kDef); }

const Macro* EndingMacro(const Scanner& s, std::string_view name, std::string_view environment) {
  if (s.commands() != nullptr && s.commands()->Find(name) != nullptr) return nullptr;
  const std::shared_ptr<const Macro>* found = s.macros().Find(name);
  if (found == nullptr || !LearnedMacros::Ends(**found)) return nullptr;
  const std::string_view body((*found)->body);
  const std::string_view begins = body.substr(5);  // after "\end{"
  if (!begins.starts_with(environment) || begins.size() == environment.size() ||
      begins[environment.size()] != '}') {
    return nullptr;
  }
  return found->get();
}

// In an ignored environment's body: a backslash that is not \end, or \end
// followed by more letters, may be a learned macro that ends it. Then its
// body's \end{NAME} is scanned in its place, as an input of its own that
// counts toward no limit, and the rest of its body is dropped.
void MacroInIgnored(Scanner& s) {
  const bool end = s.current_rule() == kIgnoredEndRule;
  if (!s.macros().AnyEnding() || (!end && (s.yyleng() != 1 || s.yytext()[0] != '\\'))) {
    s.ActOwn();
    return;
  }
  Reading r(s);
  while (IsNameLetter(r.Peek())) r.Take();
  std::string name = end ? "end" : "";
  name += r.bytes();
  const std::string& environment = s.rules().sbCurrentEnv;
  const Macro* macro = r.bytes().empty() ? nullptr : EndingMacro(s, name, environment);
  if (macro == nullptr) {
    r.GiveBack();
    s.ActOwn();
    return;
  }
  const size_t size = environment.size() + 6;  // \end{NAME}
  TextPieces pieces;
  if (s.KeepsOrigins()) SlicePieces(macro->body_pieces, 0, size, 0, pieces);
  s.Expand(macro->body.substr(0, size), std::move(pieces), false);
}

}  // namespace texsift
