"""texsift: the plain text of TeX and LaTeX source, as the command line gives it.

    >>> import texsift
    >>> r = texsift.filter(b"A \\\\cite{k} B $x^2$.\\n", latex=True)
    >>> r.text, r.status
    (b'A  B .\\n', 0)

filter() takes the source in memory, filter_file() and filter_files() take
files named as on the command line, filter_archive() a paper's source archive
(.tar, .tar.gz, .tar.bz2, .tar.xz or a gzipped single file). Their keywords
are the command line's options, and limits for documents from elsewhere;
help(texsift.filter) lists them. parse_command_line() reads
an argument list as the program does, and `python -m texsift` is the command
line itself, on this module.

The GIL is released while a document is filtered, so threads filter in
parallel; a callable include= takes the GIL back for each call. An exception
raised by the callable ends its use: the run goes on as if it had returned
None from then on, and the exception is raised when the run is over.

Every run gives a Result:

    text       bytes, what the command line writes to standard output
    text_str   the text as str, decoded as UTF-8; a byte that is not part
               of UTF-8 becomes U+FFFD (the replacement character)
    warnings   a list of Warning: kind (a WarningKind), subject (the file
               name) and line (the exact line of the command line, with its
               newline)
    status     0, or 1 after an error (the command line's exit status)
    error      the error's message, or None
    stderr     bytes, what the command line writes to its error stream (the
               warnings kept)
    omitted_warnings  the warnings past max_warnings, counted, not kept
    main_file  filter_archive(): the member filtered as the main file
    truncated  filter_archive(): True when the archive ends without its end
               marker (cut short: members may be missing)
    locate(offset)  with positions=True: (file, line, column) of the byte
               text[offset], the column in characters; see positions=

A document never raises: whatever it holds is reported in the Result, as
the command line reports it, unless it passes a limit the caller set.
Arguments of the wrong type or value raise TypeError or ValueError.
"""

import ast
import collections.abc
import functools
import inspect
import os

from . import _texsift
from ._texsift import Result, Warning, WarningKind

__version__ = _texsift.__version__

__all__ = [
    "filter",
    "filter_file",
    "filter_files",
    "filter_archive",
    "parse_command_line",
    "usage_text",
    "CommandLine",
    "Result",
    "Warning",
    "WarningKind",
    "DEFAULT_IGNORE",
    "DEFAULT_SEARCH_PATH",
    "RECOMMENDED_COMMANDS",
    "RECOMMENDED_ENVIRONMENTS",
    "RECOMMENDED_ENVIRONMENT_ARGUMENTS",
]

DEFAULT_IGNORE = _texsift.DEFAULT_IGNORE
DEFAULT_SEARCH_PATH = _texsift.DEFAULT_SEARCH_PATH
# The recommended declared commands (for commands=), environments (for
# extra_ignore=) and texsift-spell's environment arguments, as
# texsift/recommended.h holds them: what texsift-spell and texsift-corpus
# start from.
RECOMMENDED_COMMANDS = _texsift.RECOMMENDED_COMMANDS
RECOMMENDED_ENVIRONMENTS = _texsift.RECOMMENDED_ENVIRONMENTS
RECOMMENDED_ENVIRONMENT_ARGUMENTS = _texsift.RECOMMENDED_ENVIRONMENT_ARGUMENTS

