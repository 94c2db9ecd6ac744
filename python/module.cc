// _texsift: the filter for Python. texsift/__init__.py checks and converts
// the arguments into an Options (its keywords those of the table of
// texsift/options.h, checked here against it) and calls run(); this file
// only bridges the library: it
// copies nothing it need not, releases the GIL while the filter runs, and
// takes it back only to call a resolver written in Python.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "texsift/filter.h"
#include "texsift/options.h"
#include "texsift/recommended.h"

namespace py = pybind11;

namespace {

// Bytes from the filter as str, the way Python shows file names: UTF-8,
// with any other byte kept as a lone surrogate (os.fsdecode's rule), so that
// encoding it back gives the bytes again. With errors "replace" such a byte
// becomes U+FFFD instead.
py::str Decode(std::string_view bytes, const char* errors = "surrogateescape") {
  PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                        errors);
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// A bytes object of the filter's bytes. Memory that runs out is
// MemoryError, as for any object Python makes.
py::bytes Bytes(std::string_view bytes) {
  PyObject* object = PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  if (object == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::bytes>(object);
}

// The view of a bytes object; the object must outlive the view.
std::string_view View(const py::bytes& bytes) {
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.ptr(), &data, &size) != 0) throw py::error_already_set();
  return {data, static_cast<size_t>(size)};
}

// The bytes of a bytes-like object (bytes, a memoryview of an archive, an
// mmap), held in place with the object alive while this lives. Made and
// ended with the GIL.
class Borrowed {
 public:
  explicit Borrowed(py::handle object) {
    if (PyObject_GetBuffer(object.ptr(), &buffer_, PyBUF_SIMPLE) != 0) {
      throw py::error_already_set();
    }
  }
  ~Borrowed() { PyBuffer_Release(&buffer_); }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;

  std::string_view bytes() const {
    return {static_cast<const char*>(buffer_.buf), static_cast<size_t>(buffer_.len)};
  }

 private:
  Py_buffer buffer_;
};

// A path with "." components, repeated '/' and "dir/.." pairs taken out, as
// os.path.normpath does on POSIX: "./ch1.tex" is "ch1.tex" and
// "sub/../paper.tex" is "paper.tex"; ".." that climbs above the start stays.
std::string NormalPath(std::string_view path) {
  if (path.empty()) return ".";
  size_t slashes = 0;
  if (path[0] == '/') {
    slashes = (path.size() > 1 && path[1] == '/' && (path.size() == 2 || path[2] != '/')) ? 2 : 1;
  }
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part != ".." || (slashes == 0 && parts.empty()) || (!parts.empty() && parts.back() == "..")) {
      parts.push_back(part);
    } else if (!parts.empty()) {
      parts.pop_back();
    }
  }
  std::string normal(slashes, '/');
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal += '/';
    normal += parts[i];
  }
  return normal.empty() ? "." : normal;
}

// What include= gives the file search: the files of a mapping, looked up by
// the candidate as it stands and then by its normal form, then the files of
// a Python callable whose answers are kept for the run (an archive's
// members), then a Python callable whose answers are copied (include=). The
// mapping is read while the GIL is released: it holds views into objects it
// keeps alive, and nothing Python can change; whatever the mapping and the
// first callable serve is read in place, however often it is opened.
class Resolver {
 public:
  Resolver(const py::object& files, py::object lender, py::object callable)
      : lender_(std::move(lender)),
        callable_(std::move(callable)),
        given_(!files.is_none() || !lender_.is_none() || !callable_.is_none()) {
    if (!files.is_none()) {
      py::dict dict = files.cast<py::dict>();
      for (auto item : dict) {
        py::bytes name = py::reinterpret_borrow<py::bytes>(item.first);
        std::string_view key = View(name);
        std::string_view value = Keep(item.second);
        exact_.emplace(std::string(key), value);
        normal_.emplace(NormalPath(key), value);  // the first of equal normal forms wins
      }
    }
  }

  // Whether include= was given at all: an empty mapping still keeps the
  // filter off the disk.
  bool given() const { return given_; }

