"""Reads tests/cases/*.cases (the format is in tests/cases/README.md) for the
Python tests: each case, or each run of a case with runs, as a Case of
decoded bytes.

⟨usage:NAME⟩ stands for the usage text of the program named NAME; it is
taken from the built command line (TEXSIFT_BINARY), so that the module's
usage text is compared with the program's, not with itself."""

import dataclasses
import functools
import os
import pathlib
import re
import subprocess

_KEYS = {"args", "argv0", "env", "dir", "file", "stdin", "output", "stdout", "stderr", "status"}
_REPEATABLE = {"env", "dir", "file"}
_RUN_KEYS = {"args", "argv0", "output", "stdout", "stderr", "status"}
_SYMBOLS = {"⏎": b"\n", "␣": b" ", "⇥": b"\t"}
_TOKEN = re.compile(r"⏎|␣|⇥|⟨([0-9A-Fa-f]{2})⟩|⟨usage:([^⟩]*)⟩|⟨")


class CaseError(Exception):
    pass


@functools.lru_cache(maxsize=None)
def usage_of(name):
    """The usage text the built program writes when its name is `name`."""
    binary = os.environ.get("TEXSIFT_BINARY")
    if not binary or not os.access(binary, os.X_OK):
        raise CaseError("⟨usage:NAME⟩ needs TEXSIFT_BINARY, the built program")
    run = subprocess.run([name, "-W"], executable=binary, stdin=subprocess.DEVNULL,
                         capture_output=True, env={}, check=False)
    if run.returncode != 0 or run.stderr or not run.stdout.startswith(b"\n"):
        raise CaseError(f"{binary} -W as {name!r} gave no usage text")
    return run.stdout


def decode(value, where):
    """The bytes a value in the visible notation stands for."""
    out = bytearray()
    pos = 0
    for m in _TOKEN.finditer(value):
        out += value[pos:m.start()].encode("utf-8")
        token = m.group(0)
        if m.group(1):
            out.append(int(m.group(1), 16))
        elif m.group(2) is not None:
            name = decode(m.group(2), where)
            if not name:
                raise CaseError(f"{where}: ⟨usage:NAME⟩ needs a program name")
            out += usage_of(name)
        elif token == "⟨":
            raise CaseError(f"{where}: '⟨' not followed by two hex digits and '⟩' nor usage:NAME⟩")
        else:
            out += _SYMBOLS[token]
        pos = m.end()
    out += value[pos:].encode("utf-8")
    return bytes(out)


def _reduce(name):
    return re.sub(r"[^A-Za-z0-9_]+", "_", name)


@dataclasses.dataclass
class Case:
    file: str
    line: int
    name: str
    run: str = ""
    args: list = dataclasses.field(default_factory=list)
    argv0: bytes = b"texsift"
    env: dict = dataclasses.field(default_factory=dict)
    dirs: list = dataclasses.field(default_factory=list)
    files: dict = dataclasses.field(default_factory=dict)
    stdin: bytes = b""
    output: str = ""  # where standard output goes: "pipe", ">>path", or "" for a file of its own
    stdout: bytes = b""
    stderr: bytes = b""
    status: int = 0

    def write_files(self, directory):
        """Makes the case's directories and files under directory."""
        root = os.fsencode(directory)
        for d in self.dirs:
            os.makedirs(os.path.join(root, d), exist_ok=True)
        for name, contents in self.files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(contents)

    @property
    def test_id(self):
        base = f"{pathlib.Path(self.file).stem}/{_reduce(self.name)}"
        return f"{base}/{_reduce(self.run)}" if self.run else base


def _set(case, key, value, where):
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
    elif key == "output":
        case.output = value
    else:
        setattr(case, key, decode(value, where))


def read(path):
    path = pathlib.Path(path)
    cases = []
    base = None  # the case as given before its first ---
    runs = []    # its runs, each the base with its own keys laid over it
    seen = set()

    def end_case():
        if base is not None:
            cases.extend(runs if runs else [base])

    for number, raw in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        where = f"{path.name}:{number}"
        if raw.startswith("#") or raw == "":
            continue
        if raw != raw.rstrip(" \t\r"):
            raise CaseError(f"{where}: a raw blank at the end of the line")
        if raw.startswith("=== "):
            end_case()
            base = Case(file=str(path), line=number, name=raw[4:])
            runs, seen = [], set()
            continue
        if raw.startswith("--- "):
            if base is None:
                raise CaseError(f"{where}: a run before the first ===")
            runs.append(dataclasses.replace(base, line=number, run=raw[4:], args=list(base.args)))
            seen = set()
            continue
        m = re.fullmatch(r"([a-z0-9]+):(?: (.*))?", raw)
        if not m or m.group(1) not in _KEYS:
            raise CaseError(f"{where}: neither a case start, a run start, a key, a comment nor empty")
        if base is None:
            raise CaseError(f"{where}: a key before the first ===")
        key, value = m.group(1), m.group(2) or ""
        if runs and key not in _RUN_KEYS:
            raise CaseError(f"{where}: {key} belongs to the whole case, before its first ---")
        if key in seen and key not in _REPEATABLE:
            raise CaseError(f"{where}: {key} given twice")
        seen.add(key)
        _set(runs[-1] if runs else base, key, value, where)
    end_case()
    return cases


def read_all(directory):
    cases = []
    for path in sorted(pathlib.Path(directory).glob("*.cases")):
        cases.extend(read(path))
    return cases
