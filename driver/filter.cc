// The filter as an object: one run of the command line, with its search
// path, ignore list and scanner. The run is the scanner's host: it opens
// the files the document names, along the search path, from the disk or
// from the caller's resolver, answers for the ignore list, and takes the
// warnings. A failure inside the scanner unwinds to here and ends the run
// with its status; nothing here ends the process.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "driver/config.h"
#include "driver/file_search.h"
#include "driver/platform.h"
#include "scanner/origins.h"
#include "scanner/rule_table.h"
#include "scanner/scanner.h"
#include "texsift/filter.h"

namespace texsift {
namespace {

// One line of the error stream, built at its exact size: a subject can be
// as long as the name of a file the document gives.
std::string Line(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string line;
  line.reserve(size);
  for (std::string_view part : parts) line += part;
  return line;
}

std::string WarningLine(std::string_view program, WarningKind kind, std::string_view subject) {
  return Line({program, ": warning: ", WarningMessage(kind), " ", subject, "\n"});
}

std::string ErrorLine(std::string_view program, std::string_view message) {
  return Line({program, ": error: ", message, "\n"});
}

// While the filter calls into the caller's code (a hook, or a Source), it
// names that code in `slot`; the filter refuses to be used meanwhile.
class CallingOut {
 public:
  CallingOut(const char*& slot, const char* hook) : slot_(slot), previous_(slot) { slot = hook; }
  ~CallingOut() { slot_ = previous_; }
  CallingOut(const CallingOut&) = delete;
  CallingOut& operator=(const CallingOut&) = delete;

 private:
  const char*& slot_;
  const char* previous_;
};

// A caller's Source, read in blocks.
class SourceInput final : public InputStream {
 public:
  SourceInput(Source& source, std::string name, ScanHost* host, const char*& calling_out)
      : InputStream(std::move(name), host),
        source_(source),
        calling_out_(calling_out),
        buffer_(new unsigned char[kInputBlock]) {}

 private:
  bool Fill() override {
    long got;
    {
      CallingOut source(calling_out_, "source");
      got = source_.Read(reinterpret_cast<char*>(buffer_.get()), kInputBlock);
    }
    if (got < 0) throw RunAborted{Status::kReadError, name()};
    pos_ = buffer_.get();
    end_ = pos_ + got;
    return got > 0;
  }

  Source& source_;
  const char*& calling_out_;
  std::unique_ptr<unsigned char[]> buffer_;
};

// The bytes all the inputs of a run have given, against the limits.
struct ReadCount {
  std::uint64_t max_file_bytes;
  std::uint64_t max_read_bytes;
  std::uint64_t read = 0;
};

// An input whose blocks are counted as the scanner takes them, before any of
// their bytes is scanned: it hands on the blocks of the input it wraps, whole.
// Past a limit the run ends. A NUL byte is reported once either way: by the
// wrapped input when it begins a block, by this one when it lies inside.
class CountedInput final : public InputStream {
 public:
  CountedInput(std::unique_ptr<InputStream> inner, ScanHost* host, ReadCount& count)
      : InputStream(inner->name(), host), inner_(std::move(inner)), count_(count) {
    if (inner_->path() != name()) set_path(inner_->path());
  }

 private:
  bool Fill() override {
    const unsigned char* begin = inner_->Buffered();
    if (begin == inner_->BufferEnd()) {
      if (inner_->Get() == 0) return false;
      begin = inner_->Buffered() - 1;  // the byte Get gave
    }
    const unsigned char* end = inner_->BufferEnd();
    inner_->Take(end);
    const auto size = static_cast<std::uint64_t>(end - begin);
    if (size > count_.max_file_bytes - file_read_) {
      throw RunAborted{Status::kFileTooLarge, name()};
    }
    if (size > count_.max_read_bytes - count_.read) {
      throw RunAborted{Status::kReadTooLarge, name()};
    }
    file_read_ += size;
    count_.read += size;
    pos_ = begin;
    end_ = end;
    return true;
  }
  // The inner input's last block, once it is all at hand here.
  bool LastBlock() const override {
    return end_ != nullptr && inner_->LastBlock() && inner_->Buffered() == inner_->BufferEnd();
  }

