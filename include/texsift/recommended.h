// The recommended declared commands and environments for current LaTeX:
// the commands whose arguments are keys, labels, addresses or names rather
// than prose, the environments whose bodies are math, code or pictures, and
// the arguments after \begin{name} that are column layouts, widths
// and counts. Each is written in the syntax of TEXSIFT_COMMANDS,
// TEXSIFT_ENVIRONMENTS and TEXSIFT_SPELL_ENVIRONMENT_ARGUMENTS (as
// Options::commands and Options::extra_ignore take them), so that the
// library's callers, the Python module (texsift.RECOMMENDED_COMMANDS, ...),
// texsift-spell and texsift-corpus start from the same lists.
#ifndef TEXSIFT_RECOMMENDED_H_
#define TEXSIFT_RECOMMENDED_H_

#include <string>
#include <string_view>

namespace texsift {

inline constexpr std::string_view kRecommendedCommands =
    // References and citations (cleveref, amsmath, hyperref, natbib, biblatex).
    "cref:p,Cref:p,crefrange:pp,Crefrange:pp,cpageref:p,Cpageref:p,eqref:p,autoref:p,"
    "nameref:p,vref:p,hyperref:oP,citep:oop,citet:oop,citealp:oop,citeauthor:p,citeyear:p,"
    "parencite:oop,textcite:oop,autocite:oop,footcite:oop,"
    // Addresses, files and packages.
    "href:pP,url:p,path:p,nolinkurl:p,hypersetup:p,usepackage:op,RequirePackage:op,"
    "documentclass:op,includegraphics:op,graphicspath:p,bibliographystyle:p,"
    "addbibresource:op,"
    // Index entries, labels and names of things.
    "indexdef:p,indexsee:pp,glossary:p,newcounter:po,numberwithin:op,"
    "newtheorem:poPo,theoremstyle:p,"
    // Definitions and layout.
    "newcommand:pop,renewcommand:pop,providecommand:pop,DeclareMathOperator:pp,"
    "newenvironment:popp,renewenvironment:popp,setlength:pp,addtolength:pp,"
    "vspace:p,hspace:p,color:op,textcolor:opP,definecolor:ppp,"
    // Code, set in typewriter type.
    "texttt:p,lstinline:op,lstset:p,lstinputlisting:op,tikz:op,usetikzlibrary:p";

// The entries of a TEXSIFT_COMMANDS list but for those that declare a
// command that defines macros (\newcommand, \def, ...), so that with
// learned macros the definitions are learned rather than dropped.
inline std::string WithoutDefinitionCommands(std::string_view list) {
  constexpr std::string_view kDefining[] = {
      "newcommand", "renewcommand", "providecommand", "DeclareRobustCommand",
      "DeclareMathOperator", "def", "gdef", "edef", "xdef", "let",
  };
  std::string kept;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view entry = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    std::string_view name = entry.substr(0, entry.find(':'));
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    bool defining = false;
    for (const std::string_view command : kDefining) defining = defining || name == command;
    if (defining) continue;
    if (!kept.empty()) kept += ',';
    kept += entry;
  }
  return kept;
}

inline constexpr std::string_view kRecommendedEnvironments =
    // amsmath and LaTeX's own math.
    "align,alignat,flalign,gather,multline,xalignat,displaymath,math,split,"
    "mathpar,"
    // Code (listings, minted, comment, the verbatim kind).
    "lstlisting,minted,comment,Verbatim,"
    // Pictures (TikZ and its kind).
    "tikzpicture,tikzcd,pgfpicture";

// The arguments after \begin{name}, a letter each as a declared command's
// (p dropped, P kept, o optional dropped, O optional kept): tables' column
// layouts, boxes' positions and widths, the number of columns.
// texsift-spell reads them; the filter itself has no such option yet.
inline constexpr std::string_view kRecommendedEnvironmentArguments =
    "tabular:p,tabular*:pp,tabularx:pp,tabulary:pp,array:op,longtable:op,"
    "minipage:ooop,multicols:p,multicols*:p,wrapfigure:opop";

}  // namespace texsift

#endif  // TEXSIFT_RECOMMENDED_H_
