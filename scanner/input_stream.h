// One input: a file or standard input, read in large blocks.
//
// Get() gives the next byte, or 0 at the end. The end is sticky: once a 0
// has been given, every further Get() gives 0 again without reading. A NUL
// byte ends the input the same way, and says so once with a warning; a read
// error ends the run.
#ifndef TEXSIFT_SCANNER_INPUT_STREAM_H_
#define TEXSIFT_SCANNER_INPUT_STREAM_H_

#include <memory>
#include <string>

namespace texsift {

class InputStream {
 public:
  // Opens `path` for reading; gives nothing when it cannot be opened or is a
  // directory. `name` is how messages refer to the input.
  static std::unique_ptr<InputStream> Open(const std::string& path,
                                           std::string name);
  // Standard input, named "standard input" in messages.
  static std::unique_ptr<InputStream> StandardInput();

  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  int Get() {
    if (pos_ < end_) {
      const int c = *pos_++;
      if (c != 0) return c;
      return EndAtNul();
    }
    return Refill();
  }

  const std::string& name() const { return name_; }

  // The bytes read from the file and not yet taken, for a reader that takes
  // many at once: it looks at [Buffered(), BufferEnd()), calls Take with
  // the first byte it did not use, and calls EndAtNul after taking a NUL
  // byte. When the two are equal, Get refills.
  const unsigned char* Buffered() const { return pos_; }
  const unsigned char* BufferEnd() const { return end_; }
  void Take(const unsigned char* upto) { pos_ = upto; }
  int EndAtNul();

 private:
  InputStream(int fd, std::string name);
  int Refill();

  static constexpr size_t kBlock = 1 << 16;

  int fd_;
  std::string name_;
  std::unique_ptr<unsigned char[]> buffer_;
  const unsigned char* pos_ = nullptr;
  const unsigned char* end_ = nullptr;
  bool ended_ = false;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_INPUT_STREAM_H_