  std::unique_ptr<InputStream> inner_;
  ReadCount& count_;
  std::uint64_t file_read_ = 0;
};

// The statuses whose message is followed by a subject: an input's name, or
// a declared command's entry or name.
bool NamesInput(Status status) {
  return status == Status::kReadError || status == Status::kFileTooLarge ||
         status == Status::kReadTooLarge || status == Status::kTextTooLarge ||
         status == Status::kBadCommandEntry || status == Status::kBuiltInCommand;
}

// The commands the options declare, read once for the run.
struct Declarations {
  Declarations(const Options& options, const Automaton& automaton)
      : status(options.commands.empty()
                   ? Status::kNormal
                   : DeclareCommands(options.commands, commands, subject, BuiltInNames(automaton))),
        environments(ExtraEnvironments(options.extra_ignore)) {}
  // What the scanner is given: nothing when nothing is declared.
  const DeclaredCommands* declared() const { return commands.empty() ? nullptr : &commands; }

  DeclaredCommands commands;
  std::string subject;
  Status status;
  std::vector<std::string> environments;
};

}  // namespace

// What a Filter made with `options` would fail with before reading anything
// (the search path, the ignore list, the declared commands, in that order),
// judged without making one; its message in `error`.
Status JudgeOptions(const Options& options, std::string* error) {
  SearchPath paths;
  SetSMPaths(options.search_path, paths);
  IgnoreList ignored;
  SetEnvIgnore(options.ignore, ignored);
  Status status = Status::kNormal;
  std::string subject;
  if (paths.count < 0) {
    status = Status::kTooManyPaths;
  } else if (ignored.count < 0) {
    status = Status::kTooManyEnvironments;
  } else if (!options.commands.empty()) {
    DeclaredCommands commands;
    const ScanProgram program =
        options.unicode ? CompiledUnicodeProgram(options.words) : CompiledProgram();
    status = DeclareCommands(options.commands, commands, subject, BuiltInNames(program.automaton));
  }
  if (error != nullptr) {
    *error = std::string(StatusMessage(status));
    if (NamesInput(status)) *error += " " + subject;
  }
  return status;
}

std::optional<SourceLocation> Result::locate(std::uint64_t text_offset) const {
  if (origins == nullptr) return std::nullopt;
  return origins->Locate(text_offset);
}

std::optional<ByteOrigin> Result::origin(std::uint64_t text_offset) const {
  return OriginWalker(*this).At(text_offset);
}

OriginWalker::OriginWalker(const Result& result) : origins_(result.origins) {}

std::optional<ByteOrigin> OriginWalker::At(std::uint64_t text_offset) {
  if (origins_ == nullptr) return std::nullopt;
  const std::optional<TextOrigins::Found> found = origins_->Find(text_offset, span_, change_);
  if (!found) return std::nullopt;
  if (found->input != input_) {
    input_ = found->input;
    name_ = origins_->Name(input_);
  }
  return ByteOrigin{name_, found->offset, found->copied, found->input};
}

std::string Result::error_lines(std::string_view program_name) const {
  std::string lines;
  for (const Warning& warning : warnings) lines += warning.line;
  if (write_failed && status != Status::kWriteError) {
    lines += ErrorLine(program_name, StatusMessage(Status::kWriteError));
  }
  if (status != Status::kNormal) lines += ErrorLine(program_name, error);
  return lines;
}

ScanOptions ScanOptionsOf(const Options& options, const DeclaredCommands* commands,
                          TextOrigins* origins) {
  ScanOptions flags;
  flags.fLatex = options.latex || options.program_name == "docsift";
  flags.fWord = options.words;
  flags.fFollow = options.follow;
  flags.fCite = options.cite;
  flags.fSpace = options.space;
  flags.fForcetex = options.tex;
  flags.commands = commands;
  flags.body_only = options.body_only;
  flags.origins = origins;
  flags.lint = options.lint;
  flags.math = static_cast<uint8_t>(options.math);
  flags.macros = options.macros;
  return flags;
}

class Filter::Run final : public ScanHost, public TextSink {
 public:
  Run(const Options& options, Hooks hooks, EngineKind engine)
      : options_(options),
        hooks_(std::move(hooks)),
        engine_(engine),
        count_{options.max_file_bytes, options.max_read_bytes},
        text_room_(options.max_text_bytes),
        program_(options.unicode ? CompiledUnicodeProgram(options.words) : CompiledProgram()),
        declarations_(options, program_.automaton),
        origins_(options.positions ? std::make_shared<TextOrigins>() : nullptr),
        scanner_(program_, *this, *this,
                 ScanOptionsOf(options, declarations_.declared(), origins_.get()), engine) {
    SetSMPaths(options.search_path, rgsbSMPaths_);
    SetEnvIgnore(options.ignore, rgsbEnvIgnore_);
    if (rgsbSMPaths_.count < 0) {
      Fail(Status::kTooManyPaths, "");
    } else if (rgsbEnvIgnore_.count < 0) {
      Fail(Status::kTooManyEnvironments, "");
    } else if (declarations_.status != Status::kNormal) {
      Fail(declarations_.status, declarations_.subject);
    }
    if (hooks_.text_is_standard_output) standard_output_ = platform::StandardOutputIdentity();
  }