  // Called by the filter, without the GIL: the files read in place.
  std::optional<std::string_view> Lend(const std::string& path) {
    if (auto found = exact_.find(path); found != exact_.end()) return found->second;
    if (!normal_.empty()) {
      if (auto found = normal_.find(NormalPath(path)); found != normal_.end()) {
        return found->second;
      }
    }
    if (lender_.is_none() || error_) return std::nullopt;
    py::gil_scoped_acquire gil;
    try {
      py::object lent = lender_(Decode(path));
      if (lent.is_none()) return std::nullopt;
      return Keep(lent);
    } catch (py::error_already_set& error) {
      error_.emplace(error);
      return std::nullopt;
    }
  }

  // Called by the filter, without the GIL: the files that are copied.
  std::optional<std::string> operator()(const std::string& path) {
    if (callable_.is_none() || error_) return std::nullopt;
    py::gil_scoped_acquire gil;
    try {
      py::object served = callable_(Decode(path));
      if (served.is_none()) return std::nullopt;
      if (PyBytes_Check(served.ptr())) return std::string(View(served.cast<py::bytes>()));
      if (PyUnicode_Check(served.ptr())) return Utf8(path, served);
      if (PyObject_CheckBuffer(served.ptr())) {
        return std::string(View(py::reinterpret_steal<py::bytes>(PyBytes_FromObject(served.ptr()))));
      }
      PyErr_Format(PyExc_TypeError,
                   "include(%R) returned %.200s: it must return bytes, str or None",
                   Decode(path).ptr(), Py_TYPE(served.ptr())->tp_name);
      throw py::error_already_set();
    } catch (py::error_already_set& error) {
      // The run goes on without this resolver; the error is raised after it.
      error_.emplace(error);
      return std::nullopt;
    }
  }

  // A str the callable served, as UTF-8; one that has none (a lone
  // surrogate) is a wrong answer, TypeError, as one of another type is.
  static std::string Utf8(const std::string& path, const py::object& served) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(served.ptr(), &size);
    if (text != nullptr) return std::string(text, static_cast<size_t>(size));
    py::error_already_set encoding;
    const std::string message =
        py::str("include({!r}) returned a str that cannot be encoded as UTF-8: it must return "
                "bytes, str or None")
            .format(Decode(path));
    py::raise_from(encoding, PyExc_TypeError, message.c_str());
    throw py::error_already_set();
  }

  // Raises what a callable raised, if one did; needs the GIL.
  void RaiseError() {
    if (error_) {
      py::error_already_set error = *error_;
      error_.reset();
      throw error;
    }
  }

 private:
  // The bytes of `object`, held until the run ends; needs the GIL.
  std::string_view Keep(py::handle object) {
    kept_.push_back(std::make_unique<Borrowed>(object));
    return kept_.back()->bytes();
  }

  py::object lender_;
  py::object callable_;
  bool given_;
  std::vector<std::unique_ptr<Borrowed>> kept_;
  std::unordered_map<std::string, std::string_view> exact_;
  std::unordered_map<std::string, std::string_view> normal_;
  std::optional<py::error_already_set> error_;
};

// The outcome of a run as Python sees it.
struct PyResult {
  std::string text;
  std::vector<texsift::Warning> warnings;
  uint64_t omitted_warnings = 0;
  texsift::Status status = texsift::Status::kNormal;
  std::string error;
  std::string error_lines;
  std::string subject;  // the input a limit names
  std::optional<std::string> main_file;
  bool truncated = false;
  std::shared_ptr<const texsift::TextOrigins> origins;  // with positions=True
  py::object input_names;  // None, or what locate() names an input by (an archive's members)
};

// Result.locate(offset): (file, line, column) of the text's byte at offset,
// the column in characters.
py::tuple Locate(const PyResult& r, py::int_ offset) {
  if (r.origins == nullptr) {
    throw py::value_error("locate() needs a run with positions=True");
  }
  int overflow = 0;
  const long long at = PyLong_AsLongLongAndOverflow(offset.ptr(), &overflow);
  if (at == -1 && PyErr_Occurred()) throw py::error_already_set();
  std::optional<texsift::SourceLocation> where;
  if (overflow == 0 && at >= 0) {
    texsift::Result located;
    located.origins = r.origins;
    where = located.locate(static_cast<uint64_t>(at));
  }
  if (!where) {
    throw py::index_error(py::str("offset {} is outside the text of {} bytes")
                              .format(offset, r.text.size())
                              .cast<std::string>());
  }
  py::object input = Decode(where->input);
  if (r.input_names && !r.input_names.is_none()) input = r.input_names(input);
  return py::make_tuple(input, where->line, where->char_column);
}

