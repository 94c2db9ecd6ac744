"""Every end-to-end case of tests/cases/*.cases and tests/cases/posix/*.cases
(the module is built on POSIX), run through the module: the same stdout,
stderr and exit status as the command line, byte for byte.

Each case runs three ways: its files served by include= as a mapping, by a
callable, and written to a temporary directory and read from the disk. Its
TEXINPUT or TEXINPUTS becomes search_path, its arguments are read by
parse_command_line, and its argv0 gives program_name. The corpus's files,
when it is there, give the same through the module as through the program.
The cases of tests/cases/unicode/ run with unicode=True, which the command
line has not."""

import os
import subprocess
import unicodedata

import pytest

import casefile
import texsift
from conftest import CASES_DIR, corpus_files

# A case that says where standard output goes is about the program's own
# standard output; the module's text goes to memory.
CASE_DIRS = [CASES_DIR, CASES_DIR / "posix"]
CASES = [c for directory in CASE_DIRS for c in casefile.read_all(directory) if not c.output]
UNICODE_CASES = casefile.read_all(CASES_DIR / "unicode")


def search_path(case):
    # The case's environment is the program's whole environment.
    if b"TEXINPUT" in case.env:
        return case.env[b"TEXINPUT"]
    return case.env.get(b"TEXINPUTS", texsift.DEFAULT_SEARCH_PATH)


def run(case, include, unicode=False):
    """(stdout, stderr, status) of the case, through the module."""
    line = texsift.parse_command_line([case.argv0, *case.args])
    options = dict(line.options, search_path=search_path(case), unicode=unicode,
                   commands=os.fsdecode(case.env.get(b"TEXSIFT_COMMANDS", b"")),
                   extra_ignore=os.fsdecode(case.env.get(b"TEXSIFT_ENVIRONMENTS", b"")))
    math = os.fsdecode(case.env.get(b"TEXSIFT_MATH", b"")) or "drop"
    macros = os.fsdecode(case.env.get(b"TEXSIFT_MACROS", b""))
    program = options["program_name"]
    if line.usage:
        # The command line reads the search path before the options, and the
        # ignore list after them: only a bad search path wins over the usage.
        probe = texsift.filter(b"", search_path=options["search_path"], program_name=program)
        if probe.status:
            return b"", probe.stderr, probe.status
        return os.fsencode(texsift.usage_text(program)), b"", 0
    if include is not None:
        options["include"] = include
    if macros not in ("", "0", "1") or math not in ("drop", "keep", "placeholder"):
        # The variable is judged after everything else the run judges.
        try:
            texsift.filter(b"", **options)
        except ValueError as error:
            assert str(error).startswith("commands: "), error
            line = f"{program}: error: TEXSIFT_COMMANDS: {str(error)[len('commands: '):]}\n"
            return b"", os.fsencode(line), 1
        if macros not in ("", "0", "1"):
            # macros= is a bool: the value is the variable's fault alone.
            return b"", os.fsencode(f"{program}: error: TEXSIFT_MACROS: bad value {macros}\n"), 1
        with pytest.raises(ValueError, match="^math must be"):
            texsift.filter(b"", math=math, **options)
        return b"", os.fsencode(f"{program}: error: TEXSIFT_MATH: bad value {math}\n"), 1
    options["math"] = math
    options["macros"] = macros == "1"
    try:
        if line.files:
            result = texsift.filter_files(line.files, **options)
        else:
            result = texsift.filter(case.stdin, **options)
    except ValueError as error:
        # commands= is faulty where the variable is (after the search path
        # and the ignore list, which the Result reports): the program's
        # error, named for the keyword.
        message = str(error)
        assert message.startswith("commands: "), message
        line = f"{program}: error: TEXSIFT_COMMANDS: {message[len('commands: '):]}\n"
        return b"", os.fsencode(line), 1
    check_structure(result, program)
    return result.text, result.stderr, result.status


def check_structure(result, program):
    """The structured warnings and error say what the error stream says."""
    lines = []
    for w in result.warnings:
        assert w.line == f"{program}: warning: {w.kind.message} {w.subject}\n"
        lines.append(os.fsencode(w.line))
    if result.status:
        assert result.error
        lines.append(os.fsencode(f"{program}: error: {result.error}\n"))
    else:
        assert result.error is None
    assert result.stderr == b"".join(lines)


