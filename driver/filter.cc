// The filter as an object: one run of the command line, with its search
// path, ignore list and scanner. The run is the scanner's host: it opens
// the files the document names, along the search path, from the disk or
// from the caller's resolver, answers for the ignore list, and takes the
// warnings. A failure inside the scanner unwinds to here and ends the run
// with its status; nothing here ends the process.
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#include "driver/config.h"
#include "driver/file_search.h"
#include "scanner/fast_runs.h"
#include "scanner/rule_table.h"
#include "scanner/scanner.h"
#include "texsift/filter.h"

namespace texsift {
namespace {

std::string WarningLine(std::string_view program, WarningKind kind, std::string_view subject) {
  std::string line(program);
  line += ": warning: ";
  line += WarningMessage(kind);
  line += ' ';
  line += subject;
  line += '\n';
  return line;
}

std::string ErrorLine(std::string_view program, std::string_view message) {
  std::string line(program);
  line += ": error: ";
  line += message;
  line += '\n';
  return line;
}

// A caller's Source, read in blocks.
class SourceInput final : public InputStream {
 public:
  SourceInput(Source& source, std::string name, ScanHost* host)
      : InputStream(std::move(name), host), source_(source), buffer_(new unsigned char[kBlock]) {}

 private:
  bool Fill() override {
    const long got = source_.Read(reinterpret_cast<char*>(buffer_.get()), kBlock);
    if (got < 0) throw RunAborted{Status::kReadError, name()};
    pos_ = buffer_.get();
    end_ = pos_ + got;
    return got > 0;
  }

  static constexpr size_t kBlock = 1 << 16;
  Source& source_;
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
      : InputStream(inner->name(), host), inner_(std::move(inner)), count_(count) {}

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

  std::unique_ptr<InputStream> inner_;
  ReadCount& count_;
  std::uint64_t file_read_ = 0;
};

// The statuses whose message names an input.
bool NamesInput(Status status) {
  return status == Status::kReadError || status == Status::kFileTooLarge ||
         status == Status::kReadTooLarge || status == Status::kTextTooLarge;
}

}  // namespace

std::string Result::error_lines(std::string_view program_name) const {
  std::string lines;
  for (const Warning& warning : warnings) lines += warning.line;
  if (write_failed && status != Status::kWriteError) {
    lines += ErrorLine(program_name, StatusMessage(Status::kWriteError));
  }
  if (status != Status::kNormal) lines += ErrorLine(program_name, error);
  return lines;
}

class Filter::Run final : public ScanHost, public TextSink {
 public:
  Run(const Options& options, Hooks hooks)
      : options_(options),
        hooks_(std::move(hooks)),
        count_{options.max_file_bytes, options.max_read_bytes},
        text_room_(options.max_text_bytes),
        scanner_(CompiledAutomaton(), RuleActions(), *this, *static_cast<TextSink*>(this)) {
    if (RunsEnabled()) scanner_.UseRunTables(&CompiledRunTables(), RuleEffects());
    scanner_.fLatex = options.latex || options.program_name == "docsift";
    scanner_.fWord = options.words;
    scanner_.fFollow = options.follow;
    scanner_.fCite = options.cite;
    scanner_.fSpace = options.space;
    scanner_.fForcetex = options.tex;
    SetSMPaths(options.search_path, rgsbSMPaths_);
    SetEnvIgnore(options.ignore, rgsbEnvIgnore_);
    if (rgsbSMPaths_.count < 0) {
      Fail(Status::kTooManyPaths, "");
    } else if (rgsbEnvIgnore_.count < 0) {
      Fail(Status::kTooManyEnvironments, "");
    }
  }

  const Options& options() const { return options_; }
  const Hooks& hooks() const { return hooks_; }
  Status status() const { return result_.status; }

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

  bool finished() const { return finished_; }

  Result Finish() {
    finished_ = true;
    const bool flushed = TryFlush();
    if (status() == Status::kNormal) {
      if (text_over_) {
        Fail(Status::kTextTooLarge, text_over_at_);
      } else if (scanned_ && scanner_.yyestate != Text) {
        Fail(Status::kUnterminated, "");
      } else if (!flushed) {
        Fail(Status::kWriteError, "");
      }
    }
    return std::move(result_);
  }

