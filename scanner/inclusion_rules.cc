// Following \input and \include into further files, and the \includeonly
// list.
//
// Following a file suspends the current input and makes the file the
// current one; at its end the suspended input resumes. The character that
// ended the name has already been read ahead and waits in the push-back
// store, so it is scanned first, in Text, before the new file.
//
// \input is followed in both modes; \include only in LaTeX mode and only
// when the \includeonly list admits the name. Under -n nothing is followed
// and nothing is listed, but the names are still consumed. Two limits keep
// a document that includes itself finite: at most 100 inputs suspended at
// once, and at most 10,000 opened while one command-line file is filtered
// (a file that inputs itself twice would otherwise open 2^100).
#include <string_view>

#include "scanner/rule_table.h"

namespace texsift {
namespace {

void Follow(Scanner& s, const char* name, WarningKind cant_open) {
  if (s.Suspended() == kMaxSuspended) {
    s.host().Warning(WarningKind::kTooManyNested, name);
    return;
  }
  if (s.rules().cOpened == kMaxOpened) {
    s.host().Warning(WarningKind::kTooManyInputs, name);
    return;
  }
  std::unique_ptr<InputStream> stream = s.host().TexOpen(name);
  if (stream == nullptr) {
    s.host().Warning(cant_open, name);
    return;
  }
  ++s.rules().cOpened;
  s.SuspendInput(std::move(stream));
}

// Does the list admit `name`? An empty list admits every name; the name is
// compared cut at its last '.', the entries as written.
int InList(const Scanner& s, const char* name) {
  const Scanner::RuleState& r = s.rules();
  if (r.csbIncList == 0) return 1;
  std::string_view cut(name);
  if (const size_t dot = cut.rfind('.'); dot != std::string_view::npos) {
    cut = cut.substr(0, dot);
  }
  for (int i = 0; i < r.csbIncList; ++i) {
    const std::optional<std::string>& entry = r.rgsbIncList[static_cast<size_t>(i)];
    if (!entry) return 0;
    if (*entry == cut) return 1;
  }
  return 0;
}

void SMFile(Scanner& s, const char* name) {
  if (s.fFollow()) Follow(s, name, WarningKind::kCantOpenInput);
}

void IncludeFile(Scanner& s, const char* name) {
  if (s.fFollow() && InList(s, name)) Follow(s, name, WarningKind::kCantOpenInclude);
}

void AddInclude(Scanner& s, const char* name) {
  if (!s.fFollow()) return;
  Scanner::RuleState& r = s.rules();
  if (r.csbIncList == kMaxIncluded) {
    s.host().Warning(WarningKind::kIncludeOnlyTooLong, name);
    return;
  }
  r.rgsbIncList[static_cast<size_t>(r.csbIncList++)] = name;
}

// The closing brace of an \includeonly that listed nothing stores the entry
// that excludes every name.
void CloseIncludeOnly(Scanner& s) {
  Scanner::RuleState& r = s.rules();
  if (r.csbIncList == 0) {
    r.rgsbIncList[0].reset();
    r.csbIncList = 1;
  }
  s.Begin(Text);
}


// clang-format off
constexpr Rule kInclusionRules[] = {
    {58, Text,            R"(\\include)",       EnterInLatex<IncludeName>},
    {59, IncludeName,     R"([^ \t\n{}]+)",     [](Scanner& s) { IncludeFile(s, s.yytext()); s.Begin(Text); }},
    {60, IncludeName,     R"(\n)",              NewlineToken},
    {61, IncludeName,     R"(.)",               DropToken},
    {62, Text,            R"(\\includeonly)",   Enter<IncludeOnlyList>},
    {63, IncludeOnlyList, R"([^ \t\n,{}]+)",    [](Scanner& s) { AddInclude(s, s.yytext()); }},
    {64, IncludeOnlyList, R"(\})",              CloseIncludeOnly},
    {65, IncludeOnlyList, R"(\n)",              NewlineToken},
    {66, IncludeOnlyList, R"(.)",               DropToken},
    {67, Text,            R"(\\input)",         Enter<InputName>},
    {68, InputName,       R"([^ \t\n{}]+)",     [](Scanner& s) { SMFile(s, s.yytext()); s.Begin(Text); }},
    {69, InputName,       R"(\n)",              NewlineToken},
    {70, InputName,       R"(.)",               DropToken},
};
// clang-format on
static_assert(WellFormed(kInclusionRules, RuleSet::kInclusion));

}  // namespace

std::span<const Rule> InclusionRules() { return kInclusionRules; }

}  // namespace texsift
