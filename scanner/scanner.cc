// The scanner around its engine: the dispatch loop, the input stack, and the
// meaning of an effect.
#include "scanner/scanner.h"

#include <utility>

#include "scanner/engine.h"

namespace texsift {

Scanner::Scanner(const ScanProgram& program, ScanHost& host, TextSink& sink,
                 const ScanOptions& options, EngineKind engine)
    : program_(program),
      actions_(program.actions.begin(), program.actions.end()),
      host_(host),
      options_(options),
      output_(sink) {
  if (options.commands != nullptr && actions_.size() > kControlWordRule) {
    actions_[kControlWordRule] = Action(ControlWord);
  }
  if (options.body_only && actions_.size() > kDocumentRule) {
    actions_[kDocumentRule] = Action(BeginBody);
  }
  static const char kNoToken[TokenBuffer::kMinTokenBuffer] = {};
  yytext_ = kNoToken;
  engine_ = engine == EngineKind::kFast ? MakeFastEngine(*this) : MakeReferenceEngine(*this);
  rgfp_.reserve(kMaxSuspended);
}

Scanner::~Scanner() = default;

void Scanner::StartFile(std::unique_ptr<InputStream> input) {
  rules_.cOpened = 0;
  yyin_ = std::move(input);
  Begin(Text);
  yylex();
}

void Scanner::CloseInputs() {
  yyin_.reset();
  rgfp_.clear();
  closings_.clear();
  cfp_ = 0;
  argument_open_ = false;
  engine_->Reset();
}

int Scanner::yylex() {
  for (;;) {
    if (const int rule = engine_->Next()) {
      Act(rule);
      continue;
    }
    ended_in_argument_ = argument_open_;
    argument_open_ = false;
    if (yywrap()) return 0;
  }
}

// An input whose kept argument ended resumes with what waited for it, and
// the declared command goes on with its next argument.
int Scanner::yywrap() {
  yyin_.reset();
  if (rgfp_.empty()) return 1;
  Frame frame = std::move(rgfp_.back());
  rgfp_.pop_back();
  yyin_ = std::move(frame.input);
  if (!frame.kept) {
    --cfp_;
    return 0;
  }
  // What was noted in the argument's memory is of no use once it has ended.
  closings_.erase(closings_.lower_bound(frame.text_begin), closings_.lower_bound(frame.text_end));
  engine_->TakeUp(frame.aside);
  ResumeArguments(*this, frame.then);
  return 0;
}

int Scanner::yyinput() { return engine_->Input(); }
void Scanner::yyunput(int c) { engine_->Unput(c); }
void Scanner::yyless(int n) { engine_->Less(n); }

void Scanner::SuspendInput(std::unique_ptr<InputStream> next) {
  engine_->Suspending();
  rgfp_.push_back(Frame{std::move(yyin_), {}, {}, false});
  ++cfp_;
  yyin_ = std::move(next);
}

void Scanner::KeepArgument(std::string text, PendingArguments then) {
  SetAsideFor(then);
  // The argument holds no NUL byte: its raw read stopped at any.
  yyin_ = std::make_unique<MemoryInput>(std::move(text), rgfp_.back().input->name(), nullptr);
  rgfp_.back().text_begin = yyin_->Buffered();
  rgfp_.back().text_end = yyin_->BufferEnd();
}

void Scanner::KeepArgumentInPlace(std::string_view text, PendingArguments then) {
  SetAsideFor(then);
  yyin_ = MemoryInput::View(text, rgfp_.back().input->name(), nullptr);
  rgfp_.back().text_begin = yyin_->Buffered();
  rgfp_.back().text_end = yyin_->BufferEnd();
}

void Scanner::SetAsideFor(const PendingArguments& then) {
  InputAside aside;
  engine_->SetAside(aside);
  rgfp_.push_back(Frame{std::move(yyin_), std::move(aside), then, true});
}

std::span<const unsigned char> Scanner::RawAhead(bool* in_block) {
  return engine_->Ahead(in_block);
}
void Scanner::RawRead(size_t n) { engine_->ReadAhead(n); }

// In order: the count, the mode, the select (which judges both), the write,
// the giving back.
void Scanner::Apply(const Effect& e) {
  auto& count = rules_.cOpenBrace;  // wraps like the machine's 32-bit arithmetic
  if (e.count == Effect::Count::kOpen) {
    count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1u);
  } else if (e.count == Effect::Count::kClose) {
    count = static_cast<int32_t>(static_cast<uint32_t>(count) - 1u);
  }
  if (e.latex_on) options_.fLatex = options_.fForcetex ? 0 : 1;
  bool selects = e.to != kKeep;
  if (e.when == Effect::When::kLatex) selects = selects && options_.fLatex;
  if (e.when == Effect::When::kLatexWithoutCite) {
    selects = selects && options_.fLatex && !options_.fCite;
  }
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
      for (int i = 1; i <= e.letters; ++i) yyoutput(yytext_[i]);
      break;
  }
  if (e.give_back) yyless(0);
}

}  // namespace texsift