  // ScanHost
  std::unique_ptr<InputStream> TexOpen(std::string_view name) override {
    return Counted(texsift::TexOpen(name, rgsbSMPaths_.items(), [&](const std::string& path) {
      if (hooks_.view_resolver) {
        if (std::optional<std::string_view> view = hooks_.view_resolver(path)) {
          return MemoryInput::View(*view, std::string(name), this);
        }
      }
      if (hooks_.resolver) {
        if (std::optional<std::string> bytes = hooks_.resolver(path)) {
          return std::unique_ptr<InputStream>(
              new MemoryInput(std::move(*bytes), std::string(name), this));
        }
      }
      if (hooks_.resolver || hooks_.view_resolver) return std::unique_ptr<InputStream>();
      return FileInput::Open(path, std::string(name), this);
    }));
  }

  bool OnIgnoreList(std::string_view name) const override {
    for (const char* entry : rgsbEnvIgnore_.items()) {
      if (name == entry) return true;
    }
    return false;
  }

  void Warning(WarningKind kind, std::string_view subject) override {
    texsift::Warning warning{kind, std::string(subject),
                             WarningLine(options_.program_name, kind, subject)};
    if (hooks_.on_warning) {
      hooks_.on_warning(warning);
    } else if (result_.warnings.size() < options_.max_warnings) {
      result_.warnings.push_back(std::move(warning));
    } else {
      ++result_.omitted_warnings;
    }
  }

  // TextSink: the text is kept in the result unless the caller takes it. The
  // block that would pass the text limit is cut there and refused.
  bool Write(std::string_view block) override {
    const bool over = block.size() > text_room_;
    if (over) {
      block = block.substr(0, text_room_);
      text_over_ = true;
      text_over_at_ = last_input_;
    }
    text_room_ -= block.size();
    if (hooks_.text != nullptr) {
      if (!hooks_.text->Write(block)) return false;
    } else {
      result_.text.append(block);
    }
    return !over;
  }

 private:
  void ScanInput(std::unique_ptr<InputStream> input) {
    scanned_ = true;
    last_input_ = input->name();
    scanner_.cOpened = 0;  // the count starts again with each file
    scanner_.Scan(std::move(input));
  }

  // Runs `work`, turning what ends a run into its status. The inputs still
  // open are closed; the text so far is handed on.
  template <typename Work>
  void Guarded(Work work) {
    try {
      work();
      return;
    } catch (const RunAborted& abort) {
      CloseInputs();
      Fail(abort.status, abort.subject);
    } catch (const std::bad_alloc&) {
      CloseInputs();
      Fail(Status::kOutOfMemory, "");
    } catch (...) {
      CloseInputs();  // a caller's resolver or sink failed: theirs to handle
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

  // Hands the text on; false when it was refused, which the text limit does
  // too, and then the caller's sink has not failed.
  bool TryFlush() {
    if (scanner_.TryFlushOutput()) return true;
    if (!text_over_) result_.write_failed = true;
    return false;
  }

  void CloseInputs() {
    scanner_.yyin.reset();
    for (int i = 0; i < scanner_.cfp; ++i) scanner_.rgfp[static_cast<size_t>(i)].reset();
    scanner_.cfp = 0;
  }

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
  ReadCount count_;
  std::uint64_t text_room_;     // bytes of text still allowed
  bool text_over_ = false;      // the text limit refused a block
  std::string text_over_at_;    // the input named to the run then
  std::string last_input_;      // the input named to the run last
  NameList rgsbSMPaths_;
  NameList rgsbEnvIgnore_;
  Scanner scanner_;
  Result result_;
  bool scanned_ = false;
  bool finished_ = false;
};

Filter::Filter(const Options& options, Hooks hooks)
    : run_(std::make_unique<Run>(options, std::move(hooks))) {}

Filter::~Filter() = default;

// After Finish the next use starts a new run.
Filter::Run& Filter::Current() {
  if (run_->finished()) Reset();
  return *run_;
}

Status Filter::status() const { return run_->status(); }

bool Filter::FilterFile(std::string_view name) { return Current().FilterFile(name); }

void Filter::FilterBuffer(std::string_view bytes, std::string name) {
  Run& run = Current();
  run.FilterStream(MemoryInput::View(bytes, std::move(name), &run));
}

void Filter::FilterSource(Source& source, std::string name) {
  Run& run = Current();
  run.FilterStream(std::make_unique<SourceInput>(source, std::move(name), &run));
}

void Filter::FilterStandardInput() {
  Run& run = Current();
  run.FilterStream(FileInput::StandardInput(&run));
}

Result Filter::Finish() { return Current().Finish(); }

void Filter::Reset() {
  Options options = run_->options();
  Hooks hooks = run_->hooks();
  run_.reset();
  run_ = std::make_unique<Run>(options, std::move(hooks));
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
