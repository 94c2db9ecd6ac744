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
// and nothing is listed, but the names are still consumed.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "driver/diagnostics.h"
#include "driver/file_search.h"
#include "scanner/rule_table.h"

namespace texsift {

// The \includeonly list. An empty entry (nullopt) holds no name and
// excludes everything; it can only stand first.
inline constexpr int kMaxIncluded = 40;
std::array<std::optional<std::string>, kMaxIncluded> rgsbIncList;
int csbIncList = 0;

namespace {

void Follow(const char* name, std::string_view cant_open) {
  if (cfp == kMaxSuspended) {
    Warning("too many nested input files, ignoring", name);
    return;
  }
  std::unique_ptr<InputStream> stream = TexOpen(name);
  if (stream == nullptr) {
    Warning(cant_open, name);
    return;
  }
  SuspendInput(std::move(stream));
}

// Does the list admit `name`? An empty list admits every name; the name is
// compared cut at its last '.', the entries as written.
int InList(const char* name) {
  if (csbIncList == 0) return 1;
  std::string_view cut(name);
  if (const size_t dot = cut.rfind('.'); dot != std::string_view::npos) {
    cut = cut.substr(0, dot);
  }
  for (int i = 0; i < csbIncList; ++i) {
    const std::optional<std::string>& entry = rgsbIncList[static_cast<size_t>(i)];
    if (!entry) return 0;
    if (*entry == cut) return 1;
  }
  return 0;
}

void SMFile(const char* name) {
  if (fFollow) Follow(name, "can't open \\input file");
}

void IncludeFile(const char* name) {
  if (fFollow && InList(name)) Follow(name, "can't open \\include file");
}

void AddInclude(const char* name) {
  if (!fFollow) return;
  if (csbIncList == kMaxIncluded) {
    Warning("\\includeonly list is too long, ignoring", name);
    return;
  }
  rgsbIncList[static_cast<size_t>(csbIncList++)] = name;
}

// The closing brace of an \includeonly that listed nothing stores the entry
// that excludes every name.
void CloseIncludeOnly() {
  if (csbIncList == 0) {
    rgsbIncList[0].reset();
    csbIncList = 1;
  }
  Begin(Text);
}

constexpr Rule kInclusionRules[] = {
    {58, Text, R"(\\include)", [] { if (fLatex) Begin(IncludeName); EmitSpace(); }},
    {59, IncludeName, R"([^ \t\n{}]+)", [] { IncludeFile(yytext); Begin(Text); }},
    {60, IncludeName, R"(\n)", EmitNewline},
    {61, IncludeName, R"(.)", DropToken},
    {62, Text, R"(\\includeonly)", [] { Begin(IncludeOnlyList); EmitSpace(); }},
    {63, IncludeOnlyList, R"([^ \t\n,{}]+)", [] { AddInclude(yytext); }},
    {64, IncludeOnlyList, R"(\})", CloseIncludeOnly},
    {65, IncludeOnlyList, R"(\n)", EmitNewline},
    {66, IncludeOnlyList, R"(.)", DropToken},
    {67, Text, R"(\\input)", [] { Begin(InputName); EmitSpace(); }},
    {68, InputName, R"([^ \t\n{}]+)", [] { SMFile(yytext); Begin(Text); }},
    {69, InputName, R"(\n)", EmitNewline},
    {70, InputName, R"(.)", DropToken},
};
static_assert(Ascending(kInclusionRules));

}  // namespace

std::span<const Rule> InclusionRules() { return kInclusionRules; }

}  // namespace texsift
