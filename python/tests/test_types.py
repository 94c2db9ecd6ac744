"""The type information the package ships, texsift/__init__.pyi, against the
package itself: every public name, every parameter of every function with
its default, every field of Result and Warning and every WarningKind; the
documentation of every keyword; and a type checker reading it as a user's
checker would."""

import ast
import inspect
import os
import pathlib
import re
import subprocess
import sys

import pytest

import texsift

PACKAGE_DIR = pathlib.Path(texsift.__file__).parent
STUB = ast.parse((PACKAGE_DIR / "__init__.pyi").read_text(encoding="utf-8"))

FUNCTIONS = {n: getattr(texsift, n) for n in texsift.__all__
             if inspect.isfunction(getattr(texsift, n))}
CLASSES = {n: getattr(texsift, n) for n in texsift.__all__ if inspect.isclass(getattr(texsift, n))}


def stub_names(body):
    """The names a stub body declares: functions, classes and annotated
    variables."""
    names = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names[node.target.id] = node
    return names


STUB_NAMES = stub_names(STUB.body)


def stub_parameters(function):
    """(name, kind, default) of a stub function's parameters, whose defaults
    the stub writes out."""
    a = function.args
    positional = [(p, inspect.Parameter.POSITIONAL_ONLY) for p in a.posonlyargs]
    positional += [(p, inspect.Parameter.POSITIONAL_OR_KEYWORD) for p in a.args]
    defaults = [inspect.Parameter.empty] * (len(positional) - len(a.defaults)) + a.defaults
    params = [(p, kind, d) for (p, kind), d in zip(positional, defaults)]
    if a.vararg:
        params.append((a.vararg, inspect.Parameter.VAR_POSITIONAL, inspect.Parameter.empty))
    params += [(p, inspect.Parameter.KEYWORD_ONLY, d if d is not None else inspect.Parameter.empty)
               for p, d in zip(a.kwonlyargs, a.kw_defaults)]
    if a.kwarg:
        params.append((a.kwarg, inspect.Parameter.VAR_KEYWORD, inspect.Parameter.empty))
    return [(p.arg, kind, d if d is inspect.Parameter.empty else ast.literal_eval(d))
            for p, kind, d in params]


def test_every_public_name_is_in_the_stub():
    assert set(texsift.__all__) | {"__version__"} <= set(STUB_NAMES)


@pytest.mark.parametrize("name", sorted(FUNCTIONS))
def test_the_stub_has_every_parameter_with_its_default(name):
    actual = [(p.name, p.kind, p.default)
              for p in inspect.signature(FUNCTIONS[name]).parameters.values()]
    assert stub_parameters(STUB_NAMES[name]) == actual, f"the stub's {name}() differs"


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_the_stub_has_every_field_of_the_class(name):
    declared = {n for n in stub_names(STUB_NAMES[name].body) if not n.startswith("_")}
    actual = {n for n in vars(CLASSES[name]) if not n.startswith("_")}
    assert declared == actual, f"the stub's class {name} differs"


@pytest.mark.parametrize("name", sorted(FUNCTIONS))
def test_help_documents_every_keyword(name):
    function = FUNCTIONS[name]
    keywords = [p.name for p in inspect.signature(function).parameters.values()
                if p.kind is inspect.Parameter.KEYWORD_ONLY]
    missing = [k for k in keywords if f"{k}=" not in (function.__doc__ or "")]
    assert not missing, f"help(texsift.{name}) does not document {missing}"


