// One input: a file, standard input, or bytes in memory. Bytes in memory are
// read here; files and standard input by the subclass their opener gives.
//
// Get() gives the next byte, or 0 at the end. The end is sticky: once a 0
// has been given, every further Get() gives 0 again without reading. A NUL
// byte ends the input the same way, and says so once with a warning; a read
// error ends the run (RunAborted).
#ifndef TEXSIFT_SCANNER_INPUT_STREAM_H_
#define TEXSIFT_SCANNER_INPUT_STREAM_H_

#include <memory>
#include <string>
#include <string_view>

namespace texsift {

class ScanHost;

class InputStream {
 public:
  // `name` is how messages refer to the input; `host`, when given, hears of
  // a NUL byte.
  InputStream(std::string name, ScanHost* host) : name_(std::move(name)), host_(host) {}
  virtual ~InputStream() = default;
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

  // The bytes at hand and not yet taken, for a reader that takes many at
  // once: it looks at [Buffered(), BufferEnd()), calls Take with the first
  // byte it did not use (or, to give bytes back, with an earlier one of the
  // same block), and calls EndAtNul after taking a NUL byte. When the two
  // are equal, Get fetches the next block.
  const unsigned char* Buffered() const { return pos_; }
  const unsigned char* BufferEnd() const { return end_; }
  void Take(const unsigned char* upto) { pos_ = upto; }
  int EndAtNul();

 protected:
  // Makes [pos_, end_) the next block of bytes; false at the end. A read
  // error throws RunAborted.
  virtual bool Fill() = 0;

  const unsigned char* pos_ = nullptr;
  const unsigned char* end_ = nullptr;

 private:
  int Refill();

  std::string name_;
  ScanHost* host_;
  bool ended_ = false;
};

// Bytes in memory, read in place: kept by the input, or only viewed (the
// caller keeps them alive while the input is read).
class MemoryInput final : public InputStream {
 public:
  MemoryInput(std::string bytes, std::string name, ScanHost* host);
  static std::unique_ptr<InputStream> View(std::string_view bytes, std::string name,
                                           ScanHost* host);

 private:
  MemoryInput(std::string_view bytes, std::string name, ScanHost* host);
  bool Fill() override { return false; }

  std::string bytes_;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_INPUT_STREAM_H_