std::optional<std::string> OptionalBytes(const py::object& value) {
  if (value.is_none()) return std::nullopt;
  return std::string(View(value.cast<py::bytes>()));
}

// A variable of os.environ (os.environb where there is one), read while
// the GIL is held: the filter then never reads the process's environment,
// which Python code in other threads may be changing.
std::optional<std::string> PythonEnvironment(std::string_view name) {
  py::module_ os = py::module_::import("os");
  const bool bytes = py::hasattr(os, "environb");
  py::object environ = os.attr(bytes ? "environb" : "environ");
  py::object key = bytes ? py::object(py::bytes(std::string(name)))
                         : py::object(py::str(std::string(name)));
  if (!environ.contains(key)) return std::nullopt;
  py::object value = environ[key];
  if (!bytes) value = value.attr("encode")("utf-8", "surrogateescape");
  return std::string(View(value.cast<py::bytes>()));
}

// The option a keyword names, for Options(**keywords): one of the table's
// with a member (include= is the resolver's, not an option's).
const texsift::OptionInfo& KeywordOption(const std::string& keyword) {
  const texsift::OptionInfo* option = texsift::FindOption(keyword);
  if (option == nullptr || option->type == texsift::OptionType::kHook) {
    throw py::type_error("Options() got an unexpected keyword argument '" + keyword + "'");
  }
  return *option;
}

// Sets an option from its Python value, as texsift/__init__.py converts it:
// a flag True or False, a text bytes, a limit an int of at least 0; None
// leaves (or puts back) the option's default, for a limit none.
void SetOption(texsift::Options& options, const texsift::OptionInfo& option, py::handle value) {
  const std::string name(option.name);
  const texsift::Options defaults;
  switch (option.type) {
    case texsift::OptionType::kFlag:
      if (!PyBool_Check(value.ptr())) {
        throw py::type_error(name + " must be True or False, not " +
                             py::repr(value).cast<std::string>());
      }
      options.*option.flag = value.cast<bool>();
      return;
    case texsift::OptionType::kOptionalText:
    case texsift::OptionType::kText: {
      std::optional<std::string> text;
      if (!value.is_none()) {
        if (!PyBytes_Check(value.ptr())) {
          throw py::type_error(name + " must be None or bytes, not " +
                               std::string(Py_TYPE(value.ptr())->tp_name));
        }
        text = std::string(View(py::reinterpret_borrow<py::bytes>(value)));
      }
      if (option.optional_text != nullptr) {
        options.*option.optional_text = text ? text : defaults.*option.optional_text;
      } else {
        options.*option.text = text ? *text : defaults.*option.text;
      }
      return;
    }
    case texsift::OptionType::kLimit:
      if (value.is_none()) {
        options.*option.limit = texsift::kNoLimit;
        return;
      }
      if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr())) {
        throw py::type_error(name + " must be None or an int, not " +
                             py::repr(value).cast<std::string>());
      }
      if (py::reinterpret_borrow<py::int_>(value) < py::int_(0)) {
        throw py::value_error(name + " must not be negative: " +
                              py::str(value).cast<std::string>());
      }
      options.*option.limit = value.cast<uint64_t>();
      return;
    case texsift::OptionType::kMath: {
      if (value.is_none()) {
        options.*option.math = defaults.*option.math;
        return;
      }
      const std::optional<texsift::MathText> math =
          py::isinstance<py::str>(value) ? texsift::MathTextNamed(value.cast<std::string>())
                                         : std::nullopt;
      if (!math) {
        throw py::value_error(name + " must be \"drop\", \"keep\" or \"placeholder\", not " +
                              py::repr(value).cast<std::string>());
      }
      options.*option.math = *math;
      return;
    }
    case texsift::OptionType::kHook: break;
  }
  throw py::type_error("Options() got an unexpected keyword argument '" + name + "'");
}

