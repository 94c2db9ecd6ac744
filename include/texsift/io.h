// Where the filter's bytes come from and where its text goes, for callers
// that have neither a file nor a buffer in memory.
#ifndef TEXSIFT_IO_H_
#define TEXSIFT_IO_H_

#include <cstddef>
#include <string_view>

namespace texsift {

// Bytes read in pieces: Read fills up to `capacity` bytes of `buffer` and
// gives how many, 0 at the end, -1 for a read error.
class Source {
 public:
  virtual ~Source() = default;
  virtual long Read(char* buffer, size_t capacity) = 0;
};

// Where the text goes, block by block; false when it could not be written.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual bool Write(std::string_view block) = 0;
};

}  // namespace texsift

#endif  // TEXSIFT_IO_H_