# What a user writes, every function and field used as documented: the
# checker must accept it under --strict. Then mistakes it must report, each
# on its line.
GOOD = '''\
import pathlib
import texsift

r: texsift.Result = texsift.filter(b"A \\\\cite{k}.", latex=True, words=False, cite=True,
                                   space=False, follow=False, tex=False, ignore=["figure"],
                                   include={"ch1.tex": b"One"}, search_path="a;b",
                                   program_name="docsift")
text: bytes = r.text
decoded: str = r.text_str
status: int = r.status
error: str | None = r.error
stderr: bytes = r.stderr
main: str | None = r.main_file
for w in r.warnings:
    kind: texsift.WarningKind = w.kind
    message: str = kind.message
    subject: str = w.subject + w.line
texsift.filter("str source", include=lambda name: None, ignore=None)
texsift.filter_file(pathlib.Path("paper"), include={b"ch1.tex": "One"})
texsift.filter_files(["a", b"b"], search_path=["x", pathlib.Path("y")])
texsift.filter_archive(b"...", main="ms.tex")
line: texsift.CommandLine = texsift.parse_command_line(["docsift", "-w", "paper"])
files: list[str] = line.files
texsift.filter_files(line.files, **line.options)
version: str = texsift.__version__ + texsift.DEFAULT_IGNORE + texsift.usage_text("docsift")
same: bool = texsift.WarningKind.NUL_BYTE == r.warnings[0].kind
'''
BAD = '''\
import texsift

texsift.filter(b"", colour=True)
texsift.filter(b"", latex="yes")
texsift.filter_file(5)
texsift.filter(b"").txt
texsift.filter(b"").status = 2
texsift.WarningKind.NO_SUCH_KIND
'''


def mypy(tmp_path, source):
    """The error lines (line, message) mypy reports on source."""
    pytest.importorskip("mypy", reason="mypy is missing for this Python (python3-mypy)")
    program = tmp_path / "user.py"
    program.write_text(source)
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
         "--cache-dir", str(tmp_path / "cache"), str(program)],
        capture_output=True, text=True, cwd=tmp_path,
        env={**os.environ, "MYPYPATH": str(PACKAGE_DIR.parent)})
    assert run.returncode in (0, 1), run.stderr
    return [(int(m.group(1)), m.group(2)) for m in
            re.finditer(r"^user\.py:(\d+): error: (.*)$", run.stdout, re.MULTILINE)]


def test_a_type_checker_accepts_every_documented_use(tmp_path):
    assert mypy(tmp_path, GOOD) == []


def test_a_type_checker_reports_mistakes(tmp_path):
    errors = mypy(tmp_path, BAD)
    assert [line for line, _ in errors] == [3, 4, 5, 6, 7, 8], errors


# The run keywords against the library's table of options (OPTIONS): the
# stub, the signatures, help() and the guide must name the same keywords,
# in the same order where they are written as a signature, with the same
# defaults and (in the stub) the same types.
OPTIONS = texsift._texsift.OPTIONS
OPTION_NAMES = [o["name"] for o in OPTIONS]
OPTION_DEFAULTS = {o["name"]: ast.literal_eval(o["default"]) for o in OPTIONS}
RUN_FUNCTIONS = ["filter", "filter_file", "filter_files", "filter_archive"]
# filter_archive's own keyword, and its limits for archives from anywhere.
OWN_KEYWORDS = {"filter_archive": ["main"]}
OWN_DEFAULTS = {"filter_archive": {"max_file_bytes": 64 << 20, "max_read_bytes": 512 << 20,
                                   "max_text_bytes": 256 << 20, "max_warnings": 1000}}


def test_every_run_function_is_in_the_stub():
    assert set(RUN_FUNCTIONS) <= set(STUB_NAMES)


@pytest.mark.parametrize("name", RUN_FUNCTIONS)
def test_the_stub_writes_the_tables_keywords(name):
    a = STUB_NAMES[name].args
    keywords = [(p.arg, ast.unparse(p.annotation), ast.literal_eval(d))
                for p, d in zip(a.kwonlyargs, a.kw_defaults)]
    defaults = {**OPTION_DEFAULTS, **OWN_DEFAULTS.get(name, {})}
    table = [(o["name"], o["python_type"], defaults[o["name"]]) for o in OPTIONS]
    own = OWN_KEYWORDS.get(name, [])
    assert [k for k, _, _ in keywords[:len(own)]] == own
    assert keywords[len(own):] == table, f"the stub's {name}() differs from the table"


