// The reference engine: the simple model, a byte at a time, for the tests
// and the fuzzer that compare the fast engine with it. It reads every byte
// through the raw reader (the top of the push-back store, else the input),
// keeps the bytes a request reads in the token buffer, pushes what follows
// the token back onto the store, the last byte first, and gives every token
// to the scanner, which runs its action (code, or its effect applied
// instruction by instruction). No runs, no in-buffer reading.
//
// Its one addition to the model keeps long failed read-aheads from taking
// quadratic time: each byte read carries its stream position, and a request
// that read more than one byte beyond its token and failed remembers each
// (position, state) it passed after the token, in a plain set; a later
// request that reaches one of them stops there. That reads nothing less
// (the bytes after it were read already) and chooses the same token.
#include <set>
#include <utility>
#include <vector>

#include "scanner/engine.h"

namespace texsift {

class Scanner::ReferenceEngine final : public Scanner::Engine {
 public:
  explicit ReferenceEngine(Scanner& s) : Engine(s), a_(s.profile_.automaton()) {}

  int Next() override {
    marked_ = false;
    raw_.clear();
    for (;;) {
      s_.yyestate_ = s_.yybgin_;
      const uint64_t first = NextPosition();
      memo_.erase(memo_.begin(), memo_.lower_bound({first, 0}));
      Automaton::State state = a_.Start(s_.yybgin_);
      read_.clear();
      size_t token = 0;
      int rule = 0;
      bool killed = false;
      while (!killed) {
        if (!read_.empty() && memo_.contains({NextPosition(), state})) break;
        const Byte b = Read();
        read_.push_back(b);
        const Automaton::State before = state;
        state = a_.Next(state, b.c);
        passed_.push_back({b.position, before});
        killed = state == Automaton::kDead;
        if (const int accepted = a_.Accept(state)) {
          token = read_.size();
          rule = accepted;
        }
      }
      // Remember where a long failed read-ahead passed: the states before
      // each byte after the token, up to the one that killed the automaton.
      if (read_.size() - token > 1) {
        const size_t stop = killed ? read_.size() - 1 : read_.size();
        for (size_t i = std::max<size_t>(token, 1); i < stop; ++i) {
          if (passed_[i].first != kNoPosition) memo_.insert(passed_[i]);
        }
      }
      passed_.clear();

      const size_t keep = token > 0 ? token : 1;
      for (size_t i = read_.size(); i-- > keep;) store_.push_back(read_[i]);
      if (token > 0) {
        SetToken(token);
        return rule;
      }
      if (read_[0].c == 0) {
        store_.clear();  // the end of the input
        s_.yyleng_ = 0;
        return 0;
      }
      if (read_[0].c < 128) {  // no rule matches
        s_.output_.Put(static_cast<char>(read_[0].c));
        if (s_.options_.origins != nullptr) s_.options_.origins->Copied(read_[0].origin, 1);
      }
    }
  }

  int Input() override {
    const Byte b = Read();
    input_origin_ = b.origin;
    if (marked_ && b.c != 0) raw_.push_back(b);
    return b.c;
  }

  void MarkRaw(bool on) override {
    marked_ = on;
    raw_.clear();
  }

  // The bytes read since the mark, back on the store as a request gives
  // bytes back.
  void GiveBack(std::string_view bytes) override {
    for (size_t i = bytes.size(); i-- > 0;) store_.push_back(raw_[raw_.size() - bytes.size() + i]);
    marked_ = false;
    raw_.clear();
  }

  // The top of the store, one byte; else the input's block.
  std::span<const unsigned char> Ahead(bool* in_block) override {
    if (in_block != nullptr) *in_block = store_.empty();
    if (!store_.empty()) return {&store_.back().c, 1};
    InputStream& in = *s_.yyin_;
    if (s_.options_.origins != nullptr && !in.tracked()) s_.Track(in);
    if (in.Buffered() == in.BufferEnd() && !in.NextBlock()) return {};
    return {in.Buffered(), in.BufferEnd()};
  }

  Origin AheadOrigin(size_t i) const override {
    if (!store_.empty()) return store_.back().origin;
    const InputStream& in = *s_.yyin_;
    return in.OriginOf(in.Offset() + i);
  }