  const Options& options() const { return options_; }
  const Hooks& hooks() const { return hooks_; }
  EngineKind engine() const { return engine_; }
  Status status() const { return result_.status; }
  // The caller's code the filter is in now, if any: "resolver", ...
  const char* calling_out() const { return calling_out_; }
  const char*& calling_out_slot() { return calling_out_; }

  bool FilterFile(std::string_view name) {
    if (status() != Status::kNormal) return false;
    bool opened = false;
    Guarded([&] {
      std::unique_ptr<InputStream> input = TexOpen(name);
      if (input == nullptr) {
        Warning(WarningKind::kCantOpenFile, name);
        return;
      }
      opened = true;
      ScanInput(std::move(input));
    });
    return opened;
  }

  void FilterStream(std::unique_ptr<InputStream> input) {
    if (status() != Status::kNormal) return;
    Guarded([&] { ScanInput(Counted(std::move(input))); });
  }

  // Standard input that is the file the text is appended to would be read
  // while it grows: it is not read at all.
  void FilterStandardInput() {
    if (status() != Status::kNormal) return;
    if (standard_output_ && platform::StandardInputIsFile(*standard_output_)) {
      Fail(Status::kReadError, "standard input");
      return;
    }
    FilterStream(FileInput::StandardInput(this));
  }

  bool finished() const { return finished_; }

  // An input stopped by the caller's exception did not end: it is not judged.
  Result Finish() {
    finished_ = true;
    const bool flushed = TryFlush();
    if (status() == Status::kNormal) {
      if (text_over_) {
        Fail(Status::kTextTooLarge, text_over_at_);
      } else if (scanned_ && !stopped_ && scanner_.EndedInside()) {
        if (options_.lint) NoteOpenAtEnd();
        Fail(Status::kUnterminated, "");
      } else if (!flushed) {
        Fail(Status::kWriteError, "");
      }
    }
    if (origins_ != nullptr) {
      origins_->SetTextSize(text_written_);
      result_.origins = std::move(origins_);
    }
    return std::move(result_);
  }

