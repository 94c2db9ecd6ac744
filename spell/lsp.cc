// The language server of texsift-spell. One thread reads the client's
// messages and answers them; a worker thread checks documents, a short
// while after their last change, and publishes what it finds unless the
// documents changed meanwhile. A document is checked in its main file's
// context: the file a `% !TeX root = ...` line near its start names, else
// the workspace's file that \input's or \include's it (at the top of the
// chain), else itself. The filter reads the open documents' unsaved text in
// place of the files on disk.
#include "spell/lsp.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "driver/platform.h"
#include "spell/dictionary.h"
#include "spell/files.h"
#include "spell/json.h"
#include "spell/recommended.h"
#include "spell/words.h"
#include "texsift/filter.h"

namespace texsift::spell {
namespace {

namespace fs = std::filesystem;
using json::Array;
using json::Object;
using json::Value;
using Clock = std::chrono::steady_clock;

// Marks the diagnostics this server publishes; CodeActions answers only those that come back with
// the same source.
constexpr std::string_view kSource = "texsift-spell";
// Both files are looked for directly in the workspace's root, through ProjectPath.
constexpr std::string_view kWordListName = ".texsift-words";
constexpr std::string_view kProjectFileName = ".texsift.json";
// The two command names are announced in Initialize, put into the code actions and matched in
// ExecuteCommand when the client sends them back, so the three places must use the same text.
constexpr std::string_view kAddWordCommand = "texsift.addWord";
constexpr std::string_view kIgnoreWordCommand = "texsift.ignoreWord";
// How long after a document's last change it is checked.
constexpr auto kDebounce = std::chrono::milliseconds(150);
// The lines at a document's start where a `% !TeX root` line counts.
constexpr int kRootLines = 20;
// The workspace's .tex files looked at for the file that includes another.
constexpr std::size_t kMaxScannedFiles = 5000;
constexpr std::size_t kMaxSuggestions = 8;

// Standard output carries the protocol, and any other text there would break the client's reading
// of it.
void Log(std::string_view text) { platform::WriteErrorLine({"texsift-spell: ", text, "\n"}); }

// ---------------------------------------------------------------------------
// Framing: messages on standard input and output.

class Reader {
 public:
  // The next message's body; none at the end of the input or on a header
  // that cannot be read.
  std::optional<std::string> Next() {
    // Empty until a Content-Length has been read, which is how the empty line that ends a header
    // is told from one between messages.
    std::optional<std::size_t> length;
    while (true) {
      std::optional<std::string> line = Line();
      if (!line) return std::nullopt;
      if (line->empty()) {
        if (length) break;
        continue;  // blank lines between messages
      }
      const std::size_t colon = line->find(':');
      // A line without a colon is passed over, and so is a header of another name; only the length
      // matters here.
      if (colon == std::string::npos) continue;
      std::string name = line->substr(0, colon);
      // Header names match whatever their case.
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (name == "content-length") {
        const std::string value = line->substr(colon + 1);
        char* end = nullptr;
        const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
        // A length without digits leaves no way to find where the next message starts, so reading
        // ends here for good.
        if (end == value.c_str()) return std::nullopt;
        length = static_cast<std::size_t>(n);
      }
    }
    std::string body;
    while (body.size() < *length) {
      // The buffer may hold only part of the body, or the start of the next message as well. Only
      // what is missing is taken, and the rest stays for the next call. Input that ends inside a
      // body gives no message.
      if (start_ == buffer_.size() && !Fill()) return std::nullopt;
      const std::size_t take = std::min(*length - body.size(), buffer_.size() - start_);
      body.append(buffer_, start_, take);
      start_ += take;
    }
    return body;
  }

 private:
  // Waits for more input and appends it. What was already taken is dropped first and start_ goes
  // back to 0, so an index into buffer_ found before a call no longer holds after it. False at the
  // end of the input or on a failed read.
  bool Fill() {
    buffer_.erase(0, start_);
    start_ = 0;
    char block[65536];
    while (true) {
      const ssize_t got = ::read(0, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffer_.append(block, static_cast<std::size_t>(got));
      return true;
    }
  }

  // Takes one line without its line break, whether it ends in "\r\n" or "\n". When no break has
  // arrived yet, more input is read and the search starts over, since Fill moves the bytes.
  std::optional<std::string> Line() {
    while (true) {
      const std::size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos) {
        std::string line = buffer_.substr(start_, end - start_);
        start_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (buffer_.size() - start_ > 65536) return std::nullopt;  // no header is that long
      if (!Fill()) return std::nullopt;
    }
  }

  // Input read but not yet handed out, from start_ on.
  std::string buffer_;
  std::size_t start_ = 0;
};

// Used by both threads: replies come from the reading thread, diagnostics from the worker.
class Writer {
 public:
  void Send(const Value& message) {
    const std::string body = message.Dump();
    // The length counts bytes, not characters, and is that of the body alone.
    const std::string whole = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // Held until the whole message is out, so that two threads cannot mix their bytes; one write
    // may take only a part of it. The text is built before the lock is taken.
    const std::lock_guard<std::mutex> hold(mutex_);
    std::string_view rest = whole;
    while (!rest.empty()) {
      const ssize_t put = ::write(1, rest.data(), rest.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;  // the client has gone; its exit ends the server
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
  }

 private:
  // Taken last: Send may be called with the server's mutex_ held, and takes no other lock while it
  // holds this one.
  std::mutex mutex_;
};

// ---------------------------------------------------------------------------
// Positions: byte offsets of a text and the client's lines and characters.

enum class Encoding { kUtf8, kUtf16, kUtf32 };

// The names the protocol uses. UTF-16 is what it assumes when nothing was agreed, and so it is
// what falls out of the switch.
std::string_view EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8: return "utf-8";
    case Encoding::kUtf32: return "utf-32";
    case Encoding::kUtf16: break;
  }
  return "utf-16";
}

// The bytes of the UTF-8 sequence a lead byte starts (1 for a byte that
// starts none), and the units it counts for in `encoding`.
std::size_t SequenceLength(unsigned char lead) {
  // 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. A continuation byte gives 1, as does 0xF8 or
  // above, so a walk over malformed text still moves forward.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}
std::uint64_t Units(std::size_t length, Encoding encoding) {
  if (encoding == Encoding::kUtf8) return length;
  // A character of four bytes is a surrogate pair in UTF-16, hence two units; the shorter ones
  // take one.
  if (encoding == Encoding::kUtf16) return length == 4 ? 2 : 1;
  return 1;
}

// Maps between byte offsets and the client's positions. It keeps a view of the text and the starts
// of its lines, so the text must outlive it, and after a change of the text a new one is needed.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] == '\n') starts_.push_back(at + 1);
    }
  }

