"""Reads tests/cases/*.cases (the format is in tests/cases/README.md) for the
Python tests: each case as a Case of decoded bytes."""

import dataclasses
import pathlib
import re

_KEYS = {"args", "argv0", "env", "dir", "file", "stdin", "stdout", "stderr", "status"}
_REPEATABLE = {"env", "dir", "file"}
_SYMBOLS = {"⏎": b"\n", "␣": b" ", "⇥": b"\t"}
_TOKEN = re.compile(r"⏎|␣|⇥|⟨([0-9A-Fa-f]{2})⟩|⟨")


class CaseError(Exception):
    pass


def decode(value, where):
    """The bytes a value in the visible notation stands for."""
    out = bytearray()
    pos = 0
    for m in _TOKEN.finditer(value):
        out += value[pos:m.start()].encode("utf-8")
        token = m.group(0)
        if token == "⟨":
            raise CaseError(f"{where}: '⟨' not followed by two hex digits and '⟩'")
        out += bytes([int(m.group(1), 16)]) if m.group(1) else _SYMBOLS[token]
        pos = m.end()
    out += value[pos:].encode("utf-8")
    return bytes(out)


@dataclasses.dataclass
class Case:
    file: str
    line: int
    name: str
    args: list = dataclasses.field(default_factory=list)
    argv0: bytes = b"texsift"
    env: dict = dataclasses.field(default_factory=dict)
    dirs: list = dataclasses.field(default_factory=list)
    files: dict = dataclasses.field(default_factory=dict)
    stdin: bytes = b""
    stdout: bytes = b""
    stderr: bytes = b""
    status: int = 0

    @property
    def test_id(self):
        return f"{pathlib.Path(self.file).stem}/{re.sub(r'[^A-Za-z0-9_]+', '_', self.name)}"


def read(path):
    path = pathlib.Path(path)
    cases = []
    seen = set()
    case = None
    for number, raw in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        where = f"{path.name}:{number}"
        if raw.startswith("#") or raw == "":
            continue
        if raw.startswith("=== "):
            case = Case(file=str(path), line=number, name=raw[4:])
            cases.append(case)
            seen = set()
            continue
        m = re.fullmatch(r"([a-z0-9]+):(?: (.*))?", raw)
        if not m or m.group(1) not in _KEYS:
            raise CaseError(f"{where}: neither a case start, a key, a comment nor empty: {raw!r}")
        if case is None:
            raise CaseError(f"{where}: a key before the first ===")
        key, value = m.group(1), m.group(2) or ""
        if raw != raw.rstrip(" \t\r"):
            raise CaseError(f"{where}: a raw blank at the end of the line")
        if key in seen and key not in _REPEATABLE:
            raise CaseError(f"{where}: {key} given twice")
        seen.add(key)
        if key == "args":
            case.args = [b"" if a == '""' else decode(a, where) for a in value.split(" ") if a]
        elif key == "argv0":
            case.argv0 = decode(value, where)
        elif key == "env":
            name, _, val = decode(value, where).partition(b"=")
            case.env[name] = val
        elif key == "dir":
            case.dirs.append(decode(value, where))
        elif key == "file":
            if " = " in value:
                name, contents = value.split(" = ", 1)
            elif value.endswith(" ="):
                name, contents = value[:-2], ""
            else:
                raise CaseError(f"{where}: file: needs 'path = contents'")
            case.files[decode(name, where)] = decode(contents, where)
        elif key == "status":
            case.status = int(value)
        else:
            setattr(case, key, decode(value, where))
    return cases


def read_all(directory):
    cases = []
    for path in sorted(pathlib.Path(directory).glob("*.cases")):
        cases.extend(read(path))
    return cases