# The keywords every run takes, as each function's help() shows them.
_KEYWORDS = """\
Keywords, the command line's options:

    latex=False       -l  LaTeX mode from the start
    words=False       -w  one word per line: runs of two or more letters
    cite=False        -c  keep the keys of \\cite, \\ref and \\pageref
    space=False       -s  a blank for each dropped control sequence
    follow=True       -n  is follow=False: do not follow \\input and \\include
    tex=False         -t  \\begin{document} turns LaTeX mode off, not on
    ignore=None       -e  the environments whose bodies are dropped: None for
                          the default list (DEFAULT_IGNORE), a str
                          "figure,table" or a list of names ([] or "" for
                          none); at most 10, as on the command line
    search_path=None      TEXINPUT: the directories files are looked for in,
                          a str "a;b" (or "a:b") or a list; None reads
                          TEXINPUT, else TEXINPUTS, else DEFAULT_SEARCH_PATH
    program_name="texsift"
                          the name in messages (argv[0]); "docsift" starts in
                          LaTeX mode, as that name does
    unicode=False         text for corpora (the command line has no such
                          option): accent commands with their letter (\\"o,
                          \\c{c}, \\'\\i, {\\"o}), the letter commands (\\ss,
                          \\o, \\ae, ...) and \\%, \\&, \\#, \\$, \\_ become
                          their characters, in UTF-8 (NFC); a word that holds
                          them is one word under words=True (Schr\\"odinger
                          gives Schrödinger). A letter with no composed form
                          under its accent is followed by the combining mark
    include=None          where files come from instead of the disk: a
                          mapping of names to bytes (or str, encoded as
                          UTF-8), or a callable that takes a name (str) and
                          returns bytes, str or None. The file search asks it
                          with exactly the candidates it builds, in order:
                          for \\input{ch1} and the default search path
                          "./ch1.tex", "./ch1", "/tdist/texinput/ch1.tex",
                          "/tdist/texinput/ch1". A mapping serves a candidate
                          that is one of its keys, else the key with the same
                          os.path.normpath, so {"ch1.tex": b"..."} serves
                          "./ch1.tex"; keys may be str or bytes. With include
                          given the disk is not read at all, for the file
                          named to filter_file() too. An exception the
                          callable raises ends its use; it is raised once the
                          run is over.
    positions=False       keep where each byte of the text came from, across
                          every \\input and \\include, for Result.locate(offset):
                          (file, line, column), line and column from 1, the
                          column in characters (UTF-8). file is the input as
                          opened: the path the search found ("./ch1.tex"),
                          "standard input" for filter()'s source, or for
                          filter_archive() the member's path in the
                          archive. A byte copied from the
                          source is itself; a byte the filter writes (the
                          blank of space=True, a newline for a dropped
                          stretch, the newline of words=True) stands at the
                          start of the command or construct it was written
                          for. Kept as spans, and costs nothing when off.

Keywords beside the command line's (the program takes the first two from
its environment):

    commands=None         TEXSIFT_COMMANDS: commands whose arguments are
                          dropped or kept, a str "cref:p,href:pP" or a dict
                          {"cref": "p", "href": "pP"}: a name of ASCII
                          letters (no backslash) and one letter for each
                          argument, in order: p a braced argument dropped,
                          P one kept (scanned as text), o an optional [...]
                          argument dropped when present, O one kept. A
                          name with a rule of its own (cite, input, begin,
                          ...) or an entry that is not name:letters raises
                          ValueError naming commands and the entry
    extra_ignore=None     TEXSIFT_ENVIRONMENTS: more environments whose
                          bodies are dropped, a str "align,gather" or a list
                          of names, added to ignore=, with no limit
    body_only=False       drop each file's text before its \\begin{document}
                          but for its newlines, so lines keep their numbers;
                          a file without one is filtered whole
    macros=False          TEXSIFT_MACROS=1: learn the macros the text
                          defines (\\newcommand and its family, \\def,
                          \\let, \\DeclareMathOperator) and write their
                          text where they are used; a macro file filtered
                          first is learned for the files after it
    math="drop"           TEXSIFT_MATH: what a formula writes ($...$, $$...$$,
                          \\(...\\), \\[...\\], and in LaTeX mode a math
                          environment such as equation or align*, from its
                          \\begin{NAME} to the first \\end{NAME}): "drop",
                          its newlines; "keep", every byte as it stands (for
                          corpora); "placeholder", one word, B after a lone
                          "a", else X, then its newlines (for grammar
                          checkers). Under words=True a formula writes
                          nothing

Limits, for documents from elsewhere; None is none, the default but for
filter_archive(), whose defaults its own text gives:

    max_file_bytes=None   the bytes of any one file read: an archive's
                          member, a file named, an \\input or \\include file
    max_read_bytes=None   the bytes read in all, a file read twice counting
                          twice
    max_text_bytes=None   the bytes of text
    max_warnings=None     the warnings kept in Result.warnings; those after
                          them are counted in Result.omitted_warnings

Past one of the three limits of bytes, ValueError names the file and the
limit.
"""


# The options of a run, as the library's table describes them: name,
# default, the variables the program reads, the stub's type, ...
_OPTIONS = _texsift.OPTIONS
_PARAMETERS = [inspect.Parameter(o["name"], inspect.Parameter.KEYWORD_ONLY,
                                 default=ast.literal_eval(o["default"])) for o in _OPTIONS]
_DEFAULTS = {p.name: p.default for p in _PARAMETERS}
# The faults of options that raise; the others (too many paths or
# environments) are reported in the Result, as the command line reports them.
_RAISED = frozenset({_texsift.Status.BAD_COMMAND_ENTRY, _texsift.Status.BUILT_IN_COMMAND})


