// Writes the source of CompiledAutomaton(): the rule table's automaton,
// built once at build time instead of at every start of the program.
#include <cstdio>
#include <fstream>

#include "scanner/automaton.h"
#include "scanner/rule_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output.cc\n", argv[0]);
    return 2;
  }
  const std::string source =
      texsift::BuildRuleAutomaton().ToSource("CompiledAutomaton");
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