// The Python value of an option, as SetOption takes it.
py::object GetOption(const texsift::Options& options, const texsift::OptionInfo& option) {
  switch (option.type) {
    case texsift::OptionType::kFlag: return py::bool_(options.*option.flag);
    case texsift::OptionType::kOptionalText: {
      const std::optional<std::string>& text = options.*option.optional_text;
      return text ? py::object(Bytes(*text)) : py::object(py::none());
    }
    case texsift::OptionType::kText: return Bytes(options.*option.text);
    case texsift::OptionType::kLimit:
      if (options.*option.limit == texsift::kNoLimit) return py::none();
      return py::int_(options.*option.limit);
    case texsift::OptionType::kMath:
      switch (options.*option.math) {
        case texsift::MathText::kDrop: return py::str("drop");
        case texsift::MathText::kKeep: return py::str("keep");
        case texsift::MathText::kPlaceholder: return py::str("placeholder");
      }
      break;
    case texsift::OptionType::kHook: break;
  }
  return py::none();
}

const char* TypeName(texsift::OptionType type) {
  switch (type) {
    case texsift::OptionType::kFlag: return "flag";
    case texsift::OptionType::kOptionalText: return "optional_text";
    case texsift::OptionType::kText: return "text";
    case texsift::OptionType::kLimit: return "limit";
    case texsift::OptionType::kHook: return "hook";
    case texsift::OptionType::kMath: return "math";
  }
  return "?";
}

// The table, for texsift/__init__.py and the tests: a tuple of dicts.
py::tuple OptionTable() {
  py::list rows;
  for (const texsift::OptionInfo& option : texsift::kOptionTable) {
    py::dict row;
    row["name"] = std::string(option.name);
    row["type"] = TypeName(option.type);
    row["default"] = std::string(option.default_value);
    py::list variables;
    for (std::string_view variable : option.environment) {
      if (!variable.empty()) variables.append(std::string(variable));
    }
    row["environment"] = py::tuple(variables);
    row["letter"] = option.letter == 0 ? py::object(py::none())
                                       : py::object(py::str(std::string(1, option.letter)));
    row["separators"] = std::string(option.separators);
    row["python_type"] = std::string(option.python_type);
    row["help"] = std::string(option.help);
    rows.append(row);
  }
  return py::tuple(rows);
}

// Which limit ended the run, as texsift/__init__.py names it; None for
// every other status.
py::object LimitName(texsift::Status status) {
  const texsift::OptionInfo* option = texsift::OptionOfStatus(status);
  if (option == nullptr || option->type != texsift::OptionType::kLimit) return py::none();
  return py::str(std::string(option->name));
}