def _run_keywords(**defaults):
    """Gives a function taking **options the keywords of a run, from the
    table, after its own parameters (with `defaults` in place of the
    table's): its signature, the check of the keywords given, and their
    documentation in help() (which python -OO leaves out)."""

    def decorate(function):
        own = [p for p in inspect.signature(function).parameters.values()
               if p.kind is not inspect.Parameter.VAR_KEYWORD]
        keywords = [p.replace(default=defaults.get(p.name, p.default)) for p in _PARAMETERS]
        signature = inspect.Signature(own + keywords)

        @functools.wraps(function)
        def run(*args, **kwargs):
            try:
                bound = signature.bind(*args, **kwargs)
            except TypeError as error:
                raise TypeError(f"{function.__name__}() {error}") from None
            bound.apply_defaults()
            return function(*bound.args, **bound.kwargs)

        run.__signature__ = signature
        if function.__doc__ is not None:
            run.__doc__ = inspect.cleandoc(function.__doc__) + "\n\n" + _KEYWORDS
        return run

    return decorate


def _bytes_like(value, what):
    """bytes for a bytes-like value or a str (encoded as UTF-8)."""
    if isinstance(value, bytes):
        return value
    if isinstance(value, str):
        return value.encode("utf-8", "surrogateescape")
    if isinstance(value, (bytearray, memoryview)):
        return bytes(value)
    raise TypeError(f"{what} must be bytes or str, not {type(value).__name__}")


def _name(value, what):
    """A file name as bytes: str, bytes or os.PathLike, as os.fsencode takes it."""
    if isinstance(value, (str, bytes, os.PathLike)):
        name = os.fsencode(value)
    else:
        raise TypeError(f"{what} must be a str, bytes or os.PathLike, not {type(value).__name__}")
    if b"\0" in name:
        raise ValueError(f"{what} must not contain a NUL character: {value!r}")
    return name


def _flag(value, keyword):
    if not isinstance(value, bool):
        raise TypeError(f"{keyword} must be True or False, not {value!r}")
    return value


def _list(value, keyword, separators, joiner):
    """A str, or a list of names joined; None stays None."""
    if value is None:
        return None
    if isinstance(value, (str, bytes, os.PathLike)):
        joined = os.fsencode(value)
    elif isinstance(value, collections.abc.Iterable):
        names = []
        for item in value:
            if not isinstance(item, (str, bytes, os.PathLike)):
                raise TypeError(
                    f"{keyword} must be a str or a list of str, not a list holding "
                    f"{type(item).__name__}"
                )
            name = os.fsencode(item)
            for separator in separators:
                if separator in name:
                    raise ValueError(
                        f"a name in the {keyword} list cannot contain {separator.decode()!r}: {item!r}"
                    )
            names.append(name)
        joined = joiner.join(names)
    else:
        raise TypeError(f"{keyword} must be None, a str or a list of str, not {type(value).__name__}")
    if b"\0" in joined:
        raise ValueError(f"{keyword} must not contain a NUL character")
    return joined


def _commands(commands):
    """The TEXSIFT_COMMANDS text of commands=, as bytes; None stays None."""
    if commands is None:
        return None
    if isinstance(commands, str):
        text = commands.encode("utf-8", "surrogateescape")
    elif isinstance(commands, collections.abc.Mapping):
        entries = []
        for name, letters in commands.items():
            if not isinstance(name, str) or not isinstance(letters, str):
                raise TypeError(
                    "commands must map names (str) to letters (str), not "
                    f"{type(name).__name__} to {type(letters).__name__}"
                )
            if "," in name + letters or ":" in name:
                raise ValueError(f"commands: bad entry {name}:{letters}")
            entries.append(f"{name}:{letters}")
        text = ",".join(entries).encode("utf-8", "surrogateescape")
    else:
        raise TypeError(
            f"commands must be None, a str or a dict of names to letters, not "
            f"{type(commands).__name__}"
        )
    if b"\0" in text:
        raise ValueError("commands must not contain a NUL character")
    return text


def _include(include):
    """The mapping (as a dict of bytes) and the callable that include= gives."""
    if include is None:
        return None, None
    if isinstance(include, collections.abc.Mapping):
        files = {}
        for key, value in include.items():
            files[_name(key, "a name in include")] = _bytes_like(value, f"include[{key!r}]")
        return files, None
    if callable(include):
        return None, include
    raise TypeError(
        f"include must be a mapping of names to bytes or a callable, not {type(include).__name__}"
    )


def _limit(value, keyword):
    """A limit: None for none, else a count of at least 0."""
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{keyword} must be None or an int, not {value!r}")
    if value < 0:
        raise ValueError(f"{keyword} must not be negative: {value}")
    return value