  Value Position(std::size_t offset, Encoding encoding) const {
    offset = std::min(offset, text_.size());
    const std::size_t line =
        static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                 starts_.begin()) -
        1;
    std::uint64_t character = 0;
    for (std::size_t at = starts_[line]; at < offset;) {
      // Cut at the offset, so that one inside a sequence ends the walk there instead of beyond it.
      const std::size_t length =
          std::min(SequenceLength(static_cast<unsigned char>(text_[at])), offset - at);
      character += Units(length, encoding);
      at += length;
    }
    return Object{{"line", static_cast<std::uint64_t>(line)}, {"character", character}};
  }

  // The offset of a client's position, held within its line (a line past
  // the end is the end of the text).
  std::size_t Offset(std::int64_t line, std::int64_t character, Encoding encoding) const {
    if (line < 0) return 0;
    if (static_cast<std::uint64_t>(line) >= starts_.size()) return text_.size();
    std::size_t at = starts_[static_cast<std::size_t>(line)];
    // The line's end leaves out its line break, a '\r' too, so a character count beyond the line
    // stops before the break.
    std::size_t end = static_cast<std::size_t>(line) + 1 < starts_.size()
                          ? starts_[static_cast<std::size_t>(line) + 1] - 1
                          : text_.size();
    if (end > at && text_[end - 1] == '\r') --end;
    std::int64_t left = character;
    // Counts units down and moves by whole characters. In UTF-16, character 3 of "a😀b" takes 1
    // unit for the a and 2 for the emoji and gives byte 5. Character 2, inside the pair, gives 5
    // as well: a sequence is not split.
    while (at < end && left > 0) {
      const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(text_[at])), end - at);
      left -= static_cast<std::int64_t>(Units(length, encoding));
      at += length;
    }
    return at;
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// ---------------------------------------------------------------------------
// URIs and paths.

