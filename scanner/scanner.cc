// The scanner around its engine: the dispatch loop, the input stack, and the
// meaning of an effect.
#include "scanner/scanner.h"

#include <algorithm>
#include <utility>

#include "scanner/engine.h"
#include "scanner/rule_table.h"

namespace texsift {

// The profile must stand before the engine is made, as the reference engine takes its automaton
// from it on construction.
Scanner::Scanner(const ScanProgram& program, ScanHost& host, TextSink& sink,
                 const ScanOptions& options, EngineKind engine)
    : options_(options),
      profile_(program, options, RuleOverrides()),
      host_(host),
      output_(sink) {
  if (options.math == kMathPlaceholder) output_.WatchForLoneA();
  // With macros on, the scanner looks names up in a set of its own, the options' commands and the
  // definition commands together. Without them it uses the options' set as it is.
  if (options.macros) {
    if (options.commands != nullptr) options.commands->AddNames(macros_.lookups);
    for (const std::string_view name : kDefinitionCommands) macros_.lookups.Add(name);
    lookups_ = &macros_.lookups;
  } else if (options.commands != nullptr) {
    lookups_ = &options.commands->bits();
  }
  // Gives yytext_ a zeroed buffer of the smallest token size to point at until the first token is
  // set.
  static const char kNoToken[TokenBuffer::kMinTokenBuffer] = {};
  yytext_ = kNoToken;
  engine_ = engine == EngineKind::kFast ? MakeFastEngine(*this) : MakeReferenceEngine(*this);
  // Up to kMaxSuspended frames can then be pushed without moving those already on the stack.
  rgfp_.reserve(kMaxSuspended);
}

Scanner::~Scanner() = default;

// Scans the input and everything it suspends on the way, returning when the stack is empty. The
// expansion counts and the warning flags start afresh, so their limits hold for each file.
void Scanner::StartFile(std::unique_ptr<InputStream> input) {
  rules_.cOpened = 0;
  kept_full_warned_ = false;
  macros_.expansions = 0;
  macros_.bytes = 0;
  macros_.warned = false;
  yyin_ = std::move(input);
  if (options_.origins != nullptr && !yyin_->tracked()) Track(*yyin_);
  Begin(Text);
  yylex();
}

// The frames are dropped without running their at_end, so what those functions would have put back
// is reset here. The chain pointers must go too, as they point into the memory of inputs just
// released.
void Scanner::CloseInputs() {
  yyin_.reset();
  rgfp_.clear();
  notes_.clear();
  batch_ = kNoBatch;
  chain_start_ = 0;
  chain_begin_ = chain_end_ = nullptr;
  open_.fill(0);
  argument_open_ = false;
  pending_math_body_ = {};
  engine_->Reset();
}

int Scanner::yylex() {
  for (;;) {
    if (const int rule = engine_->Next()) {
      Act(rule);
      continue;
    }
    PayBlank();  // a \begin that owed it, at the end of its input
    // Moved over before yywrap, which may run a frame's at_end, and cleared so that the resumed
    // input does not begin with the flag set.
    ended_in_argument_ = argument_open_;
    argument_open_ = false;
    if (yywrap()) return 0;
  }
}

// The input set aside last goes on, and what its frame waited for is done.
int Scanner::yywrap() {
  yyin_.reset();
  if (rgfp_.empty()) return 1;
  // The frame is moved out and popped before its at_end runs. That function then finds the stack
  // and the open count without it, and may push new frames while it still uses this one.
  Frame frame = std::move(rgfp_.back());
  rgfp_.pop_back();
  yyin_ = std::move(frame.input);
  --Open(frame.kind);
  if (frame.at_end != nullptr) frame.at_end(*this, frame);
  return 0;
}

void Scanner::EndKeptArgument(Scanner& s, Frame& frame) {
  // What was noted in a chain's memory is of no use once it has ended (nor
  // at its end, after a delimiter that was its last byte).
  if (frame.chain_before.start != kNoChain) {
    // Notes of the chains around this one lie before chain_start_ and stay. A frame that joined
    // its parent's chain has kNoChain here and leaves the notes to the frame that began it.
    s.notes_.resize(s.chain_start_);
    s.chain_start_ = frame.chain_before.start;
    s.chain_begin_ = frame.chain_before.begin;
    s.chain_end_ = frame.chain_before.end;
  }
  // These bytes come before what yyin_ still holds, so they must be back in the engine before
  // anything reads on.
  s.engine_->TakeUp(frame.aside);
  if (s.options_.origins != nullptr) {
    s.written_for_ = WrittenFor::kClosing;
    s.closing_ = frame.closing;
  }
  ResumeArguments(s, frame.then);
}

// Runs for counted expansions and for endings alike. An AfterCommand condition left by the text's
// last token is ended here, so that it does not govern what follows the use.
void Scanner::EndExpansion(Scanner& s, Frame& frame) {
  s.engine_->TakeUp(frame.aside);
  if (!s.pending_math_body_.name.empty()) {
    ResumeMathBody(s);
  } else if (s.yybgin_ == AfterCommand) {
    s.Begin(Text);
  }
}

// The limits are on expansions open at once, and on their number and bytes in this file. The bytes
// are judged before the next text is added, so the last expansion allowed may carry the sum past
// kMaxExpansionBytes. The warning comes once a file, with the name that met the limit first.
bool Scanner::MayExpand(std::string_view name) {
  if (Open(FrameKind::kExpansion) < kMaxExpansionsOpen && macros_.expansions < kMaxExpansions &&
      macros_.bytes < kMaxExpansionBytes) {
    return true;
  }
  if (!std::exchange(macros_.warned, true)) {
    std::string subject(1, '\\');
    subject += name;
    host_.Warning(WarningKind::kMacroLimit, subject);
  }
  return false;
}

void Scanner::Expand(std::string text, TextPieces pieces, bool counted) {
  // Counted before the test for empty text, so that a macro that expands to nothing still uses up
  // the allowance.
  if (counted) {
    ++macros_.expansions;
    macros_.bytes += text.size();
  }
  // Nothing to scan: the input goes on at once, as it would at its end.
  if (text.empty()) return;
  InputAside aside;
  // Empties the engine's store, so that the new text is read before the bytes given back. It has
  // to come before the test below, where an empty aside shows that nothing was waiting.
  engine_->SetAside(aside);
  Frame frame;
  frame.kind = counted ? FrameKind::kExpansion : FrameKind::kEnding;
  // An expansion whose every byte has been read (the use was its last
  // token) has only its end left: its memory goes now, not when it ends,
  // so that a macro that grows its argument at each level holds no more
  // than the last two levels.
  if (InExpansion() && aside.bytes.empty() && yyin_->Buffered() == yyin_->BufferEnd()) {
    // The empty input keeps the name, which the new input is given below, and the origin of the
    // end.
    auto spent = std::make_unique<MemoryInput>(std::string(), yyin_->name(), nullptr);
    if (options_.origins != nullptr) {
      const Origin end = yyin_->OriginOf(yyin_->Offset());
      spent->TrackWithin(end.input, end.offset);
    }
    yyin_ = std::move(spent);
  }
  frame.input = std::move(yyin_);
  frame.at_end = EndExpansion;
  frame.aside = std::move(aside);
  rgfp_.push_back(std::move(frame));
  ++Open(rgfp_.back().kind);
  // The text holds no NUL byte: its parts were read raw, which stops at any.
  yyin_ = std::make_unique<MemoryInput>(std::move(text), rgfp_.back().input->name(), nullptr);
  if (options_.origins != nullptr) yyin_->TrackPieces(std::move(pieces));
}

void Scanner::MarkRaw(bool on) { engine_->MarkRaw(on); }

// Made on the first question and kept, so that answers found for one name serve later ones. It
// asks the profile's automaton, hence the rules of the program being run.
bool Scanner::HasRuleOfItsOwn(std::string_view name) {
  if (built_in_ == nullptr) built_in_ = std::make_unique<BuiltInNames>(profile_.automaton());
  return built_in_->Has(name);
}
void Scanner::GiveBackRaw(std::string_view bytes) {
  // An empty request does not reach the engine, so a mark set by MarkRaw stays as it is.
  if (!bytes.empty()) engine_->GiveBack(bytes);
}

// Gives the closing delimiter noted for an argument that begins at `text`, or null when none is
// noted. Text outside the chain, or too far into it for a 32-bit offset, has no note.
const unsigned char* Scanner::Closing(const unsigned char* text, bool optional) const {
  if (text < chain_begin_ || text >= chain_end_ ||
      static_cast<uint64_t>(text - chain_begin_) > UINT32_MAX) {
    return nullptr;
  }
  const auto offset = static_cast<uint32_t>(text - chain_begin_);
  // Only the current chain's notes are searched, and the search relies on the order by text that
  // EndNotes keeps.
  auto at = std::lower_bound(notes_.begin() + static_cast<std::ptrdiff_t>(chain_start_),
                             notes_.end(), offset,
                             [](const Note& note, uint32_t t) { return note.text < t; });
  // One place may carry both an optional and a plain note, so every note at the offset is tried.
  // The low bit of packed tells the kind and the rest is the distance: 41 is an optional argument
  // that closes 20 bytes on.
  for (; at != notes_.end() && at->text == offset; ++at) {
    if ((at->packed & 1) == (optional ? 1u : 0u)) return text + (at->packed >> 1);
  }
  return nullptr;
}

// Returns an index, not a pointer, since later notes may move the vector. It holds until EndNotes,
// which removes and reorders notes.
size_t Scanner::OpenNote(const unsigned char* text, bool optional) {
  if (text < chain_begin_ || text >= chain_end_ ||
      static_cast<uint64_t>(text - chain_begin_) > UINT32_MAX) {
    return kNoNote;
  }
  // The first note of a read marks where its batch begins, for EndNotes to sort in.
  if (batch_ == kNoBatch) batch_ = notes_.size();
  notes_.push_back(Note{static_cast<uint32_t>(text - chain_begin_),
                        kNotClosed << 1 | (optional ? 1u : 0u)});
  return notes_.size() - 1;
}

void Scanner::CloseNote(size_t note, const unsigned char* closing) {
  if (note == kNoNote) return;
  Note& n = notes_[note];
  const auto delta = static_cast<uint64_t>(closing - (chain_begin_ + n.text));
  // With the argument at offset 10 and its delimiter at 30, the distance is 20 and packed becomes
  // 40, or 41 if optional. A distance that does not fit leaves the note unclosed, and EndNotes
  // drops it.
  if (delta < kNotClosed) n.packed = static_cast<uint32_t>(delta << 1) | (n.packed & 1);
}

// Call it once the argument's frame is on the stack, as it judges the frame below and writes to
// the top one. An argument inside the memory of the kept argument around it joins that chain, so
// notes already made there serve it too. Any other memory begins a new chain, and the old one is
// saved in the frame for EndKeptArgument.
void Scanner::ChainFor(const unsigned char* begin, const unsigned char* end) {
  Frame& frame = rgfp_.back();
  const bool inside = rgfp_.size() > 1 && rgfp_[rgfp_.size() - 2].kind == FrameKind::kKeptArgument &&
                      begin >= chain_begin_ && end <= chain_end_;
  if (inside) return;
  frame.chain_before = {chain_start_, chain_begin_, chain_end_};
  chain_start_ = notes_.size();
  chain_begin_ = begin;
  chain_end_ = end;
}

// The read's notes opened in the order of the text: they are in order
// among themselves, and most often after every note before them.
void Scanner::EndNotes() {
  if (batch_ == kNoBatch) return;
  const auto batch = notes_.begin() + static_cast<std::ptrdiff_t>(batch_);
  notes_.erase(std::remove_if(batch, notes_.end(),
                              [](const Note& note) { return !note.closed(); }),
               notes_.end());
  // Both iterators are taken afresh, since the erase may have invalidated the earlier ones.
  const auto chain = notes_.begin() + static_cast<std::ptrdiff_t>(chain_start_);
  const auto first = notes_.begin() + static_cast<std::ptrdiff_t>(batch_);
  // The batch may have become empty, or have no older note in its chain to compare with. Older
  // texts 5, 40 and a batch 12, 30 are merged to 5, 12, 30, 40; a batch 50, 60 is in place
  // already.
  if (first != chain && first != notes_.end() && first->text < (first - 1)->text) {
    std::inplace_merge(chain, first, notes_.end(),
                       [](const Note& a, const Note& b) { return a.text < b.text; });
  }
  batch_ = kNoBatch;
}

int Scanner::yyinput() {
  // What is written from now on is put down to the byte read, not to the token; NoteWritten
  // chooses by this.
  written_for_ = WrittenFor::kRead;
  return engine_->Input();
}
void Scanner::yyunput(int c) { engine_->Unput(c); }
// Keeps the token's first n bytes and gives the rest back to be read again; 0 gives back all of
// it.
void Scanner::yyless(int n) { engine_->Less(n); }

void Scanner::SuspendInput(std::unique_ptr<InputStream> next) {
  // Must come while yyin_ is still the input being suspended, as the engine may have bytes or an
  // end mark to settle with it. Unlike Expand, this sets no store aside in the frame.
  engine_->Suspending();
  Frame frame;
  frame.input = std::move(yyin_);
  rgfp_.push_back(std::move(frame));
  ++Open(FrameKind::kFile);
  yyin_ = std::move(next);
  if (options_.origins != nullptr && !yyin_->tracked()) Track(*yyin_);
}

void Scanner::KeepArgument(std::string text, PendingArguments then, Origin start,
                           TextPieces pieces) {
  // Goes first because it moves yyin_ into the frame, where the next line finds the name. ChainFor
  // goes last, needing both that frame and the new input's buffer.
  SetAsideFor(then, start);
  // The argument holds no NUL byte: its raw read stopped at any.
  yyin_ = std::make_unique<MemoryInput>(std::move(text), rgfp_.back().input->name(), nullptr);
  TrackArgument(start, std::move(pieces));
  ChainFor(yyin_->Buffered(), yyin_->BufferEnd());
}

void Scanner::KeepArgumentInPlace(std::string_view text, PendingArguments then, Origin start,
                                  TextPieces pieces) {
  SetAsideFor(then, start);
  yyin_ = MemoryInput::View(text, rgfp_.back().input->name(), nullptr);
  TrackArgument(start, std::move(pieces));
  ChainFor(yyin_->Buffered(), yyin_->BufferEnd());
}

// Pieces say where each part of a text put together from several places came from. Without them
// the argument is taken as one stretch that begins at `start`.
void Scanner::TrackArgument(Origin start, TextPieces pieces) {
  if (options_.origins == nullptr) return;
  if (!pieces.empty()) {
    yyin_->TrackPieces(std::move(pieces));
  } else {
    yyin_->TrackWithin(start.input, start.offset);
  }
}

// The argument's bytes were read raw up to its closing delimiter, which
// was read last.
void Scanner::SetAsideFor(const PendingArguments& then, Origin start) {
  InputAside aside;
  // The closing delimiter's origin is saved now, since reading the argument moves the engine's
  // input origin on. EndKeptArgument puts later writing down to it.
  const Origin closing = options_.origins != nullptr ? engine_->InputOrigin() : start;
  engine_->SetAside(aside);
  Frame frame;
  frame.kind = FrameKind::kKeptArgument;
  frame.input = std::move(yyin_);
  frame.at_end = EndKeptArgument;
  frame.aside = std::move(aside);
  frame.then = then;
  frame.closing = closing;
  rgfp_.push_back(std::move(frame));
  ++Open(FrameKind::kKeptArgument);
}

// Valid right after the opening delimiter has been read: a delimiter at offset 12 gives 13.
Origin Scanner::ArgumentStart() const {
  if (options_.origins == nullptr) return {};
  const Origin open = engine_->InputOrigin();
  return {open.input, open.offset + 1};
}

std::span<const unsigned char> Scanner::RawAhead(bool* in_block) {
  return engine_->Ahead(in_block);
}
// `n` must not exceed the length RawAhead gave. A read of 0 bytes leaves the origin of later
// writing as it was.
void Scanner::RawRead(size_t n) {
  if (n > 0) written_for_ = WrittenFor::kRead;
  engine_->ReadAhead(n);
}

// Call it only with options_.origins set, and before the input's first byte is read, so that each
// byte has an origin.
void Scanner::Track(InputStream& input) {
  const uint32_t number = options_.origins->AddInput(input.path());
  input.Track(number, &options_.origins->Lines(number));
}

void Scanner::NoteWritten(size_t n) {
  Origin at;
  switch (written_for_) {
    case WrittenFor::kToken:
      at = engine_->TokenOrigin(0);
      break;
    case WrittenFor::kRead:
      at = engine_->InputOrigin();
      break;
    case WrittenFor::kClosing:
      at = closing_;
      break;
  }
  options_.origins->Written(at, n);
}

void Scanner::NoteToken() {
  // Noted byte by byte, because a token read partly from the push-back store need not come from
  // one stretch of the input.
  for (size_t i = 0; i < static_cast<size_t>(yyleng_); ++i) {
    options_.origins->Copied(engine_->TokenOrigin(i), 1);
  }
}

// For runs that keep origins: this and EmitWrittenAt use options_.origins without testing it.
void Scanner::EmitTokenByte(size_t i) {
  output_.Put(yytext_[i]);
  options_.origins->Copied(engine_->TokenOrigin(i), 1);
}

void Scanner::EmitWrittenAt(size_t i, const char* bytes, size_t size) {
  output_.Write(bytes, size);
  options_.origins->Written(engine_->TokenOrigin(i), size);
}

Origin Scanner::TokenOrigin() const { return engine_->TokenOrigin(0); }
Origin Scanner::AheadOrigin(size_t i) const { return engine_->AheadOrigin(i); }

void Scanner::PayBlank() {
  if (!math_beginning_.owes_blank) return;
  // Cleared as the blank is paid, so that a second call writes nothing.
  math_beginning_.owes_blank = false;
  EmitWrittenFor(math_beginning_.at, " ", 1);
}

// Written bytes all belong to the one place that caused them, while those of EmitCopiedFrom are
// the source's own, beginning at `from`.
void Scanner::EmitWrittenFor(Origin at, const char* bytes, size_t size) {
  output_.Write(bytes, size);
  if (options_.origins != nullptr) options_.origins->Written(at, size);
}

void Scanner::EmitCopiedFrom(Origin from, const char* bytes, size_t size) {
  output_.Write(bytes, size);
  if (options_.origins != nullptr) options_.origins->Copied(from, size);
}

// Call it before RawRead takes the bytes, as AheadOrigin counts from the next byte not yet read.
void Scanner::EmitAhead(const unsigned char* ahead, size_t i, size_t n) {
  output_.Write(reinterpret_cast<const char*>(ahead) + i, n);
  if (options_.origins != nullptr) {
    for (size_t k = i; k < i + n; ++k) NoteAhead(k);
  }
}

void Scanner::NoteRead() { options_.origins->Copied(engine_->InputOrigin(), 1); }

void Scanner::NoteAhead(size_t i) { options_.origins->Copied(engine_->AheadOrigin(i), 1); }

// In order: the count, the mode, the select (which judges both), the write,
// the giving back.
void Scanner::Apply(const Effect& e) {
  auto& count = rules_.cOpenBrace;  // wraps like the machine's 32-bit arithmetic
  if (e.count == Effect::Count::kOpen) {
    count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1u);
  } else if (e.count == Effect::Count::kClose) {
    count = static_cast<int32_t>(static_cast<uint32_t>(count) - 1u);
  }
  // Set before the select is judged, so that an effect that turns LaTeX on can also select under
  // kLatex. fForcetex holds it at 0.
  if (e.latex_on) options_.fLatex = options_.fForcetex ? 0 : 1;
  bool selects = e.to != kNoSelect;
  if (e.when == Effect::When::kLatex) selects = selects && options_.fLatex;
  if (e.when == Effect::When::kLatexWithoutCite) {
    selects = selects && options_.fLatex && !options_.fCite;
  }
  // Only the close that brings the count to exactly 0 selects: from 1 it does, from 2 it leaves 1,
  // and from 0 it gives -1, both without a select.
  if (e.count == Effect::Count::kClose) selects = selects && count == 0;
  if (selects) Begin(e.to);
  switch (e.write) {
    case Effect::Write::kNothing:
      break;
    case Effect::Write::kToken:
      EmitToken();
      break;
    case Effect::Write::kTokenUnlessWord:
      if (!options_.fWord) EmitToken();
      break;
    case Effect::Write::kWord:
      EmitToken();
      // Under fWord each word ends its own line; without it the token stands alone.
      if (options_.fWord) yyoutput('\n');
      break;
    case Effect::Write::kSpace:
      EmitSpace();
      break;
    case Effect::Write::kBlank:
      EmitBlank();
      break;
    case Effect::Write::kNewline:
      EmitNewline();
      break;
    case Effect::Write::kLetters:
      // Leaves out the token's first byte: for \ss with letters 2, this writes ss.
      EmitWritten(yytext_ + 1, e.letters);
      break;
  }
  // Comes last because it empties the token, which the writes above still need. The bytes are then
  // matched again under the condition selected here.
  if (e.give_back) yyless(0);
}

}  // namespace texsift