def _options(keywords, read=0):
    """The Options of a run's keywords (each of the table's, given or its
    default), checked and converted, and the mapping and the callable of
    include=. `read` is what an archive took of max_read_bytes already."""
    values = {}
    files = resolver = None
    for option in _OPTIONS:
        name, kind = option["name"], option["python_type"]
        value = keywords.get(name, _DEFAULTS[name])
        if kind == "bool":
            values[name] = _flag(value, name)
        elif kind == "int | None":
            values[name] = _limit(value, name)
        elif kind == "str":
            if not isinstance(value, str):
                raise TypeError(f"{name} must be a str, not {type(value).__name__}")
            values[name] = _name(value, name)
        elif kind == "_Names | None":
            separators = [c.encode() for c in option["separators"]]
            values[name] = _list(value, name, separators, separators[0])
        elif kind == "_Commands | None":
            values[name] = _commands(value)
        elif kind == "_Include | None":
            files, resolver = _include(value)
        elif kind == "_Math":
            if value not in ("drop", "keep", "placeholder"):
                raise ValueError(f'math must be "drop", "keep" or "placeholder", not {value!r}')
            values[name] = value
        else:
            raise AssertionError(f"the option {name} has the unknown type {kind}")
    if values["max_read_bytes"] is not None:
        values["max_read_bytes"] = max(0, values["max_read_bytes"] - read)
    return _texsift.Options(**values), files, resolver


def _run(kind, inputs, name, *, _lender=None, _read=0, _what="input", _standard_output=False,
         _given=None, **keywords):
    """One run of the keywords given, or of the Options `_given` (whose
    faults then are the program's, reported in the Result)."""
    if _given is not None:
        options, files, resolver = _given, None, None
    else:
        options, files, resolver = _options(keywords, _read)
    if _lender is not None:
        # An archive's members come first; include= serves what they do not.
        # Its keys are taken in normal form so that none hides a member.
        normal = {os.path.normpath(k): v for k, v in (files or {}).items()}
        files = {k: v for k, v in normal.items() if _lender.serve(os.fsdecode(k)) is None}
    result = _texsift.run(kind, inputs, name, options, files,
                          _lender.lend if _lender is not None else None, resolver,
                          _standard_output)
    if _given is None and result._status in _RAISED:
        # The keyword's fault, as TEXSIFT_COMMANDS's is the variable's.
        keyword, fault = result._option_fault
        raise ValueError(f"{keyword}: {fault}")
    if result._limit is not None:
        from ._archive import limit_message

        limit, subject = result._limit
        if _lender is not None:
            subject = _lender.member_name(subject)
        raise ValueError(limit_message(limit, keywords[limit], subject, _what))
    return result


@_run_keywords()
def filter(source, **options):
    """Filters source (bytes, or str encoded as UTF-8) as standard input; gives a Result."""
    return _run("text", [_bytes_like(source, "source")], None, **options)


@_run_keywords()
def filter_file(path, **options):
    """Filters the file the command line would for this name: "paper" tries
    "./paper.tex", then "./paper", along the search path. Gives a Result."""
    return _run("files", [_name(path, "path")], None, **options)