std::optional<std::string> PathOfUri(std::string_view uri) {
  if (!uri.starts_with("file://")) return std::nullopt;
  uri.remove_prefix(7);
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  uri.remove_prefix(slash);  // the host, if any ("localhost")
  std::string path;
  for (std::size_t at = 0; at < uri.size(); ++at) {
    if (uri[at] == '%' && at + 2 < uri.size()) {
      const std::string hex(uri.substr(at + 1, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      // Both characters have to be read as hex; otherwise the percent sign stands for itself.
      if (end == hex.c_str() + 2) {
        path += static_cast<char>(value);
        at += 2;
        continue;
      }
    }
    path += uri[at];
  }
  // The same form as Normal gives, since paths are compared as text when a document is looked up.
  return fs::path(path).lexically_normal().string();
}

// The form of the paths used as keys for documents, inputs and main files. It resolves `.` and
// `..` by text alone and follows no link, so two names of one file through a link stay two.
std::string Normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // None only when the file does not open; an empty file gives an empty string. AddWord and
  // ApplySettings take none as the file not being there.
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// ---------------------------------------------------------------------------
// Words: where the command line cuts runs of letters, and where a word ends
// in its source.

// Whether the filter dropped a command between two letters of the text, as
// texsift-spell's command line judges it.
bool DroppedCommandBetween(OriginWalker& walker, const Sources& sources, std::uint64_t before,
                           std::uint64_t after) {
  const std::optional<ByteOrigin> from = walker.At(before);
  const std::optional<ByteOrigin> to = walker.At(after);
  // The distance in the text is passed on to be compared with that in the source. Letters one
  // apart in both were copied side by side, and nothing was dropped; letters one apart in the text
  // and twenty in the source have a gap to look into.
  return spell::DroppedCommandBetween(from, to, after - before, sources);
}

// The letters that make up a control word's name, whatever the locale.
bool AsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The end of a command the filter wrote a letter for, at `at` in `source`:
// `\ss`, `\"o`, `\'{e}`, `\c c`, `\'\i`.
std::size_t CommandEnd(std::string_view source, std::size_t at) {
  // At anything but a backslash the end is that of one byte, held within the source.
  if (at >= source.size() || source[at] != '\\') return std::min(at + 1, source.size());
  std::size_t end = at + 1;
  if (end < source.size() && AsciiLetter(source[end])) {
    while (end < source.size() && AsciiLetter(source[end])) ++end;
    if (end - at > 2) return end;  // a letter command: \ss, \ae
    while (end < source.size() && source[end] == ' ') ++end;
  } else if (end < source.size()) {
    ++end;  // the accent's character
  }
  // An accent's argument in braces: for `\'{e}` the brace is at 2 and its close at 4, so the end
  // is 5. A close more than 6 bytes away is not taken for the end of an argument.
  if (end < source.size() && source[end] == '{') {
    const std::size_t close = source.find('}', end);
    if (close != std::string_view::npos && close - end <= 6) return close + 1;
  }
  // An accent over another command, as in `\'\i`. The inner call starts at least one byte further
  // on, so the recursion ends.
  if (end < source.size() && source[end] == '\\') return CommandEnd(source, end);
  if (end < source.size() && AsciiLetter(source[end])) return end + 1;
  return end;
}

// The file a `% !TeX root = file` line names (the case of "TeX" and "root"
// does not matter); none for any other line.
std::optional<std::string> RootLine(std::string_view line) {
  // Both helpers shorten `line` itself, so the calls below read it from left to right, and what is
  // left at the end is the name.
  const auto blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  // Takes `lower` off the front if it is there, whatever its case in the line; it must be given in
  // lower case, as only the line's characters are converted. On a mismatch nothing is taken.
  const auto word = [&line](std::string_view lower) {
    if (line.size() < lower.size()) return false;
    for (std::size_t k = 0; k < lower.size(); ++k) {
      if (std::tolower(static_cast<unsigned char>(line[k])) != lower[k]) return false;
    }
    line.remove_prefix(lower.size());
    return true;
  };
  blanks();
  if (!word("%")) return std::nullopt;
  blanks();
  if (!word("!")) return std::nullopt;
  blanks();
  if (!word("tex")) return std::nullopt;
  // The length shows whether a blank stood between the two words: `% !TeXroot = a` is refused,
  // while `%!tex root=a` gives `a`.
  const std::size_t before = line.size();
  blanks();
  if (line.size() == before || !word("root")) return std::nullopt;
  blanks();
  if (!word("=")) return std::nullopt;
  blanks();
  // Also takes off the '\r' that getline leaves on a line ending in "\r\n". Blanks inside the name
  // stay.
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.empty()) return std::nullopt;
  return std::string(line);
}

// The names that `\input{...}`, `\include{...}` and `\subfile{...}` give in
// `text`, outside comments (no '%' before them on their line).
std::vector<std::string> IncludedNames(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos;
       at = text.find('\\', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && AsciiLetter(text[end])) ++end;
    const std::string_view command = text.substr(at + 1, end - at - 1);
    // The run of letters is compared whole, so `\includegraphics` is not taken for `\include`.
    if (command != "input" && command != "include" && command != "subfile") continue;
    const std::size_t line_start = at == 0 ? 0 : text.rfind('\n', at - 1);
    const std::size_t from = line_start == std::string_view::npos ? 0 : line_start + 1;
    if (text.substr(from, at - from).find('%') != std::string_view::npos) continue;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    // Only the form with braces counts; `\input name` without them gives no name.
    if (end >= text.size() || text[end] != '{') continue;
    // The braces must close on the line they open on, which keeps an unfinished one from taking in
    // the text after it.
    const std::size_t close = text.find_first_of("}\n", end + 1);
    if (close == std::string_view::npos || text[close] != '}') continue;
    std::string_view name = text.substr(end + 1, close - end - 1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

// ---------------------------------------------------------------------------
// Settings.

struct Settings {
  // Empty means not set, which leaves the value of the layer below; a setting given as "" is set
  // and takes its place.
  std::optional<std::string> dictionary;
  std::optional<std::string> commands;      // added to the recommended ones
  std::optional<std::string> environments;  // added to the recommended ones
};

// A list setting: a string in the command line's syntax, or an array of
// entries.
std::optional<std::string> ListSetting(const Value* value) {
  if (value == nullptr) return std::nullopt;
  if (const std::string* text = value->string()) return *text;
  if (const Array* items = value->array()) {
    std::string joined;
    for (const Value& item : *items) {
      // Entries that are not strings are passed over, and the rest are joined into the command
      // line's form: ["a", 1, "b"] gives `a,b`. An empty array gives "", which still counts as
      // set.
      if (const std::string* text = item.string()) {
        if (!joined.empty()) joined += ',';
        joined += *text;
      }
    }
    return joined;
  }
  return std::nullopt;
}

// The settings in `value`: {"texsift": {"dictionary": ...}}, or the keys
// without the section, or dotted keys ("texsift.dictionary"). `texsift.macros`
// is accepted and has no effect yet.
void ReadSettings(const Value& value, Settings& settings) {
  const Value* section = value.Get("texsift");
  // A missing section, or one that is no object, makes the whole value the section, so keys given
  // without it are found.
  if (section == nullptr || !section->is_object()) section = &value;
  const auto get = [&](std::string_view key) -> const Value* {
    if (const Value* found = section->Get(key)) return found;
    // Dotted keys are looked up in the outer value, and only when the section lacks the key.
    return value.Get("texsift." + std::string(key));
  };
  // A key that is missing or of the wrong kind leaves what `settings` already holds. This is what
  // lets ApplySettings read one layer over another.
  if (const Value* dictionary = get("dictionary"); dictionary && dictionary->string()) {
    settings.dictionary = *dictionary->string();
  }
  if (std::optional<std::string> commands = ListSetting(get("commands"))) {
    settings.commands = std::move(commands);
  }
  if (std::optional<std::string> environments = ListSetting(get("environments"))) {
    settings.environments = std::move(environments);
  }
}

std::string Joined(std::string first, const std::optional<std::string>& more) {
  // Puts a comma only between two parts that hold something: "a" and "b" give `a,b`, while "" and
  // "b" give `b`.
  if (more && !more->empty()) {
    if (!first.empty()) first += ',';
    first += *more;
  }
  return first;
}

// ---------------------------------------------------------------------------
// The server.

struct Document {
  // The client's own spelling, which is the key in documents_ and is sent back as it came; `path`
  // is the normalized form that the filter's inputs are matched by.
  std::string uri;
  std::string path;
  std::string text;
  std::int64_t version = 0;
  // Publish compares this count with the one in its snapshot to tell whether a document changed
  // during its check.
  std::uint64_t revision = 0;  // counts every change, whatever the client's versions
  // Words ignored through the command, for this document alone. They go when it is closed.
  std::set<std::string> ignored;
};

// An unknown word at its place in an input.
struct Found {
  // Byte offsets in the input, with `end` just past the last byte.
  std::size_t start;
  std::size_t end;
  std::string word;
  // Or what the filter cannot read as meant (a formula over a blank line, a
  // construct still open at the end), where it opened: no word then.
  std::string notice;
};

// Runs on two threads. Serve reads and answers on the caller's; Work checks documents on its own.
// They meet in documents_ and pending_ under mutex_: the first changes a document and schedules
// it, the second copies what it needs and lets go of the lock while it filters. The dictionary has
// a lock of its own, which is not held together with mutex_, so the order of the two cannot
// deadlock.
class Server {
 public:
  explicit Server(std::string program) : program_(std::move(program)) {}

  int Serve() {
    // It may start before initialize has come, since it sleeps as long as no check is pending.
    worker_ = std::thread([this] { Work(); });
    Reader reader;
    // The status when the input ends without an exit message.
    int status = 1;
    while (std::optional<std::string> body = reader.Next()) {
      std::optional<Value> message = json::Parse(*body);
      if (!message || !message->is_object()) {
        writer_.Send(Object{{"jsonrpc", "2.0"},
                            {"id", nullptr},
                            {"error", Object{{"code", -32700}, {"message", "parse error"}}}});
        continue;
      }
      // Taken here and not in Dispatch, which drops notifications once the server has shut down;
      // exit is the one that must still count then. It ends with 0 only after a shutdown request.
      if (message->StringAt({"method"}) == "exit") {
        status = shut_down_ ? 0 : 1;
        break;
      }
      Dispatch(*message);
    }
    {
      // Set under the lock: otherwise the change and its wake-up could fall between the worker's
      // test and its wait, and the join would not return.
      const std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // A check under way is finished first. The thread must be joined before the server is
    // destroyed, since destroying a thread that still runs ends the process.
    worker_.join();
    return status;
  }

 private:
  // --- messages -----------------------------------------------------------

  void Reply(const Value& id, Value result) {
    writer_.Send(Object{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  }
  void Fail(const Value& id, int code, std::string message) {
    writer_.Send(Object{{"jsonrpc", "2.0"},
                        {"id", id},
                        {"error", Object{{"code", code}, {"message", std::move(message)}}}});
  }
  void Notify(std::string method, Value params) {
    writer_.Send(Object{{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}});
  }
  void ShowMessage(int type, const std::string& text) {
    // The protocol counts 1 as an error, 2 as a warning and 3 as information.
    Notify("window/showMessage", Object{{"type", type}, {"message", text}});
  }

  void Dispatch(const Value& message) {
    const std::string method = message.StringAt({"method"});
    const Value* id = message.Get("id");
    // Stands in for params a message leaves out, so the handlers find nothing and use their
    // defaults. Static, because `params` is a reference to it.
    static const Value kNoParams = Object{};
    const Value* given = message.Get("params");
    const Value& params = given != nullptr ? *given : kNoParams;
    if (id == nullptr && method.empty()) return;  // a response to a request of ours
    if (id != nullptr && method.empty()) return;
    // Until initialize has come, a request gets an error; a notification has no id to answer and
    // is dropped.
    if (!initialized_ && method != "initialize") {
      if (id != nullptr) Fail(*id, -32002, "the server is not initialized");
      return;
    }
    if (shut_down_) {
      if (id != nullptr) Fail(*id, -32600, "the server has shut down");
      return;
    }
    // An id makes the message a request, and each branch below must answer it once. The
    // notifications further down get no answer.
    if (id != nullptr) {
      if (method == "initialize") {
        Initialize(*id, params);
      } else if (method == "shutdown") {
        // Only marks the state; the loop in Serve goes on until exit or the end of the input.
        shut_down_ = true;
        Reply(*id, nullptr);
      } else if (method == "textDocument/codeAction") {
        Reply(*id, CodeActions(params));
      } else if (method == "workspace/executeCommand") {
        ExecuteCommand(*id, params);
      } else {
        Fail(*id, -32601, "no such method: " + method);
      }
      return;
    }
    if (method == "textDocument/didOpen") {
      DidOpen(params);
    } else if (method == "textDocument/didChange") {
      DidChange(params);
    } else if (method == "textDocument/didClose") {
      DidClose(params);
    } else if (method == "textDocument/didSave") {
      DidSave(params);
    } else if (method == "workspace/didChangeConfiguration") {
      if (const Value* settings = params.Get("settings"); settings && settings->is_object()) {
        // Started afresh, so that a setting the client has taken away falls back to the
        // environment's. Without a settings object the old ones stay.
        client_settings_ = Settings{};
        ReadSettings(*settings, client_settings_);
      }
      ApplySettings();
    } else if (method == "workspace/didChangeWatchedFiles") {
      // Reads the project file and the word list again, as either may be among the files that
      // changed, and checks the open documents anew.
      ApplySettings();
    }
    // initialized, $/ notifications and the rest: nothing to do.
  }

  void Initialize(const Value& id, const Value& params) {
    if (initialized_) {
      Fail(id, -32600, "initialize was sent twice");
      return;
    }
    initialized_ = true;
    if (const Value* encodings = params.At({"capabilities", "general", "positionEncodings"})) {
      bool utf8 = false, utf32 = false;
      if (const Array* items = encodings->array()) {
        for (const Value& item : *items) {
          if (item.string() && *item.string() == "utf-8") utf8 = true;
          if (item.string() && *item.string() == "utf-32") utf32 = true;
        }
      }
      // UTF-8 comes first because its units are the bytes that offsets count in. A client that
      // offers neither of the two gets UTF-16, whatever else it lists.
      encoding_ = utf8 ? Encoding::kUtf8 : utf32 ? Encoding::kUtf32 : Encoding::kUtf16;
    }
    std::string root;
    if (const Value* folders = params.Get("workspaceFolders"); folders && folders->array() &&
                                                               !folders->array()->empty()) {
      // Only the first folder is used. A URI that gives no path leaves the root empty, and the
      // older fields are tried in turn, then the current directory.
      root = PathOfUri(folders->array()->front().StringAt({"uri"})).value_or("");
    }
    if (root.empty()) root = PathOfUri(params.StringAt({"rootUri"})).value_or("");
    // This field is a plain path, not a URI, so it is not decoded.
    if (root.empty()) root = params.StringAt({"rootPath"});
    if (root.empty()) {
      std::error_code ignored;
      root = fs::current_path(ignored).string();
    }
    root_ = Normal(root);
    if (const Value* options = params.Get("initializationOptions"); options && options->is_object()) {
      ReadSettings(*options, client_settings_);
    }
    // Has to follow the lines above, as it looks for the project file and the word list under
    // root_ and reads client_settings_. No document is open yet, so there is none to check.
    ApplySettings(/*recheck=*/false);

    // A change of 2 asks for edits by range, which DidChange applies to the text it holds.
    Object sync{{"openClose", true}, {"change", 2}, {"save", Object{{"includeText", false}}}};
    Object capabilities{
        {"positionEncoding", EncodingName(encoding_)},
        {"textDocumentSync", std::move(sync)},
        {"codeActionProvider", Object{{"codeActionKinds", Array{"quickfix"}}}},
        {"executeCommandProvider",
         Object{{"commands", Array{kAddWordCommand, kIgnoreWordCommand}}}},
    };
    Reply(id, Object{{"capabilities", std::move(capabilities)},
                     {"serverInfo", Object{{"name", kSource}, {"version", TEXSIFT_SPELL_VERSION}}}});
  }

  // --- documents ----------------------------------------------------------

  void Schedule(const std::string& uri, Clock::duration delay) {
    // Called with mutex_ held.
    const Clock::time_point due = Clock::now() + delay;
    // There is one due time per document, and a later call moves it. Changes at 0, 100 and 200 ms
    // lead to one check, at 350 ms; a call with no delay brings it forward to now.
    auto [at, added] = pending_.emplace(uri, due);
    if (!added) at->second = due;
    // The worker may be asleep until a later time and has to look at the list again.
    wake_.notify_all();
  }

  void DidOpen(const Value& params) {
    const Value* item = params.Get("textDocument");
    if (item == nullptr) return;
    Document document;
    document.uri = item->StringAt({"uri"});
    const std::optional<std::string> path = PathOfUri(document.uri);
    // A document without a path of its own is not kept, and later messages about it find nothing
    // and do nothing.
    if (!path) return;
    document.path = *path;
    document.text = item->StringAt({"text"});
    document.version = item->IntegerAt({"version"}, 0);
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto old = documents_.find(document.uri);
    // The count goes on when an open document is opened again, so a check begun on the old text is
    // not taken for one of the new.
    if (old != documents_.end()) document.revision = old->second.revision + 1;
    documents_[document.uri] = std::move(document);
    // The new text may include other files, or be included, in ways the last scan did not see.
    roots_.clear();
    // The URI is taken from the message again, since `document` has been moved away.
    Schedule(item->StringAt({"uri"}), Clock::duration::zero());
  }

  void DidChange(const Value& params) {
    const std::string uri = params.StringAt({"textDocument", "uri"});
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto found = documents_.find(uri);
    if (found == documents_.end()) return;
    Document& document = found->second;
    if (const Value* changes = params.Get("contentChanges"); changes && changes->array()) {
      // Edits apply in order, each to the text the one before it left, so the line starts are
      // worked out again for each.
      for (const Value& change : *changes->array()) {
        const std::string text = change.StringAt({"text"});
        const Value* range = change.Get("range");
        // A change without a range carries the document's whole new text.
        if (range == nullptr || !range->is_object()) {
          document.text = text;
          continue;
        }
        const Lines lines(document.text);
        const std::size_t start =
            lines.Offset(range->IntegerAt({"start", "line"}, 0),
                         range->IntegerAt({"start", "character"}, 0), encoding_);
        // Held at or after the start, as a reversed range would make `end - start` wrap around to
        // a huge length.
        const std::size_t end = std::max(
            start, lines.Offset(range->IntegerAt({"end", "line"}, 0),
                                range->IntegerAt({"end", "character"}, 0), encoding_));
        document.text.replace(start, end - start, text);
      }
    }
    document.version = params.IntegerAt({"textDocument", "version"}, document.version);
    ++document.revision;
    // Each edit puts the check off again, so it runs once typing pauses.
    Schedule(uri, kDebounce);
  }

  void DidClose(const Value& params) {
    const std::string uri = params.StringAt({"textDocument", "uri"});
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      if (documents_.erase(uri) == 0) return;
      // Drops the check that was due. One already running finds the document gone in Publish and
      // passes over it.
      pending_.erase(uri);
      roots_.clear();
    }
    // An empty list removes what the client still shows. Publish sends with mutex_ held, so its
    // list for this document has gone out before the erase above, and this one comes last.
    Notify("textDocument/publishDiagnostics", Object{{"uri", uri}, {"diagnostics", Array{}}});
  }

  void DidSave(const Value& params) {
    const std::string uri = params.StringAt({"textDocument", "uri"});
    const std::lock_guard<std::mutex> hold(mutex_);
    // The saved file may include other files than it did.
    roots_.clear();
    // A saved file may be read by the others' checks, open or not.
    for (const auto& [other, document] : documents_) Schedule(other, Clock::duration::zero());
  }

  // --- settings, the dictionary and the word list ---------------------------

  std::string ProjectPath(std::string_view name) const { return (fs::path(root_) / name).string(); }

  // The settings as they hold now: the environment's, then the client's,
  // then the project file's. The dictionary is opened anew when its name
  // changed; every open document is checked again.
  void ApplySettings(bool recheck = true) {
    Settings settings;
    settings.dictionary = platform::Environment("DICTIONARY");
    // A variable that is set but empty counts as not set.
    if (settings.dictionary && settings.dictionary->empty()) settings.dictionary.reset();
    const Settings& client = client_settings_;
    if (client.dictionary) settings.dictionary = client.dictionary;
    if (client.commands) settings.commands = client.commands;
    if (client.environments) settings.environments = client.environments;
    // The project file comes last, so its settings win over the client's. It may be missing; one
    // that does not hold an object is reported, and the other layers still apply.
    if (const std::optional<std::string> project = ReadFile(ProjectPath(kProjectFileName))) {
      const std::optional<Value> value = json::Parse(*project);
      if (value && value->is_object()) {
        ReadSettings(*value, settings);
      } else {
        ShowMessage(1, std::string(kProjectFileName) + " is not a JSON object; it is passed over");
      }
    }

    Options options;
    options.program_name = program_;
    options.positions = true;
    options.unicode = true;
    options.body_only = true;
    // The document's own macros are learned, unless TEXSIFT_MACROS=0.
    options.macros = platform::Environment("TEXSIFT_MACROS").value_or("") != "0";
    // With learned macros the definitions are learned, not declared.
    const std::string recommended = options.macros ? WithoutDefinitionCommands(kRecommendedCommands)
                                                   : std::string(kRecommendedCommands);
    // TEXSIFT_COMMANDS takes the place of the recommended list, while the setting is added to
    // whichever of the two holds.
    options.commands =
        Joined(platform::Environment("TEXSIFT_COMMANDS").value_or(recommended), settings.commands);
    options.extra_ignore = Joined(platform::Environment("TEXSIFT_ENVIRONMENTS")
                                      .value_or(std::string(kRecommendedEnvironments)),
                                  settings.environments);
    {
      // Tries the options out once, here where the user can be told. Check gives up without a word
      // on a filter that does not start, so a bad setting would leave all documents unchecked.
      Filter trial(options);
      if (trial.status() != Status::kNormal) {
        ShowMessage(1, "texsift.commands: " + trial.Finish().error + "; the setting is passed over");
        options.commands = platform::Environment("TEXSIFT_COMMANDS").value_or(recommended);
      }
    }

    std::string name = settings.dictionary.value_or("en_US");
    // A name with a '/' is a path, taken from the workspace's root and not from the directory the
    // server was started in: `dict/fr` in /w is /w/dict/fr.
    if (name.find('/') != std::string::npos && fs::path(name).is_relative()) {
      name = (fs::path(root_) / name).string();
    }
    std::shared_ptr<Dictionary> dictionary;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      // Under an unchanged name the dictionary in use is kept, with the words added to it. The
      // lock covers this look alone, so opening a dictionary does not hold up the worker.
      if (name == dictionary_name_) dictionary = dictionary_;
    }
    if (dictionary == nullptr) {
      dictionary = Dictionary::Open(name, platform::Environment("DICPATH").value_or(""));
      // After a failure the dictionary in use stays, if there is one; the message is all that
      // changes.
      if (dictionary == nullptr) ShowMessage(1, "can't open dictionary " + name);
    }
    // The word list is read again (a word taken out of it stays known).
    if (dictionary != nullptr) LoadWordList(*dictionary);
    const std::lock_guard<std::mutex> hold(mutex_);
    if (dictionary != nullptr && dictionary != dictionary_) {
      // A check still running keeps the old dictionary alive through its snapshot's pointer.
      dictionary_ = std::move(dictionary);
      dictionary_name_ = name;
      // They came from the dictionary just replaced.
      suggestions_.clear();
    }
    options_ = std::move(options);
    if (recheck) {
      for (const auto& [uri, document] : documents_) Schedule(uri, Clock::duration::zero());
    }
  }

  // Takes dictionary_mutex_ itself, so the caller must not hold it. The file is read before that,
  // to keep the worker waiting no longer than the adding takes.
  void LoadWordList(Dictionary& dictionary) {
    const std::optional<std::string> list = ReadWordList(ProjectPath(kWordListName));
    if (!list) return;
    std::istringstream words(*list);
    const std::lock_guard<std::mutex> hold(dictionary_mutex_);
    for (std::string word; std::getline(words, word);) {
      // The list holds one word to a line, with either kind of line break; empty lines are passed
      // over.
      if (!word.empty() && word.back() == '\r') word.pop_back();
      if (!word.empty()) dictionary.Add(word);
    }
  }

  // --- code actions and commands --------------------------------------------

  std::vector<std::string> Suggestions(const std::string& word) {
    std::shared_ptr<Dictionary> dictionary;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      const auto found = suggestions_.find(word);
      // An empty list is kept as well, so a word without suggestions is not looked up twice.
      if (found != suggestions_.end()) return found->second;
      dictionary = dictionary_;
    }
    if (dictionary == nullptr) return {};
    std::vector<std::string> list;
    {
      const std::lock_guard<std::mutex> hold(dictionary_mutex_);
      // The dictionary is asked under its own lock and without mutex_, so documents can still
      // change while it searches. `dictionary` is a copy of the pointer and keeps it open.
      list = dictionary->Suggest(word);
    }
    if (list.size() > kMaxSuggestions) list.resize(kMaxSuggestions);
    const std::lock_guard<std::mutex> hold(mutex_);
    // Kept only for the dictionary it came from, as entries for another would outlive the clearing
    // of the list.
    if (dictionary == dictionary_) suggestions_[word] = list;
    return list;
  }

  // Works from the diagnostics the client sends along, not from the document: for each word, its
  // replacements with the best first, then adding it to the word list, then ignoring it.
  Value CodeActions(const Value& params) {
    const std::string uri = params.StringAt({"textDocument", "uri"});
    Array actions;
    const Value* diagnostics = params.At({"context", "diagnostics"});
    if (diagnostics == nullptr || diagnostics->array() == nullptr) return actions;
    for (const Value& diagnostic : *diagnostics->array()) {
      // The client may send diagnostics of other tools for the same place.
      if (diagnostic.StringAt({"source"}) != kSource) continue;
      std::string word = diagnostic.StringAt({"data", "word"});
      // For a client that does not send `data` back: "Unknown word: teh" gives `teh`, what follows
      // the last ": ".
      if (word.empty()) {
        const std::string message = diagnostic.StringAt({"message"});
        const std::size_t colon = message.rfind(": ");
        if (colon != std::string::npos) word = message.substr(colon + 2);
      }
      if (word.empty()) continue;
      const Value* range = diagnostic.Get("range");
      bool first = true;
      for (const std::string& suggestion : Suggestions(word)) {
        Object edit{{"range", range != nullptr ? *range : Value(Object{})}, {"newText", suggestion}};
        Object changes;
        changes.Set(uri, Array{std::move(edit)});
        Object action{{"title", "Replace with \"" + suggestion + "\""},
                      {"kind", "quickfix"},
                      {"diagnostics", Array{diagnostic}},
                      {"edit", Object{{"changes", std::move(changes)}}}};
        // Lets the client apply the first suggestion as its default fix.
        if (first) action.Set("isPreferred", true);
        first = false;
        actions.push_back(std::move(action));
      }
      const std::string add_title = "Add \"" + word + "\" to the word list";
      actions.push_back(Object{
          {"title", add_title},
          {"kind", "quickfix"},
          {"diagnostics", Array{diagnostic}},
          {"command", Object{{"title", add_title},
                             {"command", kAddWordCommand},
                             {"arguments", Array{word}}}}});
      const std::string ignore_title = "Ignore \"" + word + "\" in this document";
      // The arguments are the URI and then the word, the order in which ExecuteCommand reads them;
      // the command above has the word alone.
      actions.push_back(Object{
          {"title", ignore_title},
          {"kind", "quickfix"},
          {"diagnostics", Array{diagnostic}},
          {"command", Object{{"title", ignore_title},
                             {"command", kIgnoreWordCommand},
                             {"arguments", Array{uri, word}}}}});
    }
    return actions;
  }

  void ExecuteCommand(const Value& id, const Value& params) {
    const std::string command = params.StringAt({"command"});
    const Value* given = params.Get("arguments");
    const Array* arguments = given != nullptr ? given->array() : nullptr;
    const auto argument = [&](std::size_t k) -> std::string {
      // A missing argument and one that is no string both read as "", so the tests below need only
      // ask whether it is empty.
      if (arguments == nullptr || k >= arguments->size()) return "";
      const std::string* text = (*arguments)[k].string();
      return text != nullptr ? *text : "";
    };
    // A word with a line break would become two entries of the list; it is refused with the error
    // at the end.
    if (command == kAddWordCommand && !argument(0).empty() &&
        argument(0).find('\n') == std::string::npos) {
      if (!AddWord(argument(0))) {
        Fail(id, -32603, "can't write the word list " + ProjectPath(kWordListName));
        return;
      }
      Reply(id, nullptr);
      return;
    }
    if (command == kIgnoreWordCommand && !argument(1).empty()) {
      const std::lock_guard<std::mutex> hold(mutex_);
      const auto found = documents_.find(argument(0));
      // A document closed meanwhile has nothing to ignore the word in, and the command still
      // succeeds.
      if (found != documents_.end()) {
        found->second.ignored.insert(argument(1));
        Schedule(found->first, Clock::duration::zero());
      }
      Reply(id, nullptr);
      return;
    }
    Fail(id, -32602, "no such command, or wrong arguments: " + command);
  }

  // Appends `word` to the workspace's word list, which is read back into
  // the dictionary, and checks every open document again.
  bool AddWord(const std::string& word) {
    const std::string path = ProjectPath(kWordListName);
    const std::optional<std::string> old = ReadFile(path);
    {
      // The block closes the file before LoadWordList reads it, so the word is in it by then.
      std::ofstream out(path, std::ios::binary | std::ios::app);
      if (!out) return false;
      // A last line without its line break would run together with the new word: adding `bar`
      // after `foo` would give `foobar`.
      if (old && !old->empty() && old->back() != '\n') out << '\n';
      out << word << '\n';
      if (!out) return false;
    }
    std::shared_ptr<Dictionary> dictionary;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      dictionary = dictionary_;
    }
    // The whole list is read, so words written into the file by hand come in too. Without a
    // dictionary the word just stays in the file until one is opened.
    if (dictionary != nullptr) LoadWordList(*dictionary);
    const std::lock_guard<std::mutex> hold(mutex_);
    suggestions_.clear();
    for (const auto& [uri, document] : documents_) Schedule(uri, Clock::duration::zero());
    return true;
  }

  // --- the worker -----------------------------------------------------------

  // What a check reads: the open documents as they were when it began.
  struct Snapshot {
    // By path, since that is how the filter asks for a file. The texts are copies, which lets the
    // check run without mutex_ while the client goes on editing.
    std::map<std::string, Document> by_path;  // the open documents
    Options options;
    std::shared_ptr<Dictionary> dictionary;
    std::string root;  // the workspace's
  };

  void Work() {
    // Held all through the loop, except while waiting and from the unlock to the lock below.
    std::unique_lock<std::mutex> hold(mutex_);
    while (true) {
      if (stopping_) return;
      if (pending_.empty()) {
        // The loop looks at everything again after a wake-up, so it does not matter what caused
        // it.
        wake_.wait(hold);
        continue;
      }
      auto next = std::min_element(pending_.begin(), pending_.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
      if (next->second > Clock::now()) {
        wake_.wait_until(hold, next->second);
        continue;
      }
      // Copied, as erasing the entry ends the life of its key.
      const std::string uri = next->first;
      pending_.erase(next);
      const auto found = documents_.find(uri);
      // Without a dictionary the check is dropped, not put off: ApplySettings schedules every open
      // document once it has opened one.
      if (found == documents_.end() || dictionary_ == nullptr) continue;
      Snapshot snapshot;
      for (const auto& [other_uri, document] : documents_) snapshot.by_path[document.path] = document;
      snapshot.options = options_;
      snapshot.dictionary = dictionary_;
      snapshot.root = root_;
      const std::string path = found->second.path;
      // A root line is read in the text as it is now; the scan's answer is
      // kept until a document opens, closes or is saved.
      std::optional<std::string> root = NamedMainFile(snapshot, path);
      const bool scanned = !root;
      if (const auto cached = roots_.find(path); !root && cached != roots_.end()) {
        root = cached->second;
      }
      // Scanning the workspace and filtering take long, and the reading thread needs the lock to
      // take in changes.
      hold.unlock();
      std::map<std::string, std::vector<Found>> found_words;
      std::set<std::string> read;
      // The costly scan runs only when neither a root line nor an earlier scan gave an answer.
      if (!root) root = IncludingMainFile(snapshot, path);
      Check(snapshot, *root, found_words, read);
      if (!read.contains(path)) {
        // The main file named does not read it: it is checked alone.
        root = path;
        found_words.clear();
        read.clear();
        Check(snapshot, path, found_words, read);
      }
      hold.lock();
      // Kept only where no root line decided. If the main file did not read the document, this is
      // the document itself, so the next check does not try that file in vain.
      if (scanned) roots_[path] = *root;
      Publish(snapshot, found_words, read);
    }
  }

  // Publishes the words found for each open document the check read, unless
  // one of them changed since (its own check is due then). Called with
  // mutex_ held.
  void Publish(const Snapshot& snapshot, const std::map<std::string, std::vector<Found>>& found_words,
               const std::set<std::string>& read) {
    // Gathered first and sent after, so that one changed document stops the whole result. The
    // inputs were read as one text, and a change in one can alter what is found in another.
    std::vector<const Document*> publish;
    for (const std::string& input : read) {
      const auto was = snapshot.by_path.find(input);
      // An input that is not open is read for its effect on the others, and nothing is published
      // for it.
      if (was == snapshot.by_path.end()) continue;
      const auto now = documents_.find(was->second.uri);
      if (now == documents_.end()) continue;  // closed since
      if (now->second.revision != was->second.revision) return;  // stale
      publish.push_back(&now->second);
    }
    for (const Document* document : publish) {
      // Sent even when it stays empty, which removes the words of an earlier check that are now
      // corrected.
      Array diagnostics;
      const auto words = found_words.find(document->path);
      if (words != found_words.end()) {
        // The revision is the one checked, so the offsets found fit this text.
        const Lines lines(document->text);
        for (const Found& found : words->second) {
          if (!found.notice.empty()) {
            diagnostics.push_back(Object{
                {"range", Object{{"start", lines.Position(found.start, encoding_)},
                                 {"end", lines.Position(found.end, encoding_)}}},
                {"severity", 2},
                {"source", kSource},
                {"message", found.notice}});
            continue;
          }
          // Looked up in the document as it is now, which includes words ignored since the check
          // began.
          if (document->ignored.contains(found.word)) continue;
          diagnostics.push_back(Object{
              {"range", Object{{"start", lines.Position(found.start, encoding_)},
                               {"end", lines.Position(found.end, encoding_)}}},
              {"severity", 3},
              {"source", kSource},
              {"message", "Unknown word: " + found.word},
              {"data", Object{{"word", found.word}}}});
        }
      }
      Notify("textDocument/publishDiagnostics", Object{{"uri", document->uri},
                                                       {"version", document->version},
                                                       {"diagnostics", std::move(diagnostics)}});
    }
  }

  // The text of `file`: the open document's, else the file's on disk.
  static std::optional<std::string> TextOf(const Snapshot& snapshot, const std::string& file) {
    // The open text comes first, so an edit not saved yet already counts.
    const auto open = snapshot.by_path.find(file);
    if (open != snapshot.by_path.end()) return open->second.text;
    return ReadFile(file);
  }

  // The main file that a `% !TeX root` line in the first lines of the file
  // at `path` names, if any.
  static std::optional<std::string> NamedMainFile(const Snapshot& snapshot,
                                                  const std::string& path) {
    if (const std::optional<std::string> text = TextOf(snapshot, path)) {
      std::istringstream lines(*text);
      std::string line;
      for (int k = 0; k < kRootLines && std::getline(lines, line); ++k) {
        if (const std::optional<std::string> named_root = RootLine(line)) {
          fs::path named(*named_root);
          // Relative to the folder of the file that holds the line, not to the workspace.
          if (named.is_relative()) named = fs::path(path).parent_path() / named;
          std::string main = Normal(named.string());
          std::error_code ignored;
          // The ending may be left out: `../main` in /w/ch/one.tex gives /w/main and, if no such
          // file is on disk or open, /w/main.tex. The name is returned even if that is missing
          // too; the check then does not read the document, and Work checks it alone.
          if (!fs::exists(main, ignored) && !snapshot.by_path.contains(main) &&
              fs::path(main).extension() != ".tex") {
            main += ".tex";
          }
          return main;
        }
      }
    }
    return std::nullopt;
  }

  // The top of the chain of the workspace's files that include the file at
  // `path`; itself when none does.
  static std::string IncludingMainFile(const Snapshot& snapshot, const std::string& path) {
    // Who includes whom, among the workspace's .tex files and the open
    // documents: a name is taken relative to the including file's folder,
    // and to the workspace's.
    std::set<std::string> files;
    // Open documents take part wherever they lie, even outside the workspace or before they are
    // first saved.
    for (const auto& [file, document] : snapshot.by_path) files.insert(file);
    std::error_code error;
    fs::recursive_directory_iterator walk(snapshot.root, fs::directory_options::skip_permission_denied,
                                          error);
    std::size_t seen = 0;
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
      const fs::directory_entry& entry = *walk;
      const std::string name = entry.path().filename().string();
      std::error_code ignored;
      if (entry.is_directory(ignored)) {
        // Hidden folders are left out. Entries of the root have depth 0, so files are found up to
        // six folders below it.
        if (name.starts_with('.') || walk.depth() >= 6) walk.disable_recursion_pending();
        continue;
      }
      if (entry.path().extension() == ".tex" && entry.is_regular_file(ignored)) {
        files.insert(Normal(entry.path().string()));
        if (++seen >= kMaxScannedFiles) break;
      }
    }
    std::map<std::string, std::string> includer;  // file -> a file that includes it
    for (const std::string& file : files) {
      const std::optional<std::string> text = TextOf(snapshot, file);
      if (!text) continue;
      for (const std::string& name : IncludedNames(*text)) {
        for (const fs::path& base : {fs::path(file).parent_path(), fs::path(snapshot.root)}) {
          // Both folders are tried, with no look at which file exists: `\input{sec}` in
          // /w/ch/one.tex names /w/ch/sec.tex and /w/sec.tex. A target that is no file is
          // harmless, since nothing asks for it.
          std::string target = Normal((fs::path(name).is_absolute() ? fs::path(name) : base / name).string());
          if (fs::path(target).extension() != ".tex") target += ".tex";
          // emplace keeps the first includer. The files are a sorted set, so among several the one
          // whose path sorts first is chosen, the same in each scan. A file that includes itself
          // is no step up.
          if (target != file) includer.emplace(target, file);
        }
      }
    }
    std::string main = path;
    std::set<std::string> visited = {main};
    // If a.tex includes b.tex and b.tex includes c.tex, then c.tex leads to b.tex and on to a.tex.
    // Files that include each other would go round without end, so a file met before ends the
    // climb.
    for (auto up = includer.find(main); up != includer.end(); up = includer.find(main)) {
      if (!visited.insert(up->second).second) break;
      main = up->second;
    }
    return main;
  }

  // Filters `main` with the open documents in place of their files, and
  // gathers the unknown words of every input, and the inputs read.
  static void Check(const Snapshot& snapshot, const std::string& main,
                    std::map<std::string, std::vector<Found>>& found_words,
                    std::set<std::string>& read) {
    Options options = snapshot.options;
    const std::string folder = fs::path(main).parent_path().string();
    // The names in the document are searched for from the main file's folder. A main file without
    // a folder part means the current directory.
    options.search_path = folder.empty() ? "." : folder;
    options.lint = true;
    // Owns the bytes that the resolver gives out as views, so it is declared before the filter and
    // outlives it.
    Sources sources;
    // Origins carry a name as the filter asked for it, while the results are keyed by normalized
    // path.
    std::map<std::string, std::string> normal;  // the filter's names, normalized
    Hooks hooks;
    hooks.on_warning = [](const Warning&) {};
    hooks.view_resolver = [&](const std::string& asked) -> std::optional<std::string_view> {
      const std::string path = Normal(asked);
      const auto open = snapshot.by_path.find(path);
      if (open != snapshot.by_path.end()) {
        // Kept once for each name asked. Storing the text again would replace the string that an
        // earlier view may still point into.
        if (sources.Get(asked) == nullptr) sources.Keep(asked, open->second.text);
        read.insert(path);
        normal[asked] = path;
        return std::string_view(*sources.Get(asked));
      }
      std::optional<std::string_view> bytes = sources.Open(asked);
      if (bytes) {
        read.insert(path);
        normal[asked] = path;
      }
      return bytes;
    };
    Filter filter(options, hooks);
    if (filter.status() != Status::kNormal) return;
    // Sources::Open throws from inside the resolver, and the exception comes out through
    // FilterFile.
    try {
      filter.FilterFile(main);
    } catch (const ReadFailed&) {
      // What was read until then is checked.
    }
    const Result result = filter.Finish();
    for (const Notice& notice : result.notices) {
      if (!notice.where) continue;
      const auto name = normal.find(notice.where->input);
      // A place in something the resolver did not give has no document to show it in.
      if (name == normal.end()) continue;
      const std::size_t at = notice.where->offset;
      found_words[name->second].push_back(Found{at, at + 1, "", notice.message});
    }

    // The verdict for each spelling met in this check, so a word used a hundred times goes to the
    // dictionary, and its lock, once.
    std::unordered_map<std::string, bool> known;
    OriginWalker cuts(result);
    OriginWalker places(result);
    const CutBetween cut = [&](std::uint64_t before, std::uint64_t after) {
      return DroppedCommandBetween(cuts, sources, before, after);
    };
    std::string word;
    std::set<std::pair<std::uint32_t, std::uint64_t>> reported;
    ForEachWord(result.text, cut, [&](const Word& found) {
      word.assign(found.text);
      auto verdict = known.find(word);
      if (verdict == known.end()) {
        bool knows;
        {
          // Held for one lookup at a time, so a request for suggestions need not wait until the
          // whole document is checked.
          const std::lock_guard<std::mutex> hold(dictionary_mutex_);
          knows = snapshot.dictionary->Knows(word);
        }
        verdict = known.emplace(word, knows).first;
      }
      if (verdict->second) return;
      const std::optional<ByteOrigin> first = places.At(found.offset);
      // A word of a macro's body, met at every use, is reported once.
      if (first && !reported.emplace(first->opening, first->offset).second) return;
      // Steps back over UTF-8 continuation bytes to where the last character begins: for "café",
      // five bytes long, from 4 to 3.
      std::size_t last_char = found.text.size() - 1;
      while (last_char > 0 && (static_cast<unsigned char>(found.text[last_char]) & 0xC0) == 0x80) {
        --last_char;
      }
      const std::optional<ByteOrigin> last = places.At(found.offset + last_char);
      if (!first) return;
      const std::string input(first->input);
      const auto name = normal.find(input);
      if (name == normal.end()) return;
      const std::string* source = sources.Get(input);
      // A first guess, right when the word stands in the source as it does in the text. It remains
      // when the last character comes from another input or from before the first.
      std::size_t end = first->offset + found.text.size();
      if (last && last->input == first->input && last->offset >= first->offset) {
        // A copied character ends after its own bytes, 5 - 3 = 2 for the é of "café". One the
        // filter wrote for a command ends where the command does: for `caf\'e` the command starts
        // at 3 and its end is 6.
        end = last->copied ? last->offset + (found.text.size() - last_char)
                           : (source != nullptr ? CommandEnd(*source, last->offset) : last->offset + 1);
      }
      // The guess may reach past the end of the input when a command near its end gave a longer
      // text.
      if (source != nullptr) end = std::min<std::size_t>(end, source->size());
      found_words[name->second].push_back(Found{first->offset, end, word, {}});
    });
  }

  std::string program_;
  Writer writer_;
  std::thread worker_;

  // Read and written by the reading thread alone.
  bool initialized_ = false;
  bool shut_down_ = false;
  Settings client_settings_;

  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  Encoding encoding_ = Encoding::kUtf16;  // set once, before any document opens
  std::string root_;                      // set once, by initialize
  std::map<std::string, Document> documents_;  // by URI
  std::map<std::string, Clock::time_point> pending_;  // checks due, by URI
  std::map<std::string, std::string> roots_;  // main files found, by path
  // The options common to all checks; Check fills in the search path on a copy.
  Options options_;
  std::shared_ptr<Dictionary> dictionary_;
  std::string dictionary_name_;
  // By word, from dictionary_ alone; cleared when that is replaced or a word is added.
  std::map<std::string, std::vector<std::string>> suggestions_;
  // hunspell's handle is used by one thread at a time.
  static std::mutex dictionary_mutex_;
};

// Static because Check is a static member and has no server to reach a lock through.
std::mutex Server::dictionary_mutex_;

}  // namespace

int RunLanguageServer(const std::vector<std::string>& args) {
  // The first two arguments are passed over: the program's name and the option that asks for the
  // server. Anything else than --stdio gives status 2, which Serve does not return.
  for (std::size_t k = 2; k < args.size(); ++k) {
    if (args[k] != "--stdio") {
      Log("--lsp takes no other argument than --stdio: " + args[k]);
      return 2;
    }
  }
  Server server(args.empty() ? "texsift-spell" : ProgramName(args[0]));
  return server.Serve();
}

}  // namespace texsift::spell