// One run: kind "text" filters inputs[0] (bytes-like, read in place) as a
// buffer named `name`, kind "files" filters the files named by inputs, in
// order, as the command line does, and kind "stdin" the process's standard
// input, read as the command line reads it. With standard_output the text
// is for this process's standard output (python -m texsift), which then is
// no input, as on the command line. Every argument has been checked by
// texsift/__init__.py; options without a search path take the
// environment's.
PyResult Run(const std::string& kind, const std::vector<py::object>& inputs, const py::object& name,
             texsift::Options options, const py::object& files, const py::object& lender,
             const py::object& callable, bool standard_output) {
  if (!options.search_path) {
    options.search_path = texsift::SearchPathFromEnvironment(PythonEnvironment);
  }
  std::string buffer_name = name.is_none() ? "standard input" : *OptionalBytes(name);

  std::vector<std::unique_ptr<Borrowed>> held;
  std::vector<std::string_view> views;
  for (const py::object& input : inputs) {
    if (kind == "text") {
      held.push_back(std::make_unique<Borrowed>(input));
      views.push_back(held.back()->bytes());
    } else {
      views.push_back(View(input.cast<py::bytes>()));
    }
  }
  auto resolver = std::make_shared<Resolver>(files, lender, callable);
  texsift::Hooks hooks;
  hooks.text_is_standard_output = standard_output;
  if (resolver->given()) {
    hooks.view_resolver = [resolver](const std::string& path) { return resolver->Lend(path); };
    hooks.resolver = [resolver](const std::string& path) { return (*resolver)(path); };
  }

  texsift::Result result;
  {
    py::gil_scoped_release release;
    texsift::Filter filter(options, std::move(hooks));
    if (filter.status() == texsift::Status::kNormal) {
      if (kind == "text") {
        filter.FilterBuffer(views.at(0), buffer_name);
      } else if (kind == "stdin") {
        filter.FilterStandardInput();
      } else {
        for (std::string_view file : views) {
          filter.FilterFile(file);
          if (filter.status() != texsift::Status::kNormal) break;
        }
      }
    }
    result = filter.Finish();
  }
  resolver->RaiseError();

  PyResult out;
  out.error_lines = result.error_lines(options.program_name);
  out.text = std::move(result.text);
  out.warnings = std::move(result.warnings);
  out.omitted_warnings = result.omitted_warnings;
  out.status = result.status;
  out.origins = std::move(result.origins);
  if (texsift::OptionOfStatus(result.status) != nullptr) {
    // The message is the status's, followed by a blank and the input's
    // name, the entry or the command, if any.
    const std::string_view message = texsift::StatusMessage(result.status);
    out.subject = result.error.substr(std::min(result.error.size(), message.size() + 1));
  }
  out.error = std::move(result.error);
  return out;
}

const char* KindName(texsift::WarningKind kind) {
  switch (kind) {
    case texsift::WarningKind::kCantOpenFile: return "CANT_OPEN_FILE";
    case texsift::WarningKind::kCantOpenInput: return "CANT_OPEN_INPUT";
    case texsift::WarningKind::kCantOpenInclude: return "CANT_OPEN_INCLUDE";
    case texsift::WarningKind::kIncludeOnlyTooLong: return "INCLUDE_ONLY_TOO_LONG";
    case texsift::WarningKind::kTooManyNested: return "TOO_MANY_NESTED";
    case texsift::WarningKind::kTooManyInputs: return "TOO_MANY_INPUTS";
    case texsift::WarningKind::kNulByte: return "NUL_BYTE";
    case texsift::WarningKind::kKeptArgumentLimit: return "KEPT_ARGUMENT_LIMIT";
    case texsift::WarningKind::kMacroLimit: return "MACRO_LIMIT";
  }
  return "?";
}

py::object OptionToPython(const std::optional<std::string>& value) {
  if (!value) return py::none();
  return Decode(*value);
}

}  // namespace