@pytest.mark.parametrize("name", RUN_FUNCTIONS)
def test_the_signature_is_the_tables(name):
    parameters = [p for p in inspect.signature(getattr(texsift, name)).parameters.values()
                  if p.kind is inspect.Parameter.KEYWORD_ONLY]
    own = OWN_KEYWORDS.get(name, [])
    defaults = {**OPTION_DEFAULTS, **OWN_DEFAULTS.get(name, {})}
    assert [p.name for p in parameters] == own + OPTION_NAMES
    assert {p.name: p.default for p in parameters[len(own):]} == defaults


def documented_keywords(text):
    """(keyword, default) of each line of a keyword list: "    name=default"."""
    return [(m.group(1), ast.literal_eval(m.group(2)))
            for m in re.finditer(r"^    (\w+)=(\S+)", text, re.MULTILINE)]


@pytest.mark.parametrize("name", RUN_FUNCTIONS)
def test_help_lists_the_tables_keywords(name):
    doc = getattr(texsift, name).__doc__
    if doc is None:
        pytest.skip("no docstrings under python -OO")
    listed = documented_keywords(doc)
    assert sorted(k for k, _ in listed) == sorted(OPTION_NAMES)
    # The list gives the defaults of filter(); filter_archive's own text
    # gives its limits.
    assert dict(listed) == OPTION_DEFAULTS


def test_the_guides_signature_is_the_tables():
    guide = (pathlib.Path(__file__).resolve().parents[2] / "docs" / "python.md").read_text()
    found = re.search(r"^texsift\.filter\(source, (.*?)\)$", guide, re.MULTILINE | re.DOTALL)
    assert found, "docs/python.md has no texsift.filter(source, ...) signature"
    written = [part.strip().split("=", 1) for part in found.group(1).split(",")]
    assert [k for k, _ in written] == OPTION_NAMES
    assert {k: ast.literal_eval(v) for k, v in written} == OPTION_DEFAULTS


def test_the_options_class_takes_the_tables_keywords():
    options = texsift._texsift.Options
    members = [o["name"] for o in OPTIONS if o["type"] != "hook"]
    made = options()
    for name in members:
        assert hasattr(made, name), name
    assert made.follow is True and made.max_warnings is None and made.program_name == b"texsift"
    made = options(latex=True, ignore=b"figure", max_text_bytes=5, commands=b"cref:p")
    assert (made.latex, made.ignore, made.max_text_bytes, made.commands) == (
        True, b"figure", 5, b"cref:p")
    for keyword in ("colour", "include"):
        with pytest.raises(TypeError, match=f"unexpected keyword argument '{keyword}'"):
            options(**{keyword: None})
    with pytest.raises(TypeError, match="latex must be True or False, not 1"):
        options(latex=1)
    with pytest.raises(TypeError, match="max_warnings must be None or an int"):
        options(max_warnings=True)
    with pytest.raises(ValueError, match="max_text_bytes must not be negative: -1"):
        options(max_text_bytes=-1)
    with pytest.raises(TypeError, match="commands must be None or bytes, not str"):
        options(commands="cref:p")


def test_a_faulty_option_is_known_by_its_status_not_its_message():
    # Options given whole, as python -m texsift gives them, are reported in
    # the Result, as the program reports them.
    given, _, _ = texsift._options({"commands": "cite:p"})
    result = texsift._run("text", [b""], None, _given=given)
    assert result._status == texsift._texsift.Status.BUILT_IN_COMMAND
    assert result._option_fault == ("commands", "a built-in command cite")
    assert result.error == "TEXSIFT_COMMANDS: a built-in command cite"
    paths = texsift.filter(b"", search_path=["a"] * 11)
    assert paths._status == texsift._texsift.Status.TOO_MANY_PATHS
    assert paths._option_fault == ("search_path", paths.error)
    assert texsift.filter(b"x")._option_fault is None
