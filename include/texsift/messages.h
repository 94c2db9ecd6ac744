// The filter's vocabulary of outcomes: the warnings it gives while a run goes
// on, and the ways a run can end. Shared by the scanner, the driver and the
// public interface, with the exact texts the command line writes.
#ifndef TEXSIFT_MESSAGES_H_
#define TEXSIFT_MESSAGES_H_

#include <string_view>

namespace texsift {

// A warning names a message and a subject: "prog: warning: MESSAGE SUBJECT".
enum class WarningKind {
  kCantOpenFile,        // a file named on the command line
  kCantOpenInput,       // an \input file
  kCantOpenInclude,     // an \include file
  kIncludeOnlyTooLong,  // a name beyond the 40 of the \includeonly list
  kTooManyNested,       // an \input or \include while 100 inputs are suspended
  kTooManyInputs,       // one beyond 10,000 opened for one command-line file
  kNulByte,             // a NUL byte, which ends its input
  kKeptArgumentLimit,   // a declared command met while 100,000 kept arguments are open
  kMacroLimit,          // a learned macro used past the limits of expansion
};

// What Options::lint reports: text the filter cannot read as its author
// meant (Result::notices).
enum class NoticeKind {
  kFormulaOverBlankLine,  // an inline formula runs over a blank line, where TeX ends it
  kOpenAtEnd,             // a formula, environment or argument is still open at the end
};

constexpr std::string_view WarningMessage(WarningKind kind) {
  switch (kind) {
    case WarningKind::kCantOpenFile: return "can't open file";
    case WarningKind::kCantOpenInput: return "can't open \\input file";
    case WarningKind::kCantOpenInclude: return "can't open \\include file";
    case WarningKind::kIncludeOnlyTooLong: return "\\includeonly list is too long, ignoring";
    case WarningKind::kTooManyNested: return "too many nested input files, ignoring";
    case WarningKind::kTooManyInputs: return "too many input files, ignoring";
    case WarningKind::kNulByte: return "NUL byte ends input";
    case WarningKind::kKeptArgumentLimit: return "kept argument limit reached at";
    case WarningKind::kMacroLimit: return "macro expansion limit reached at";
  }
  return "";
}

// How a run ended. Every status but kNormal is an error: "prog: error: ..."
// and exit status 1 on the command line.
enum class Status {
  kNormal,
  kUnterminated,         // the last input ended inside a construct
  kReadError,            // "read error on NAME"
  kWriteError,           // the text could not be written
  kOutOfMemory,
  kTooManyPaths,         // more than 10 search-path entries
  kTooManyEnvironments,  // more than 10 names in the ignore list
  // Past a limit of Options: only a library caller that sets one meets
  // these; each message is followed by a blank and the name of the input.
  kFileTooLarge,  // one input holds more than max_file_bytes
  kReadTooLarge,  // the inputs read hold more than max_read_bytes
  kTextTooLarge,  // the text would pass max_text_bytes
  // Options::commands (TEXSIFT_COMMANDS) cannot be read; each message is
  // followed by a blank and the entry, or the name.
  kBadCommandEntry,  // an entry that is not name:letters
  kBuiltInCommand,   // a name that has a rule of its own
  kBadMathValue,     // TEXSIFT_MATH is none of drop, keep and placeholder
  kBadMacrosValue,   // TEXSIFT_MACROS is none of "", 0 and 1
};

// The message of an error; kReadError's and the limits' are followed by a
// blank and the name of the input, the declared commands' by a blank and
// the entry or name.
constexpr std::string_view StatusMessage(Status status) {
  switch (status) {
    case Status::kNormal: return "";
    case Status::kUnterminated: return "input contains an unterminated mode or environment";
    case Status::kReadError: return "read error on";
    case Status::kWriteError: return "write error on standard output";
    case Status::kOutOfMemory: return "out of memory";
    case Status::kTooManyPaths: return "TEXINPUT(S) environment variable has too many paths";
    case Status::kTooManyEnvironments:
      return "The environtment list contains too many environments";
    case Status::kFileTooLarge: return "file over the size limit:";  // library only
    case Status::kReadTooLarge: return "reading over the limit at";  // library only
    case Status::kTextTooLarge: return "text over the size limit at";  // library only
    case Status::kBadCommandEntry: return "TEXSIFT_COMMANDS: bad entry";
    case Status::kBuiltInCommand: return "TEXSIFT_COMMANDS: a built-in command";
    case Status::kBadMathValue: return "TEXSIFT_MATH: bad value";
    case Status::kBadMacrosValue: return "TEXSIFT_MACROS: bad value";
  }
  return "";
}

}  // namespace texsift

#endif  // TEXSIFT_MESSAGES_H_