def served(case):
    """The case's files for include=; a directory is not served, and the one
    file outside the temporary directory the cases open is /dev/null."""
    return {**case.files, b"/dev/null": b""}


def mapping(case, tmp_path, monkeypatch):
    return served(case)


def callable_(case, tmp_path, monkeypatch):
    files = served(case)
    return lambda name: files.get(os.path.normpath(os.fsencode(name)))


def disk(case, tmp_path, monkeypatch):
    case.write_files(tmp_path)
    monkeypatch.chdir(tmp_path)
    return None


@pytest.mark.parametrize("how", [mapping, callable_, disk], ids=["mapping", "callable", "disk"])
@pytest.mark.parametrize("case", CASES, ids=[c.test_id for c in CASES])
def test_case(case, how, tmp_path, monkeypatch):
    include = how(case, tmp_path, monkeypatch)
    stdout, stderr, status = run(case, include)
    where = f"{case.file}:{case.line}"
    assert stdout == case.stdout, where
    assert stderr == case.stderr, where
    assert status == case.status, where


@pytest.mark.parametrize("case", UNICODE_CASES, ids=[c.test_id for c in UNICODE_CASES])
def test_unicode_case(case, tmp_path, monkeypatch):
    stdout, stderr, status = run(case, mapping(case, tmp_path, monkeypatch), unicode=True)
    where = f"{case.file}:{case.line}"
    assert (stdout, stderr, status) == (case.stdout, case.stderr, case.status), where


# The accent commands and the combining marks they stand for.
MARKS = {'"': "\u0308", "'": "\u0301", "`": "\u0300", "^": "\u0302", "~": "\u0303",
         "=": "\u0304", ".": "\u0307", "u": "\u0306", "v": "\u030c", "H": "\u030b",
         "c": "\u0327", "k": "\u0328", "r": "\u030a"}


def test_every_accent_on_every_letter_is_the_nfc_of_letter_and_mark():
    # The filter's own table against Python's Unicode database: a composed
    # character where there is one, else the letter and its mark.
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    for accent, mark in MARKS.items():
        source = " ".join(f"\\{accent}{{{letter}}}" for letter in letters) + "\n"
        expected = " ".join(unicodedata.normalize("NFC", letter + mark) for letter in letters)
        got = texsift.filter(source, unicode=True).text.decode("utf-8")
        assert got == expected + "\n", accent
        assert unicodedata.is_normalized("NFC", got)
        # The dotless i and j under an accent are the accented i and j.
        got = texsift.filter(f"\\{accent}{{\\i}} \\{accent}{{\\j}}", unicode=True).text
        assert got.decode("utf-8") == " ".join(
            unicodedata.normalize("NFC", base + mark) for base in "ij"), accent


def test_unicode_is_off_by_default_and_a_bool():
    source = b'Schr\\"odinger 10\\% \\ss{}'
    assert texsift.filter(source).text == b"Schrodinger 10 "
    assert texsift.filter(source, unicode=False).text == b"Schrodinger 10 "
    assert texsift.filter(source, unicode=True).text == "Schrödinger 10% ß".encode()
    with pytest.raises(TypeError, match="unicode"):
        texsift.filter(source, unicode=1)


@pytest.mark.parametrize("args", [["-n"], ["-l"], ["-w", "-s"]], ids=" ".join)
def test_the_corpus_gives_what_the_command_line_gives(args, texsift_binary, monkeypatch):
    files = corpus_files("the module was compared with the command line on the case files only")
    line = texsift.parse_command_line(["texsift", *args])
    for path in files:
        expected = subprocess.run([texsift_binary, *args, path.name], cwd=path.parent,
                                  capture_output=True, check=False)
        monkeypatch.chdir(path.parent)
        r = texsift.filter_file(path.name, **line.options)
        assert (r.text, r.stderr, r.status) == \
            (expected.stdout, expected.stderr, expected.returncode), path


def test_every_case_file_is_read():
    # A case file that reads as no case would make the test above vacuous.
    stems = {c.test_id.split("/")[0] for c in CASES}
    assert stems == {p.stem for directory in CASE_DIRS for p in directory.glob("*.cases")}