  // What the last input ended inside, placed where it opened.
  void NoteOpenAtEnd() {
    std::string what;
    switch (scanner_.yyestate()) {
      case InlineMath:
      case ParenMath:
        what = "inline formula";
        break;
      case DisplayMath:
      case BracketMath:
        what = "display formula";
        break;
      case BeginName:
        what = "environment name";
        break;
      case IgnoredEnv:
      case IgnoredEnd:
      case Verbatim:
        what = "environment " + scanner_.rules().sbCurrentEnv;
        break;
      case DefHead:
        what = "definition";
        break;
      default:
        what = "argument";
        break;
    }
    const Scanner::Opening& opening = scanner_.opening();
    const bool known = opening.noted && opening.located && scanner_.yyestate() != Text;
    Notice(NoticeKind::kOpenAtEnd, what + " still open at the end", known ? &opening.at : nullptr);
  }

  // ScanHost
  std::unique_ptr<InputStream> TexOpen(std::string_view name) override {
    return Counted(texsift::TexOpen(name, rgsbSMPaths_.items(), [&](const std::string& path) {
      std::unique_ptr<InputStream> input = Open(path, name);
      // The origins name the input as the search found it.
      if (input != nullptr && origins_ != nullptr && path != input->name()) input->set_path(path);
      return input;
    }));
  }

  // The candidate `path` of the file `name`, from the disk or the caller's
  // resolvers; nothing when it does not open.
  std::unique_ptr<InputStream> Open(const std::string& path, std::string_view name) {
    {
      if (!hooks_.resolver && !hooks_.view_resolver) return OpenFile(path, name);
      if (hooks_.view_resolver) {
        std::optional<std::string_view> view;
        {
          CallingOut resolver(calling_out_, "view resolver");
          view = hooks_.view_resolver(path);
        }
        if (view) return MemoryInput::View(*view, std::string(name), this);
      }
      std::optional<std::string> bytes;
      if (hooks_.resolver) {
        CallingOut resolver(calling_out_, "resolver");
        bytes = hooks_.resolver(path);
      }
      if (!bytes) return std::unique_ptr<InputStream>();
      return std::unique_ptr<InputStream>(
          new MemoryInput(std::move(*bytes), std::string(name), this));
    }
  }

  bool OnIgnoreList(std::string_view name) const override {
    for (const char* entry : rgsbEnvIgnore_.items()) {
      if (name == entry) return true;
    }
    for (const std::string& entry : declarations_.environments) {
      if (name == entry) return true;
    }
    return false;
  }

  // Under body_only: what was held of the file's text gives way to its
  // newlines, which the scanner writes.
  void Notice(NoticeKind kind, std::string_view message, const Origin* at) override {
    texsift::Notice notice{kind, std::string(message), std::nullopt};
    if (at != nullptr && origins_ != nullptr && at->input < origins_->InputCount()) {
      SourceLocation where;
      where.input = origins_->Name(at->input);
      where.offset = at->offset;
      origins_->Lines(at->input).Place(at->offset, where);
      notice.where = std::move(where);
    }
    result_.notices.push_back(std::move(notice));
  }

  size_t BodyBegins() override {
    if (!holding_) return 0;
    holding_ = false;
    const auto newlines = static_cast<size_t>(std::count(held_.begin(), held_.end(), '\n'));
    if (origins_ != nullptr) {
      // The text offsets count what the caller receives: of what was held,
      // only the newlines the scanner writes in its place keep an origin
      // (theirs), and under -w none.
      const uint64_t from = origins_->recorded() - held_.size();
      origins_->KeepOnly(from, options_.words ? std::string_view() : std::string_view(held_), '\n');
    }
    std::string().swap(held_);
    return newlines;
  }

  void Warning(WarningKind kind, std::string_view subject) override {
    texsift::Warning warning{kind, std::string(subject),
                             WarningLine(options_.program_name, kind, subject)};
    if (hooks_.on_warning) {
      CallingOut hook(calling_out_, "warning hook");
      hooks_.on_warning(warning);
    } else if (result_.warnings.size() < options_.max_warnings) {
      result_.warnings.push_back(std::move(warning));
    } else {
      ++result_.omitted_warnings;
    }
  }

