// The two ways to fail: Warning goes on, ErrorExit ends the run. Both lead
// with the program name.
#ifndef TEXSIFT_DRIVER_DIAGNOSTICS_H_
#define TEXSIFT_DRIVER_DIAGNOSTICS_H_

#include <string>
#include <string_view>

namespace texsift {

// The program name of every message and of the usage synopsis.
extern std::string sbProgName;

// The program name from the invocation path: the text after the last '/',
// cut before its last '.' unless that '.' is its first character.
std::string ProgramName(std::string_view invocation);

// Writes "prog: warning: message subject" and a newline to the error stream.
void Warning(std::string_view message, std::string_view subject);

// Flushes standard output, writes "prog: error: message" and a newline to
// the error stream, and ends the process with status 1.
[[noreturn]] void ErrorExit(std::string_view message);

}  // namespace texsift

#endif  // TEXSIFT_DRIVER_DIAGNOSTICS_H_
