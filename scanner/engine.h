// What the two engines share: the interface the scanner drives them through,
// and the buffer that holds a token for the rules' code.
//
// A token request, in the simple model both engines keep to:
//   1. The selected start condition takes effect.
//   2. Bytes are read, and the automaton steps once per byte, until it dies:
//      no rule could match a text that begins with the bytes read. The byte
//      that killed it has been read too: exactly one byte beyond the longest
//      text some rule could still extend.
//   3. The longest text read that some rule matches is the token, the
//      lowest-numbered rule on a tie; the bytes read beyond it are given
//      back and read again by the next request. A token is never empty.
//   4. Nothing matched and the first byte is 0: the input has ended.
//   5. Nothing matched otherwise: the first byte is consumed and written (if
//      it is from 1 to 127), the rest are given back, and the request starts
//      over.
// Bytes given back wait in the push-back store, which is read before the
// input; it belongs to the engine, not to an input, so what waits there
// when an input is suspended is read before the new input.
#ifndef TEXSIFT_SCANNER_ENGINE_H_
#define TEXSIFT_SCANNER_ENGINE_H_

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "scanner/scanner.h"

namespace texsift {

// Bytes in memory of the C library's, which grows a large block in place
// (a long token is not held twice while its buffer grows).
class Bytes {
 public:
  explicit Bytes(size_t capacity) { Resize(capacity); }
  ~Bytes() { std::free(data_); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  unsigned char* data() const { return data_; }
  size_t capacity() const { return capacity_; }
  void Resize(size_t capacity) {
    auto* grown = static_cast<unsigned char*>(std::realloc(data_, capacity));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }
  void Swap(Bytes& other) {
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  unsigned char* data_ = nullptr;
  size_t capacity_ = 0;
};

// The token as the rules' code sees it, followed by a zero byte. It always
// holds at least kMinTokenBuffer bytes, so sixteen can be read at once.
class TokenBuffer {
 public:
  static constexpr size_t kMinTokenBuffer = 256;
  TokenBuffer() : bytes_(kMinTokenBuffer) { bytes_.data()[0] = 0; }
  // Room for `size` bytes and the zero after them.
  unsigned char* Reserve(size_t size) {
    if (size + 1 > bytes_.capacity()) {
      size_t capacity = bytes_.capacity();
      while (size + 1 > capacity) capacity += capacity / 2;
      bytes_.Resize(capacity);
    }
    return bytes_.data();
  }
  // Holds `size` bytes from `text`, which has at least 16 readable bytes
  // when `readable`.
  const char* Set(const unsigned char* text, size_t size, bool readable) {
    unsigned char* const data = Reserve(size);
    if (readable && size <= 16) {
      std::memcpy(data, text, 16);
    } else {
      std::memcpy(data, text, size);
    }
    data[size] = 0;
    return chars();
  }
  const char* chars() const { return reinterpret_cast<const char*>(bytes_.data()); }
  unsigned char* data() const { return bytes_.data(); }
  size_t capacity() const { return bytes_.capacity(); }

 private:
  Bytes bytes_;
};

class Scanner::Engine {
 public:
  explicit Engine(Scanner& s) : s_(s) {}
  virtual ~Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Scans on in the current input: gives 0 where a token request meets the
  // end of the input, or the rule of a token whose action the scanner is to
  // run (with yytext set). An engine may run actions itself (Scanner::Act).
  virtual int Next() = 0;
  virtual int Input() = 0;        // yyinput
  virtual void Unput(int c) = 0;  // yyunput
  virtual void Less(int n) = 0;   // yyless
  // The current input is about to be suspended: what was read ahead of it
  // must wait in the store, and what belongs to its end alone must not.
  virtual void Suspending() = 0;
  // The inputs were closed before their end: nothing of them is kept.
  virtual void Reset() = 0;
  // The current input is set aside while a kept argument read from it is
  // scanned as an input of its own: what waits in the store for it, and
  // where its stream stands, are kept in `aside` (bytes carried in ahead of
  // any reading go back to it) and taken up again when it resumes.
  virtual void SetAside(InputAside& aside) = 0;
  virtual void TakeUp(InputAside& aside) = 0;
  // The bytes the next raw reads give, as far as they lie in one piece of
  // memory, not yet read (empty at the end of the input; a NUL byte among
  // them is read through Input, which warns of it); and the first `n` of
  // them read, as n calls of Input would.
  // `in_block` says whether they lie in the input's block, which stays as
  // it is while the input is suspended or set aside.
  virtual std::span<const unsigned char> Ahead(bool* in_block = nullptr) = 0;
  virtual void ReadAhead(size_t n) = 0;
  // The bytes read raw from a mark on (by Input or ReadAhead, within one
  // input, before the next request) go back, to be read again as if they
  // had been read ahead and given back by a request: with the positions
  // (and origins) they had.
  virtual void MarkRaw(bool /*on*/) {}
  virtual void GiveBack(std::string_view bytes) = 0;

  // With origins kept: where byte i of the token came from, the byte read
  // raw last (by Input or ReadAhead), and byte i of what Ahead gave.
  virtual Origin TokenOrigin(size_t i) const = 0;
  virtual Origin InputOrigin() const = 0;
  virtual Origin AheadOrigin(size_t i) const = 0;

 protected:
  Scanner& s_;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_ENGINE_H_