  // TextSink: the text is kept in the result unless the caller takes it;
  // under body_only it is held until the file's body begins.
  bool Write(std::string_view block) override {
    if (holding_) {
      held_.append(block);
      return true;
    }
    return Pass(block);
  }

 private:
  // The block that would pass the text limit is cut there and refused.
  bool Pass(std::string_view block) {
    const bool over = block.size() > text_room_;
    if (over) {
      block = block.substr(0, text_room_);
      text_over_ = true;
      text_over_at_ = last_input_;
    }
    text_room_ -= block.size();
    if (hooks_.text != nullptr) {
      CallingOut sink(calling_out_, "text sink");
      if (!hooks_.text->Write(block)) {
        // Refused by the sink, whether or not the block reached the limit.
        result_.write_failed = true;
        return false;
      }
    } else {
      result_.text.append(block);
    }
    text_written_ += block.size();
    return !over;
  }

  // A file that ended (or stopped) before its body began: what was held is
  // its text, handed on as it is. False when the sink refused it.
  bool ReleaseHeld() {
    if (!holding_) return true;
    scanner_.TryFlushOutput();  // into what is held: never refused
    holding_ = false;
    std::string held;
    held.swap(held_);
    return held.empty() || Pass(held);
  }
  // A file of the disk. A path that is not there is passed over before the
  // name is copied for it, and so is the file the text goes to: reading it
  // would read the text back while it is written, without end.
  std::unique_ptr<InputStream> OpenFile(const std::string& path, std::string_view name) {
    return FileInput::Open(path, name, this, standard_output_ ? &*standard_output_ : nullptr);
  }

  void ScanInput(std::unique_ptr<InputStream> input) {
    scanned_ = true;
    last_input_ = input->name();
    stopped_ = false;
    if (options_.body_only) {
      scanner_.FlushOutput();  // the text of the files before is theirs
      holding_ = true;
    }
    scanner_.StartFile(std::move(input));
    if (!ReleaseHeld()) throw RunAborted{Status::kWriteError, ""};
  }

  // Runs `work`, turning what ends a run into its status. The inputs still
  // open are closed; the text so far is handed on.
  template <typename Work>
  void Guarded(Work work) {
    try {
      work();
      return;
    } catch (const RunAborted& abort) {
      scanner_.CloseInputs();
      ReleaseHeld();
      Fail(abort.status, abort.subject);
    } catch (const std::bad_alloc&) {
      scanner_.CloseInputs();
      std::string().swap(held_);  // no memory to hand it on with
      holding_ = false;
      Fail(Status::kOutOfMemory, "");
    } catch (...) {
      // The caller's own code failed: theirs to handle. The input stops
      // where it was, and the run reports nothing of its own about it; the
      // text so far is handed on as it is, unless the sink is what failed.
      scanner_.CloseInputs();
      stopped_ = true;
      try {
        ReleaseHeld();
      } catch (...) {
        holding_ = false;
      }
      throw;
    }
  }

  // `input` counted against the limits of bytes read, when there are any.
  std::unique_ptr<InputStream> Counted(std::unique_ptr<InputStream> input) {
    if (input == nullptr ||
        (options_.max_file_bytes == kNoLimit && options_.max_read_bytes == kNoLimit)) {
      return input;
    }
    return std::make_unique<CountedInput>(std::move(input), this, count_);
  }

  // Hands the text on; false when it was refused, by the caller's sink
  // (Pass notes that) or by the text limit.
  bool TryFlush() { return scanner_.TryFlushOutput(); }

