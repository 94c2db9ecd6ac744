// Writes the source of CompiledAutomaton() and CompiledRunTables(): the rule
// table's automaton and the runs derived from it, built once at build time
// instead of at every start of the program.
#include <cstdio>
#include <fstream>

#include "scanner/automaton.h"
#include "scanner/fast_runs.h"
#include "scanner/rule_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output.cc\n", argv[0]);
    return 2;
  }
  const texsift::Automaton& automaton = texsift::BuildRuleAutomaton();
  const std::string source =
      automaton.ToSource("CompiledAutomaton") + "\n" +
      texsift::RunTables::Derive(automaton, texsift::RuleActions())
          .ToSource("CompiledRunTables", automaton.ConditionCount(), automaton.StateCount());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