@_run_keywords()
def filter_files(paths, **options):
    """Filters files in order as one run, as the command line does with
    several names: LaTeX mode and the \\includeonly list carry over, and only
    the last file's end is judged. Gives a Result."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        raise TypeError("paths must be a list of paths; for one path use filter_file()")
    names = [_name(p, "a path in paths") for p in paths]
    return _run("files", names, None, **options)


class _Members:
    """The members of an opened archive as the filter asks for them, by
    their paths from the main file's directory: lent when asked (in place,
    decompressed again, expanded, or refused for their size), and a name in
    a message taken back to its member."""

    def __init__(self, paper, main):
        self._paper = paper
        self._directory = os.path.dirname(main.name)
        self._main = main.name
        self.lent = {}  # the members lent, in the order first asked for

    def serve(self, path):
        """The member a path in normal form names, or None."""
        return self._paper.served(path, self._directory)

    def lend(self, path):
        member = self.serve(os.path.normpath(path))
        if member is None:
            return None
        data = self._paper.bytes_of(member)
        self.lent.setdefault(member.name, None)
        return data

    def member_name(self, subject):
        if subject == self._main:
            return subject
        member = self._paper.resolve(subject, self._directory)
        return subject if member is None else member.name


@_run_keywords(max_file_bytes=64 << 20, max_read_bytes=512 << 20, max_text_bytes=256 << 20,
               max_warnings=1000)
def filter_archive(archive, *, main=None, **options):
    """Filters a paper's source archive in memory: a .tar, a compressed tar
    (.tar.gz, .tar.bz2, .tar.xz) or a gzipped single file, given as a path or
    as its bytes. Nothing is written to disk.

    The main file is the member named by main=, else a member that has
    \\begin{document} outside comments and \\documentclass (or
    \\documentstyle) before it, in it or in a file its preamble inputs (a
    few levels deep, names resolved from its directory, as TeX run there
    resolves them). Of several, the one nearest the top of the archive
    (fewest directories), then one named .tex, then the first in
    alphabetical order of the path. It is filtered as if the archive were
    unpacked and the command line run on it in the main file's directory:
    \\input and \\include names are served from the members (relative to
    that directory; of two members of one name, the later, as unpacking
    leaves it; links and devices are not served), then from include= if
    given, and never from the disk. A gzipped single file is the main file
    itself.

    The work is bounded for archives from anywhere. Members are read only
    as the main-file search and the filter ask for them, and read in place.
    max_file_bytes (64 MiB) is the most any one member may hold to be read;
    max_read_bytes (512 MiB) the bytes read in all: the members the search
    reads, a compressed archive's whole stream as it is decompressed, the
    search's resolving of \\input names (512 bytes for each member whose
    names it resolves from a candidate's directory, and the paths it looks
    up), and every member the filter reads, each time it reads it (a sparse
    member as it expands); max_text_bytes (256 MiB) the bytes of text.
    Past one, ValueError names the member and the limit. Warnings past
    max_warnings (1,000) are counted in Result.omitted_warnings, not kept.
    None lifts a limit.

    Raises ValueError when the bytes are neither a tar archive nor gzip
    data, when no member is a main file, or past a limit. The Result's
    main_file is the member's path in the archive; its truncated is True
    when the archive ends without its end marker (cut short, so members
    may be missing)."""
    return _filter_archive(archive, main=main, **options)[0]


def _filter_archive(archive, *, main, **options):
    """filter_archive(), and the names of the members the filter read, the
    main file first, in the order first asked for (texsift-corpus records
    them)."""
    from . import _archive

    if main is not None and not isinstance(main, str):
        raise TypeError(f"main must be a str, not {type(main).__name__}")
    limits = (_limit(options["max_file_bytes"], "max_file_bytes"),
              _limit(options["max_read_bytes"], "max_read_bytes"))
    paper = _archive.Paper(archive, limits)
    options["_what"] = "member"
    if paper.single is not None:
        if main is not None and main != paper.single_name:
            raise ValueError(f"main={main!r}: the archive is a single gzipped file")
        name = paper.single_name
        result = _run("text", [paper.single], os.fsencode(name) if name else None,
                      _read=paper.read, **options)
        read = [name] if name else []
    else:
        member = paper.main_file(main)
        source = paper.bytes_of(member)
        members = _Members(paper, member)
        result = _run("text", [source], os.fsencode(member.name), _lender=members,
                      _read=paper.read, **options)
        result._input_names = members.member_name  # locate() names members
        read = [member.name] + [n for n in members.lent if n != member.name]
        name = member.name
    result.main_file = name
    result.truncated = paper.truncated
    return result, read


class CommandLine(tuple):
    """The command line read as the program reads it: options (the keywords
    of filter()), files (the names to filter) and usage (True when an option
    letter asks for the usage text)."""

    __slots__ = ()

    def __new__(cls, options, files, usage):
        return super().__new__(cls, (options, files, usage))

    options = property(lambda self: self[0])
    files = property(lambda self: self[1])
    usage = property(lambda self: self[2])

    def __repr__(self):
        return f"CommandLine(options={self.options!r}, files={self.files!r}, usage={self.usage!r})"


def parse_command_line(argv):
    """Reads argv (argv[0] first, then options, then file names) as the
    program does: parse_command_line(["docsift", "-w", "paper"]).options is
    {"latex": False, "words": True, "program_name": "docsift", ...}, and the
    name "docsift" is what starts LaTeX mode when the options are run. The
    search path is not part of it: the command line takes it from TEXINPUT
    or TEXINPUTS."""
    if isinstance(argv, (str, bytes)):
        raise TypeError("argv must be a list of arguments, not a single str")
    args = [_name(a, "an argument in argv") for a in argv]
    options, files, usage = _texsift.parse_command_line(args)
    return CommandLine(options, files, usage)


def usage_text(program_name="texsift"):
    """The usage text the command line writes for an unknown option letter."""
    return _texsift.usage_text(_name(program_name, "program_name"))
