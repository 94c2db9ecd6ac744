// One input: a file, standard input, or bytes in memory. Bytes in memory are
// read here; files and standard input by the subclass their opener gives.
//
// Get() gives the next byte, or 0 at the end. The end is sticky: once a 0
// has been given, every further Get() gives 0 again without reading. A NUL
// byte ends the input the same way, and says so once with a warning; a read
// error ends the run (RunAborted).
#ifndef TEXSIFT_SCANNER_INPUT_STREAM_H_
#define TEXSIFT_SCANNER_INPUT_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/origins.h"

namespace texsift {

class ScanHost;
class InputLines;

// The bytes an input reads at a time, from a file or a caller's Source.
inline constexpr size_t kInputBlock = 1 << 16;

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
      if (const int c = *pos_; c != 0) {
        ++pos_;
        return c;
      }
      return EndAtNul();
    }
    return Refill();
  }

  const std::string& name() const { return name_; }
  // The input as opened, for the text's origins: the path the search found,
  // where it differs from the name.
  const std::string& path() const { return path_.empty() ? name_ : path_; }
  void set_path(std::string path) { path_ = std::move(path); }

  // The offset of the byte at Buffered(): the bytes taken so far.
  uint64_t Offset() const { return taken_ + static_cast<uint64_t>(pos_ - block_); }
  // When the text's origins are kept: the input's number among them, and
  // where its lines are counted, block by block as they are read.
  static constexpr uint32_t kUntracked = UINT32_MAX;
  uint32_t origin() const { return origin_; }
  bool tracked() const { return origin_ != kUntracked; }
  void Track(uint32_t origin, InputLines* lines);
  // The bytes from here on are those of the input numbered `origin` from
  // `offset` on (a stretch of it scanned again as an input of its own):
  // they map there, and that input has counted their lines already.
  void TrackWithin(uint32_t origin, uint64_t offset) {
    origin_ = origin;
    lines_ = nullptr;
    taken_ = offset - static_cast<uint64_t>(pos_ - block_);
  }
  // The same for bytes put together from several places (a macro's body
  // with its arguments): each piece maps its bytes, from its offset in
  // this input up to the next piece's, to a place of its own. The first
  // piece begins at offset 0.
  struct Piece {
    uint64_t at;
    Origin origin;
  };
  void TrackPieces(std::vector<Piece> pieces) {
    origin_ = pieces.front().origin.input;
    lines_ = nullptr;
    pieces_ = std::move(pieces);
  }
  const std::vector<Piece>& pieces() const { return pieces_; }
  // Where the byte at `offset` of this input came from.
  Origin OriginOf(uint64_t offset) const {
    return pieces_.empty() ? Origin{origin_, offset} : OriginIn(pieces_, offset);
  }
  // Where the byte at `offset` of a text of `pieces` (not empty) came from.
  static Origin OriginIn(const std::vector<Piece>& pieces, uint64_t offset) {
    size_t low = 0;
    size_t high = pieces.size();
    while (high - low > 1) {
      const size_t mid = (low + high) / 2;
      (pieces[mid].at <= offset ? low : high) = mid;
    }
    const Piece& piece = pieces[low];
    return {piece.origin.input, piece.origin.offset + (offset - piece.at)};
  }
  // The bytes of a text from `at` on come from `from` on: a piece of their
  // own, unless they go on where the last piece's bytes lead.
  static void AddPiece(std::vector<Piece>& pieces, uint64_t at, Origin from) {
    if (!pieces.empty()) {
      const Piece& last = pieces.back();
      if (last.origin.input == from.input && last.origin.offset + (at - last.at) == from.offset) {
        return;
      }
    }
    pieces.push_back({at, from});
  }

  // The bytes at hand and not yet taken, for a reader that takes many at
  // once: it looks at [Buffered(), BufferEnd()), calls Take with the first
  // byte it did not use (or, to give bytes back, with an earlier one of the
  // same block), and on reaching a NUL byte takes up to it and calls
  // EndAtNul, which ends the input there. When the two are equal, NextBlock
  // (or Get) fetches the next block.
  const unsigned char* Buffered() const { return pos_; }
  const unsigned char* BufferEnd() const { return end_; }
  void Take(const unsigned char* upto) { pos_ = upto; }
  // The byte at Buffered() is a NUL: the input ends there (the bytes before
  // it can still be given back), and the host hears of it once. Gives 0.
  int EndAtNul();
  // Makes the next block the bytes at hand; false at the end, for good.
  bool NextBlock();
  // Whether the input has ended (its end, or a NUL byte, was read).
  bool ended() const { return ended_; }
  // Whether the block at hand is the input's last, never filled again: a
  // stretch of it stays where it is while the input lives.
  virtual bool LastBlock() const { return false; }

 protected:
  // Makes [pos_, end_) the next block of bytes; false at the end. A read
  // error throws RunAborted.
  virtual bool Fill() = 0;

  const unsigned char* pos_ = nullptr;
  const unsigned char* end_ = nullptr;
  const unsigned char* block_ = nullptr;  // the block's first byte

 private:
  int Refill();

  std::string name_;
  std::string path_;
  ScanHost* host_;
  bool ended_ = false;
  uint64_t taken_ = 0;  // the bytes of the blocks before this one
  uint32_t origin_ = kUntracked;
  InputLines* lines_ = nullptr;
  std::vector<Piece> pieces_;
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
  bool LastBlock() const override { return true; }

  std::string bytes_;
};

}  // namespace texsift

#endif  // TEXSIFT_SCANNER_INPUT_STREAM_H_
