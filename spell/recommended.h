// What texsift-spell drops from the start, for current LaTeX: the commands
// whose arguments are keys, labels, addresses or names rather than prose,
// and the environments whose bodies are math, code or pictures. Each is
// written in the syntax of TEXSIFT_COMMANDS and TEXSIFT_ENVIRONMENTS, which
// replace it when set.
#ifndef TEXSIFT_SPELL_RECOMMENDED_H_
#define TEXSIFT_SPELL_RECOMMENDED_H_

#include <string_view>

namespace texsift::spell {

inline constexpr std::string_view kRecommendedCommands =
    // References and citations (cleveref, amsmath, hyperref, natbib, biblatex).
    "cref:p,Cref:p,crefrange:pp,Crefrange:pp,cpageref:p,Cpageref:p,eqref:p,autoref:p,"
    "nameref:p,vref:p,citep:oop,citet:oop,citealp:oop,citeauthor:p,citeyear:p,"
    "parencite:oop,textcite:oop,autocite:oop,footcite:oop,"
    // Addresses, files and packages.
    "href:pP,url:p,nolinkurl:p,hypersetup:p,usepackage:op,RequirePackage:op,"
    "documentclass:op,includegraphics:op,graphicspath:p,bibliographystyle:p,"
    "addbibresource:op,"
    // Index entries, labels and names of things.
    "indexdef:p,indexsee:pp,glossary:p,newcounter:po,numberwithin:op,"
    "newtheorem:poPo,theoremstyle:p,"
    // Definitions and layout.
    "newcommand:pop,renewcommand:pop,providecommand:pop,DeclareMathOperator:pp,"
    "newenvironment:popp,renewenvironment:popp,setlength:pp,addtolength:pp,"
    "vspace:p,hspace:p,color:op,textcolor:opP,definecolor:ppp,"
    "lstinline:op,lstset:p,lstinputlisting:op,tikz:op,usetikzlibrary:p";

inline constexpr std::string_view kRecommendedEnvironments =
    // amsmath and LaTeX's own math.
    "align,alignat,flalign,gather,multline,xalignat,displaymath,math,split,"
    "mathpar,"
    // Code (listings, minted, comment, the verbatim kind).
    "lstlisting,minted,comment,Verbatim,"
    // Pictures (TikZ and its kind).
    "tikzpicture,tikzcd,pgfpicture";

}  // namespace texsift::spell

#endif  // TEXSIFT_SPELL_RECOMMENDED_H_
