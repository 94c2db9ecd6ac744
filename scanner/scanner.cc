// The scanner around its engine: the dispatch loop, the input stack, and the
// meaning of an effect.
#include "scanner/scanner.h"

#include <utility>

#include "scanner/engine.h"

namespace texsift {

Scanner::Scanner(const ScanProgram& program, ScanHost& host, TextSink& sink,
                 const ScanOptions& options, EngineKind engine)
    : program_(program), host_(host), options_(options), output_(sink) {
  static const char kNoToken[TokenBuffer::kMinTokenBuffer] = {};
  yytext_ = kNoToken;
  engine_ = engine == EngineKind::kFast ? MakeFastEngine(*this) : MakeReferenceEngine(*this);
}

Scanner::~Scanner() = default;

void Scanner::StartFile(std::unique_ptr<InputStream> input) {
  rules_.cOpened = 0;
  yyin_ = std::move(input);
  if (options_.origins != nullptr && !yyin_->tracked()) Track(*yyin_);
  Begin(Text);
  yylex();
}

void Scanner::CloseInputs() {
  yyin_.reset();
  for (int i = 0; i < cfp_; ++i) rgfp_[static_cast<size_t>(i)].reset();
  cfp_ = 0;
  engine_->Reset();
}

int Scanner::yylex() {
  for (;;) {
    if (const int rule = engine_->Next()) {
      Act(rule);
      continue;
    }
    if (yywrap()) return 0;
  }
}

int Scanner::yywrap() {
  yyin_.reset();
  if (cfp_ == 0) return 1;
  yyin_ = std::move(rgfp_[static_cast<size_t>(--cfp_)]);
  return 0;
}

int Scanner::yyinput() {
  read_raw_ = true;
  return engine_->Input();
}
void Scanner::yyunput(int c) { engine_->Unput(c); }
void Scanner::yyless(int n) { engine_->Less(n); }

void Scanner::SuspendInput(std::unique_ptr<InputStream> next) {
  engine_->Suspending();
  rgfp_[static_cast<size_t>(cfp_++)] = std::move(yyin_);
  yyin_ = std::move(next);
  if (options_.origins != nullptr && !yyin_->tracked()) Track(*yyin_);
}

void Scanner::Track(InputStream& input) {
  const uint32_t number = options_.origins->AddInput(input.path());
  input.Track(number, &options_.origins->Lines(number));
}

void Scanner::NoteWritten(size_t n) {
  options_.origins->Written(read_raw_ ? engine_->InputOrigin() : engine_->TokenOrigin(0), n);
}

void Scanner::NoteToken() {
  for (size_t i = 0; i < static_cast<size_t>(yyleng_); ++i) {
    options_.origins->Copied(engine_->TokenOrigin(i), 1);
  }
}

void Scanner::EmitTokenByte(size_t i) {
  output_.Put(yytext_[i]);
  options_.origins->Copied(engine_->TokenOrigin(i), 1);
}

void Scanner::EmitWrittenAt(size_t i, const char* bytes, size_t size) {
  output_.Write(bytes, size);
  options_.origins->Written(engine_->TokenOrigin(i), size);
}

void Scanner::NoteRead() { options_.origins->Copied(engine_->InputOrigin(), 1); }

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
      EmitWritten(yytext_ + 1, e.letters);
      break;
  }
  if (e.give_back) yyless(0);
}

}  // namespace texsift