  void ReadAhead(size_t n) override {
    if (n == 0) return;
    if (!store_.empty()) {
      input_origin_ = last_origin_ = store_.back().origin;
      if (marked_) raw_.push_back(store_.back());
      store_.pop_back();
      return;
    }
    InputStream& in = *s_.yyin_;
    if (s_.options_.origins != nullptr) {
      input_origin_ = last_origin_ = in.OriginOf(in.Offset() + n - 1);
    }
    if (marked_) {
      for (size_t i = 0; i < n; ++i) {
        const Origin origin = s_.options_.origins != nullptr ? in.OriginOf(in.Offset() + i) : Origin{};
        raw_.push_back({in.Buffered()[i], position_ + 1 + i, origin});
      }
    }
    in.Take(in.Buffered() + n);
    position_ += n;
  }

  // What the store holds belongs to the input set aside; the stream
  // positions go on, so no byte takes one twice.
  void SetAside(InputAside& aside) override {
    for (const Byte& b : store_) {
      aside.bytes.push_back(static_cast<char>(b.c));
      aside.positions.push_back(b.position);
      aside.origins.push_back(b.origin);
    }
    store_.clear();
    memo_.clear();
  }

  void TakeUp(InputAside& aside) override {
    store_.clear();
    for (size_t i = 0; i < aside.bytes.size(); ++i) {
      store_.push_back(
          {static_cast<unsigned char>(aside.bytes[i]), aside.positions[i], aside.origins[i]});
    }
    memo_.clear();
  }

  // A byte pushed from outside stands where the last byte read stood.
  void Unput(int c) override {
    store_.push_back({static_cast<unsigned char>(c), kNoPosition, last_origin_});
  }

  Origin TokenOrigin(size_t i) const override { return i == 0 ? token_origin_ : read_[i].origin; }
  Origin InputOrigin() const override { return input_origin_; }

  void Less(int n) override {
    for (int m = s_.yyleng_; m-- > n;) store_.push_back(read_[static_cast<size_t>(m)]);
    SetToken(static_cast<size_t>(n));
  }

  // Nothing is read after a 0, so a 0 can only wait at the bottom of the
  // store. It belongs to the suspended input alone, which gives its end
  // again when it resumes; what was remembered of the bytes before it no
  // longer holds.
  void Suspending() override {
    if (!store_.empty() && store_.front().c == 0) {
      store_.erase(store_.begin());
      memo_.clear();
    }
  }

  void Reset() override {
    store_.clear();
    memo_.clear();
  }

 private:
  static constexpr uint64_t kNoPosition = 0;  // a byte pushed from outside
  struct Byte {
    unsigned char c;
    uint64_t position;
    Origin origin;  // kept only when the text's origins are
  };
  using Memo = std::pair<uint64_t, Automaton::State>;

  // The raw reader: the top of the push-back store, else the next byte of
  // the input, which takes the next stream position.
  Byte Read() {
    if (!store_.empty()) {
      const Byte b = store_.back();
      store_.pop_back();
      last_origin_ = b.origin;
      return b;
    }
    InputStream& in = *s_.yyin_;
    Origin origin;
    if (s_.options_.origins != nullptr) {
      if (!in.tracked()) s_.Track(in);
      origin = in.OriginOf(in.Offset());
    }
    const int c = in.Get();
    last_origin_ = origin;
    return {static_cast<unsigned char>(c), ++position_, origin};
  }

  // The position of the next byte read.
  uint64_t NextPosition() const { return store_.empty() ? position_ + 1 : store_.back().position; }

  void SetToken(size_t length) {
    unsigned char* const text = token_.Reserve(length);
    for (size_t i = 0; i < length; ++i) text[i] = read_[i].c;
    text[length] = 0;
    if (length > 0) token_origin_ = read_[0].origin;
    read_.resize(length);
    s_.yytext_ = token_.chars();
    s_.yyleng_ = static_cast<int>(length);
  }

  const Automaton& a_;
  std::vector<Byte> store_;  // the push-back store, top at the back
  std::vector<Byte> read_;   // the bytes of the current request
  std::vector<Memo> passed_;
  std::set<Memo> memo_;
  uint64_t position_ = 0;
  Origin last_origin_;   // of the byte read last
  Origin input_origin_;  // of the byte Input() gave last
  Origin token_origin_;  // of the token's first byte, also once it is all given back
  TokenBuffer token_;
  // The bytes read raw since a mark, while one is set.
  bool marked_ = false;
  std::vector<Byte> raw_;
};

std::unique_ptr<Scanner::Engine> Scanner::MakeReferenceEngine(Scanner& s) {
  return std::make_unique<ReferenceEngine>(s);
}

}  // namespace texsift
