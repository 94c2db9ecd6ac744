// Writes the source of CompiledAutomaton() and CompiledRunTables(): the rule
// table's automaton and the runs derived from it, built once at build time
// instead of at every start of the program; and the same for the tables of
// the `unicode` option, without -w (CompiledUnicodeAutomaton(), ...) and with
// it (CompiledUnicodeWordsAutomaton(), ...).
#include <cstdio>
#include <fstream>
#include <span>
#include <string>

#include "scanner/automaton.h"
#include "scanner/fast_runs.h"
#include "scanner/rule_table.h"

namespace {

bool Write(const char* program, const char* path, const texsift::Automaton& automaton,
           std::span<const texsift::Action> actions, const std::string& name) {
  const std::string source =
      automaton.ToSource("Compiled" + name + "Automaton") + "\n" +
      texsift::RunTables::Derive(automaton, actions)
          .ToSource("Compiled" + name + "RunTables", automaton.ConditionCount(),
                    automaton.StateCount());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", program, path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s output.cc unicode-output.cc unicode-words-output.cc\n",
                 argv[0]);
    return 2;
  }
  const bool written =
      Write(argv[0], argv[1], texsift::BuildRuleAutomaton(), texsift::RuleActions(), "") &&
      Write(argv[0], argv[2], texsift::BuildUnicodeRuleAutomaton(false),
            texsift::UnicodeRuleActions(), "Unicode") &&
      Write(argv[0], argv[3], texsift::BuildUnicodeRuleAutomaton(true),
            texsift::UnicodeRuleActions(), "UnicodeWords");
  return written ? 0 : 1;
}