PYBIND11_MODULE(_texsift, m) {
  m.doc() = "The texsift filter; use the package texsift, not this module.";

  py::enum_<texsift::WarningKind> kinds(m, "WarningKind",
                                        "What a warning is about; its message is kind.message.");
  for (auto kind : {texsift::WarningKind::kCantOpenFile, texsift::WarningKind::kCantOpenInput,
                    texsift::WarningKind::kCantOpenInclude,
                    texsift::WarningKind::kIncludeOnlyTooLong,
                    texsift::WarningKind::kTooManyNested, texsift::WarningKind::kTooManyInputs,
                    texsift::WarningKind::kNulByte, texsift::WarningKind::kKeptArgumentLimit,
                    texsift::WarningKind::kMacroLimit}) {
    kinds.value(KindName(kind), kind);
  }
  kinds.def_property_readonly("message", [](texsift::WarningKind kind) {
    return std::string(texsift::WarningMessage(kind));
  });

  py::class_<texsift::Warning>(m, "Warning",
                               "A warning of the run: kind, subject (the file name) and line "
                               "(exactly as the command line writes it, newline included).")
      .def_property_readonly("kind", [](const texsift::Warning& w) { return w.kind; })
      .def_property_readonly("subject", [](const texsift::Warning& w) { return Decode(w.subject); })
      .def_property_readonly("line", [](const texsift::Warning& w) { return Decode(w.line); })
      .def("__repr__", [](const texsift::Warning& w) {
        return py::str("<texsift.Warning {} {!r}>").format(KindName(w.kind), Decode(w.subject));
      });

  py::enum_<texsift::Status> statuses(m, "Status", "How a run ended.");
  for (auto [name, status] : std::initializer_list<std::pair<const char*, texsift::Status>>{
           {"NORMAL", texsift::Status::kNormal},
           {"UNTERMINATED", texsift::Status::kUnterminated},
           {"READ_ERROR", texsift::Status::kReadError},
           {"WRITE_ERROR", texsift::Status::kWriteError},
           {"OUT_OF_MEMORY", texsift::Status::kOutOfMemory},
           {"TOO_MANY_PATHS", texsift::Status::kTooManyPaths},
           {"TOO_MANY_ENVIRONMENTS", texsift::Status::kTooManyEnvironments},
           {"FILE_TOO_LARGE", texsift::Status::kFileTooLarge},
           {"READ_TOO_LARGE", texsift::Status::kReadTooLarge},
           {"TEXT_TOO_LARGE", texsift::Status::kTextTooLarge},
           {"BAD_COMMAND_ENTRY", texsift::Status::kBadCommandEntry},
           {"BUILT_IN_COMMAND", texsift::Status::kBuiltInCommand},
           {"BAD_MATH_VALUE", texsift::Status::kBadMathValue},
           {"BAD_MACROS_VALUE", texsift::Status::kBadMacrosValue}}) {
    statuses.value(name, status);
  }

  // The options of a run: Options(**keywords), each keyword one of the
  // table's (OPTIONS) with its value as texsift/__init__.py converts it.
  py::class_<texsift::Options> options_class(m, "Options",
                                       "The options of a run, keywords as OPTIONS lists them.");
  options_class.def(py::init([](const py::kwargs& keywords) {
    texsift::Options made;
    for (auto item : keywords) {
      SetOption(made, KeywordOption(item.first.cast<std::string>()), item.second);
    }
    return made;
  }));
  for (const texsift::OptionInfo& option : texsift::kOptionTable) {
    if (option.type == texsift::OptionType::kHook) continue;
    const texsift::OptionInfo* described = &option;
    options_class.def_property(
        std::string(option.name).c_str(),
        [described](const texsift::Options& o) { return GetOption(o, *described); },
        [described](texsift::Options& o, py::handle value) { SetOption(o, *described, value); });
  }
  m.attr("OPTIONS") = OptionTable();

  py::class_<PyResult>(m, "Result",
                       "What a run gives: text (bytes), text_str (the text decoded as UTF-8, "
                       "any byte that is not UTF-8 replaced by U+FFFD), warnings (a list of "
                       "Warning), status (0 or 1, the command line's exit status), error (its "
                       "message, or None), stderr (bytes: what the command line writes to its "
                       "error stream), omitted_warnings (those past max_warnings, counted and "
                       "not kept), main_file (the member an archive was filtered from, else "
                       "None) and truncated (True when the archive ends without its end marker); "
                       "with positions=True, locate(offset) gives where a byte of text came from.")
      .def_property_readonly("text", [](const PyResult& r) { return Bytes(r.text); })
      .def_property_readonly("text_str", [](const PyResult& r) { return Decode(r.text, "replace"); })
      .def_readonly("warnings", &PyResult::warnings)
      .def_readonly("omitted_warnings", &PyResult::omitted_warnings)
      .def_property_readonly("status",
                             [](const PyResult& r) { return r.status == texsift::Status::kNormal ? 0 : 1; })
      .def_property_readonly("error", [](const PyResult& r) -> py::object {
        if (r.status == texsift::Status::kNormal) return py::none();
        return Decode(r.error);
      })
      .def_property_readonly("stderr", [](const PyResult& r) { return Bytes(r.error_lines); })
      .def_property(
          "main_file", [](const PyResult& r) { return OptionToPython(r.main_file); },
          [](PyResult& r, std::optional<std::string> name) { r.main_file = std::move(name); })
      .def_readwrite("truncated", &PyResult::truncated)
      .def_readwrite("_input_names", &PyResult::input_names)
      .def("locate", &Locate, py::arg("offset"),
           "(file, line, column) of the byte of text at offset (an index into text, the "
           "bytes): the input it came from as the run opened it, line and column from 1, "
           "the column in characters. A byte the filter wrote itself (a blank, a newline "
           "for a dropped stretch) stands at the start of what it was written for. "
           "ValueError without positions=True, IndexError outside the text.")
      // How the run ended, and, when an option's value ended it, the
      // option's keyword and the fault with what it names (the message
      // without the variable the program reads the option from).
      .def_property_readonly("_status", [](const PyResult& r) { return r.status; })
      .def_property_readonly("_option_fault", [](const PyResult& r) -> py::object {
        const texsift::OptionInfo* option = texsift::OptionOfStatus(r.status);
        if (option == nullptr) return py::none();
        std::string fault(texsift::OptionFault(r.status));
        if (!r.subject.empty()) fault += " " + r.subject;
        return py::make_tuple(std::string(option->name), Decode(fault));
      })
      // Which limit ended the run and the input it names, or None.
      .def_property_readonly("_limit", [](const PyResult& r) -> py::object {
        py::object limit = LimitName(r.status);
        if (limit.is_none()) return limit;
        return py::make_tuple(limit, Decode(r.subject));
      })
      .def("__repr__", [](const PyResult& r) {
        return py::str("<texsift.Result status={} text={} bytes warnings={}>")
            .format(r.status == texsift::Status::kNormal ? 0 : 1, r.text.size(), r.warnings.size());
      });

  m.def("run", &Run, py::arg("kind"), py::arg("inputs"), py::arg("name"), py::arg("options"),
        py::arg("files"), py::arg("lender"), py::arg("callable"),
        py::arg("standard_output") = false);

  // The options as the program reads them from os.environ, in place:
  // (status, error), error None when the status is NORMAL.
  m.def(
      "options_from_environment",
      [](texsift::Options& options) {
        std::string error;
        const texsift::Status status =
            texsift::OptionsFromEnvironment(options, PythonEnvironment, &error);
        return py::make_tuple(status, status == texsift::Status::kNormal
                                          ? py::object(py::none())
                                          : py::object(Decode(error)));
      },
      py::arg("options"));

  m.def(
      "parse_command_line",
      [](const std::vector<py::bytes>& argv) {
        std::vector<std::string> args;
        for (const py::bytes& arg : argv) args.emplace_back(View(arg));
        texsift::CommandLine line = texsift::ParseCommandLine(args);
        const texsift::Options& o = line.options;
        py::dict options;
        options["latex"] = o.latex;
        options["words"] = o.words;
        options["cite"] = o.cite;
        options["space"] = o.space;
        options["follow"] = o.follow;
        options["tex"] = o.tex;
        // -e with nothing after it: no names, which ignore="" says too.
        options["ignore"] = o.ignore ? Decode(*o.ignore) : py::str("");
        options["program_name"] = Decode(o.program_name);
        py::list files;
        for (const std::string& file : line.files) files.append(Decode(file));
        return py::make_tuple(options, files, line.usage);
      },
      py::arg("argv"));
  m.def(
      "usage_text", [](const py::bytes& program_name) { return Decode(texsift::UsageText(View(program_name))); },
      py::arg("program_name"));
  m.attr("DEFAULT_IGNORE") = std::string(texsift::kDefaultEnvironments);
  m.attr("DEFAULT_SEARCH_PATH") = std::string(texsift::kDefaultSearchPath);
  // The recommended declared commands and environments (texsift/recommended.h).
  m.attr("RECOMMENDED_COMMANDS") = std::string(texsift::kRecommendedCommands);
  m.def("without_definition_commands", [](const std::string& list) {
    return texsift::WithoutDefinitionCommands(list);
  }, "The entries of a commands= list but for those of the commands that define macros.");
  m.attr("RECOMMENDED_ENVIRONMENTS") = std::string(texsift::kRecommendedEnvironments);
  m.attr("RECOMMENDED_ENVIRONMENT_ARGUMENTS") = std::string(texsift::kRecommendedEnvironmentArguments);
  m.attr("__version__") = TEXSIFT_VERSION;
}
