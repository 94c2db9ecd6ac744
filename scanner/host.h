// What the scanner needs from the world outside it, declared here and
// implemented by whoever runs it: the driver answers from the search path
// and the disk, a test or a library caller from memory. The scanner never
// ends the process; a failure that ends the run unwinds to its caller as
// RunAborted.
#ifndef TEXSIFT_SCANNER_HOST_H_
#define TEXSIFT_SCANNER_HOST_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "texsift/messages.h"

namespace texsift {

class InputStream;
struct Origin;

class ScanHost {
 public:
  virtual ~ScanHost() = default;
  // The file an \input or \include names, found as the run finds files;
  // nothing when no candidate opens.
  virtual std::unique_ptr<InputStream> TexOpen(std::string_view name) = 0;
  // Is `name` on the list of environments whose bodies are dropped?
  virtual bool OnIgnoreList(std::string_view name) const = 0;
  // A warning; scanning goes on.
  virtual void Warning(WarningKind kind, std::string_view subject) = 0;
  // Under body_only, \begin{document} was taken and the text before it has
  // been handed to the sink: the host drops what it held of this file's
  // text and gives the number of newlines in it (0 when it held nothing).
  virtual size_t BodyBegins() { return 0; }
  // Under lint: what the rules found of text they cannot read as meant,
  // with the origin of the token that opened the construct (none known:
  // `at` is null).
  virtual void Notice(NoticeKind kind, std::string_view message, const Origin* at) {
    (void)kind, (void)message, (void)at;
  }
};

// Thrown where the run cannot go on: a read error on an input, a write error
// on the output. `subject` is the input's name for a read error.
struct RunAborted {
  Status status;
  std::string subject;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_HOST_H_