  void Fail(Status status, std::string_view subject) {
    // The sink refused the text because it reached its limit.
    if (status == Status::kWriteError && text_over_) {
      status = Status::kTextTooLarge;
      subject = text_over_at_;
    }
    result_.status = status;
    // The message needs no allocation but for an input's name: out of
    // memory is reported with what there is.
    result_.error = StatusMessage(status);
    if (NamesInput(status)) {
      result_.error += ' ';
      result_.error += subject;
    }
    TryFlush();
  }

  Options options_;
  Hooks hooks_;
  EngineKind engine_;
  ReadCount count_;
  std::uint64_t text_room_;     // bytes of text still allowed
  bool text_over_ = false;      // the text limit refused a block
  std::string text_over_at_;    // the input named to the run then
  std::string last_input_;      // the input named to the run last
  std::uint64_t text_written_ = 0;  // bytes of text the caller took
  SearchPath rgsbSMPaths_;
  IgnoreList rgsbEnvIgnore_;
  ScanProgram program_;  // the rules the options choose
  Declarations declarations_;
  bool holding_ = false;  // body_only: the file's text is held, in held_
  std::string held_;
  std::shared_ptr<TextOrigins> origins_;  // with Options::positions
  Scanner scanner_;
  Result result_;
  bool scanned_ = false;
  bool stopped_ = false;  // the last input was stopped by a caller's exception
  bool finished_ = false;
  // The file standard output is, when the text goes there; taken once.
  std::optional<platform::FileIdentity> standard_output_;
  const char* calling_out_ = nullptr;
};

Filter::Filter(const Options& options, Hooks hooks)
    : run_(std::make_unique<Run>(options, std::move(hooks), EngineKind::kFast)) {}

Filter::Filter(const Options& options, Hooks hooks, ReferenceEngine)
    : run_(std::make_unique<Run>(options, std::move(hooks), EngineKind::kReference)) {}

Filter::~Filter() = default;

// A filter used from its own hook would change, or destroy, the run that
// is calling the hook: refused.
void Filter::Enter(const char* what) const {
  if (const char* hook = run_->calling_out()) {
    throw std::logic_error(std::string("texsift::Filter::") + what +
                           "() called from the filter's own " + hook);
  }
}

// After Finish the next use starts a new run.
Filter::Run& Filter::Current(const char* what) {
  Enter(what);
  if (run_->finished()) Reset();
  return *run_;
}

Status Filter::status() const { return run_->status(); }

bool Filter::FilterFile(std::string_view name) { return Current("FilterFile").FilterFile(name); }

void Filter::FilterBuffer(std::string_view bytes, std::string name) {
  Run& run = Current("FilterBuffer");
  run.FilterStream(MemoryInput::View(bytes, std::move(name), &run));
}

void Filter::FilterSource(Source& source, std::string name) {
  Run& run = Current("FilterSource");
  run.FilterStream(
      std::make_unique<SourceInput>(source, std::move(name), &run, run.calling_out_slot()));
}

void Filter::FilterStandardInput() { Current("FilterStandardInput").FilterStandardInput(); }

Result Filter::Finish() { return Current("Finish").Finish(); }

void Filter::Reset() {
  Enter("Reset");
  Options options = run_->options();
  Hooks hooks = run_->hooks();
  const EngineKind engine = run_->engine();
  // The next run is made before this one goes: when that fails, the filter
  // keeps the run it had.
  std::unique_ptr<Run> next = std::make_unique<Run>(options, std::move(hooks), engine);
  run_ = std::move(next);
}

Result FilterText(std::string_view bytes, const Options& options, Hooks hooks) {
  Filter filter(options, std::move(hooks));
  filter.FilterBuffer(bytes);
  return filter.Finish();
}

Result FilterFiles(std::span<const std::string> names, const Options& options, Hooks hooks) {
  Filter filter(options, std::move(hooks));
  for (const std::string& name : names) {
    if (filter.status() != Status::kNormal) break;
    filter.FilterFile(name);
  }
  return filter.Finish();
}

}  // namespace texsift
