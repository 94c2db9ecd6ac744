# The types of the package texsift, for type checkers and editors; the
# documentation is in the package itself (help(texsift.filter)).
#
# Every function takes the same run keywords, written out in each: those of
# the library's table of options (include/texsift/options.h, the module's
# OPTIONS), in its order, with its defaults and types. The test python.types
# holds this file to the package and to the table.

import os
from collections.abc import Callable, Iterable, Mapping
from typing import Any, ClassVar, Literal

__version__: str

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]
_Bytes = bytes | bytearray | memoryview | str
# ignore= and search_path=: one str of names, or a list of them.
_Names = _Path | Iterable[_Path]
# commands=: TEXSIFT_COMMANDS's text, or a mapping of names to letters.
_Commands = str | Mapping[str, str]
_Math = Literal["drop", "keep", "placeholder"]
# include=: a mapping of names to contents, or a callable that serves a name.
_Include = (
    Mapping[str, _Bytes]
    | Mapping[bytes, _Bytes]
    | Mapping[_Path, _Bytes]
    | Callable[[str], _Bytes | None]
)

DEFAULT_IGNORE: str
DEFAULT_SEARCH_PATH: str
RECOMMENDED_COMMANDS: str
RECOMMENDED_ENVIRONMENTS: str
RECOMMENDED_ENVIRONMENT_ARGUMENTS: str

class WarningKind:
    CANT_OPEN_FILE: ClassVar[WarningKind]
    CANT_OPEN_INPUT: ClassVar[WarningKind]
    CANT_OPEN_INCLUDE: ClassVar[WarningKind]
    INCLUDE_ONLY_TOO_LONG: ClassVar[WarningKind]
    TOO_MANY_NESTED: ClassVar[WarningKind]
    TOO_MANY_INPUTS: ClassVar[WarningKind]
    NUL_BYTE: ClassVar[WarningKind]
    KEPT_ARGUMENT_LIMIT: ClassVar[WarningKind]
    MACRO_LIMIT: ClassVar[WarningKind]
    __members__: ClassVar[dict[str, WarningKind]]
    def __init__(self, value: int) -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def value(self) -> int: ...
    @property
    def message(self) -> str: ...
    def __int__(self) -> int: ...
    def __index__(self) -> int: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

class Warning:
    @property
    def kind(self) -> WarningKind: ...
    @property
    def subject(self) -> str: ...
    @property
    def line(self) -> str: ...

class Result:
    @property
    def text(self) -> bytes: ...
    @property
    def text_str(self) -> str: ...
    @property
    def warnings(self) -> list[Warning]: ...
    @property
    def status(self) -> int: ...
    @property
    def error(self) -> str | None: ...
    @property
    def stderr(self) -> bytes: ...
    @property
    def omitted_warnings(self) -> int: ...
    main_file: str | None
    truncated: bool
    def locate(self, offset: int) -> tuple[str, int, int]: ...

class CommandLine(tuple[dict[str, Any], list[str], bool]):
    def __new__(cls, options: dict[str, Any], files: list[str], usage: bool) -> CommandLine: ...
    @property
    def options(self) -> dict[str, Any]: ...
    @property
    def files(self) -> list[str]: ...
    @property
    def usage(self) -> bool: ...

def filter(
    source: _Bytes,
    *,
    latex: bool = False,
    words: bool = False,
    cite: bool = False,
    space: bool = False,
    follow: bool = True,
    tex: bool = False,
    ignore: _Names | None = None,
    include: _Include | None = None,
    search_path: _Names | None = None,
    program_name: str = "texsift",
    unicode: bool = False,
    max_file_bytes: int | None = None,
    max_read_bytes: int | None = None,
    max_text_bytes: int | None = None,
    max_warnings: int | None = None,
    commands: _Commands | None = None,
    extra_ignore: _Names | None = None,
    body_only: bool = False,
    positions: bool = False,
    macros: bool = False,
    math: _Math = "drop",
) -> Result: ...
def filter_file(
    path: _Path,
    *,
    latex: bool = False,
    words: bool = False,
    cite: bool = False,
    space: bool = False,
    follow: bool = True,
    tex: bool = False,
    ignore: _Names | None = None,
    include: _Include | None = None,
    search_path: _Names | None = None,
    program_name: str = "texsift",
    unicode: bool = False,
    max_file_bytes: int | None = None,
    max_read_bytes: int | None = None,
    max_text_bytes: int | None = None,
    max_warnings: int | None = None,
    commands: _Commands | None = None,
    extra_ignore: _Names | None = None,
    body_only: bool = False,
    positions: bool = False,
    macros: bool = False,
    math: _Math = "drop",
) -> Result: ...
def filter_files(
    paths: Iterable[_Path],
    *,
    latex: bool = False,
    words: bool = False,
    cite: bool = False,
    space: bool = False,
    follow: bool = True,
    tex: bool = False,
    ignore: _Names | None = None,
    include: _Include | None = None,
    search_path: _Names | None = None,
    program_name: str = "texsift",
    unicode: bool = False,
    max_file_bytes: int | None = None,
    max_read_bytes: int | None = None,
    max_text_bytes: int | None = None,
    max_warnings: int | None = None,
    commands: _Commands | None = None,
    extra_ignore: _Names | None = None,
    body_only: bool = False,
    positions: bool = False,
    macros: bool = False,
    math: _Math = "drop",
) -> Result: ...
def filter_archive(
    archive: str | os.PathLike[str] | os.PathLike[bytes] | bytes | bytearray | memoryview,
    *,
    main: str | None = None,
    latex: bool = False,
    words: bool = False,
    cite: bool = False,
    space: bool = False,
    follow: bool = True,
    tex: bool = False,
    ignore: _Names | None = None,
    include: _Include | None = None,
    search_path: _Names | None = None,
    program_name: str = "texsift",
    unicode: bool = False,
    max_file_bytes: int | None = 67108864,
    max_read_bytes: int | None = 536870912,
    max_text_bytes: int | None = 268435456,
    max_warnings: int | None = 1000,
    commands: _Commands | None = None,
    extra_ignore: _Names | None = None,
    body_only: bool = False,
    positions: bool = False,
    macros: bool = False,
    math: _Math = "drop",
) -> Result: ...
def parse_command_line(argv: Iterable[_Path]) -> CommandLine: ...
def usage_text(program_name: _Path = "texsift") -> str: ...
