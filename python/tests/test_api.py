"""The module's own surface: how include= is asked and answered, what the
keywords take, the errors of bad arguments, and the install."""

import os
import pathlib
import random
import subprocess
import sys
import sysconfig

import pytest

import texsift


def recorder(served=None):
    """A callable include= that records the names it is asked for."""
    calls = []

    def include(name):
        calls.append(name)
        return (served or {}).get(name)

    include.calls = calls
    return include


# -- include= ----------------------------------------------------------------


def test_callable_is_asked_the_candidates_in_order_until_one_is_served():
    include = recorder({"b/ch1": b"Found\n"})
    r = texsift.filter(b"\\input{ch1} \\input{x.sty}.", include=include, search_path=["a", "b"])
    assert include.calls == [
        "a/ch1.tex", "a/ch1", "b/ch1.tex", "b/ch1",
        "a/x.sty", "a/x.sty.tex", "b/x.sty", "b/x.sty.tex",
    ]
    assert r.text == b"Found\n ."
    assert [(w.kind, w.subject) for w in r.warnings] == [(texsift.WarningKind.CANT_OPEN_INPUT, "x.sty")]


def test_the_default_search_path_gives_the_documented_candidates():
    include = recorder()
    texsift.filter(b"\\input{ch1}", include=include, search_path=None)
    if "TEXINPUT" in os.environ or "TEXINPUTS" in os.environ:
        pytest.skip("TEXINPUT or TEXINPUTS is set here")
    assert include.calls == ["./ch1.tex", "./ch1", "/tdist/texinput/ch1.tex", "/tdist/texinput/ch1"]


@pytest.mark.parametrize("files, source, text", [
    ({"ch1.tex": b"One"}, b"\\input{ch1}", b"One"),            # "./ch1.tex" by its normal form
    ({"./ch1.tex": b"One"}, b"\\input{ch1}", b"One"),          # the exact candidate
    ({"sub//./ch.tex": b"Sub"}, b"\\input{sub/ch}", b"Sub"),   # a key in another form
    ({b"ch1.tex": b"One"}, b"\\input{ch1}", b"One"),           # bytes keys
    ({"ch1.tex": "Zw\u00f6lf"}, b"\\input{ch1}", "Zw\u00f6lf".encode()),  # str as UTF-8
    ({"ch1.tex": bytearray(b"One")}, b"\\input{ch1}", b"One"),
    ({"ch1": b"Bare", "ch1.tex": b"Tex"}, b"\\input{ch1}", b"Tex"),  # candidates in order
    ({"b/ch1.tex": b"B"}, b"\\input{a/../b/ch1}", b"B"),       # ".." in the name
    ({b"\xe9.tex": b"Latin"}, b"\\input{\xe9}", b"Latin"),      # a name that is not UTF-8
])
def test_mapping_serves_a_candidate_or_its_normal_form(files, source, text):
    r = texsift.filter(source, include=files)
    assert (r.text, r.stderr) == (text, b"")


def test_mapping_keeps_directories_of_the_search_path():
    r = texsift.filter(b"\\input{ch1}", include={"ch1.tex": b"One"}, search_path="sub")
    assert r.text == b""
    assert r.stderr == b"texsift: warning: can't open \\input file ch1\n"


def test_exact_candidate_wins_over_a_normal_form():
    r = texsift.filter(b"\\input{ch1}", include={"ch1.tex": b"Normal", "./ch1.tex": b"Exact"})
    assert r.text == b"Exact"


def test_include_replaces_the_disk_entirely(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "ch1.tex").write_bytes(b"Disk")
    (tmp_path / "paper.tex").write_bytes(b"P \\input{ch1}")
    assert texsift.filter(b"\\input{ch1}", search_path=".").text == b"Disk"
    r = texsift.filter(b"\\input{ch1}", search_path=".", include={})
    assert r.text == b"" and r.warnings[0].subject == "ch1"
    # The file named to filter_file is looked for through include= too.
    r = texsift.filter_file("paper", search_path=".", include={"paper.tex": b"Mem \\input{ch1}"})
    assert r.text == b"Mem " and r.warnings[0].kind == texsift.WarningKind.CANT_OPEN_INPUT
    assert texsift.filter_file("paper", search_path=".").text == b"P Disk"


def test_exception_in_the_callable_is_raised_after_the_run():
    calls = []

    def include(name):
        calls.append(name)
        raise KeyError(name)

    with pytest.raises(KeyError, match="ch1"):
        texsift.filter(b"\\input{ch1}\\input{ch2}", include=include)
    assert calls == ["./ch1.tex"]  # not asked again once it has failed


@pytest.mark.parametrize("answer", [5, ["One"], object(), "A lone \udc80 surrogate"])
def test_callable_returning_neither_bytes_nor_str_nor_none(answer):
    # A str with a lone surrogate has no UTF-8: as wrong an answer as an int.
    with pytest.raises(TypeError, match=r"include\('./ch1.tex'\) returned .*bytes, str or None"):
        texsift.filter(b"\\input{ch1}", include=lambda name: answer)


def test_callable_may_return_str_or_bytes_like():
    answers = {"./a.tex": "A\u00e9", "./b.tex": memoryview(b"B"), "./c.tex": bytearray(b"C")}
    r = texsift.filter(b"\\input{a}\\input{b}\\input{c}", include=answers.get)
    assert r.text == "A\u00e9BC".encode()


# -- the keywords ------------------------------------------------------------

DOC = b"\\begin{figure}F\\end{figure}\\begin{table}T\\end{table}\\begin{verbatim}$V$\\end{verbatim}."


@pytest.mark.parametrize("ignore, text", [
    (None, b"."),
    (texsift.DEFAULT_IGNORE, b"."),
    ("figure,table", b"$V$."),
    (["figure", "table"], b"$V$."),
    (("figure",), b"T$V$."),
    ([], b"FT$V$."),
    ("", b"FT$V$."),
])
def test_ignore_as_none_str_or_list(ignore, text):
    assert texsift.filter(DOC, latex=True, ignore=ignore).text == text


def test_ignore_beyond_ten_names_is_the_command_lines_error():
    r = texsift.filter(b"x", ignore=[f"e{i}" for i in range(11)])
    assert (r.status, r.text) == (1, b"")
    assert r.error == "The environtment list contains too many environments"
    assert texsift.filter(b"x", ignore=[f"e{i}" for i in range(10)]).status == 0


@pytest.mark.parametrize("commands", [
    "cref:p, href:pP",
    {"cref": "p", "href": "pP"},
])
def test_commands_as_str_or_dict(commands):
    r = texsift.filter(b"A \\cref{x} \\href{u}{the site} B\n", commands=commands)
    assert (r.text, r.status) == (b"A  the site B\n", 0)


@pytest.mark.parametrize("commands, message", [
    ("cref:q", "commands: bad entry cref:q"),
    ({"cref": ""}, "commands: bad entry cref:"),
    ({"a,b": "p"}, "commands: bad entry a,b:p"),
    ({"cite": "p"}, "commands: a built-in command cite"),
])
def test_commands_that_cannot_be_read_raise(commands, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        texsift.filter(b"x", commands=commands)


@pytest.mark.parametrize("extra_ignore", ["gather, align", ["gather", "align"]])
def test_extra_ignore_as_str_or_list(extra_ignore):
    doc = b"\\begin{gather}g\\end{gather}\\begin{align}a\\end{align}\\begin{figure}f\\end{figure}x"
    r = texsift.filter(doc, latex=True, extra_ignore=extra_ignore)
    assert r.text == b"x"
    r = texsift.filter(doc, latex=True, ignore=[], extra_ignore=extra_ignore)
    assert r.text == b"fx"


def test_body_only_keeps_the_lines_of_the_preamble():
    doc = b"\\documentclass{article}\n\\usepackage{x}\n\\begin{document}\nHello.\n"
    assert texsift.filter(doc, body_only=True).text == b"\n\n\nHello.\n"
    assert texsift.filter(b"no body\n", body_only=True).text == b"no body\n"


def test_search_path_as_str_or_list(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "b").mkdir()
    (tmp_path / "b" / "ch1.tex").write_bytes(b"B")
    for search_path in ("a;b", "a:b", ["a", "b"], [tmp_path / "a", tmp_path / "b"]):
        assert texsift.filter(b"\\input{ch1}", search_path=search_path).text == b"B", search_path


def test_search_path_none_reads_the_environment_as_the_command_line(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "lib").mkdir()
    (tmp_path / "lib" / "ch1.tex").write_bytes(b"Lib")
    monkeypatch.setenv("TEXINPUTS", "lib")
    monkeypatch.delenv("TEXINPUT", raising=False)
    assert texsift.filter(b"\\input{ch1}").text == b"Lib"
    monkeypatch.setenv("TEXINPUT", "")  # set but empty: no directory at all
    assert texsift.filter(b"\\input{ch1}").warnings[0].subject == "ch1"


def test_search_path_none_is_taken_from_os_environ_before_the_run(tmp_path, monkeypatch):
    # The run reads no environment itself (other threads may be writing it
    # while the filter runs without the GIL): what os.environ says holds,
    # also where the process's own environment was changed behind it.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "lib").mkdir()
    (tmp_path / "lib" / "ch1.tex").write_bytes(b"Lib")
    monkeypatch.delenv("TEXINPUTS", raising=False)
    monkeypatch.setenv("TEXINPUT", "lib")
    os.unsetenv("TEXINPUT")
    try:
        assert texsift.filter(b"\\input{ch1}").text == b"Lib"
    finally:
        os.putenv("TEXINPUT", "lib")
    monkeypatch.delenv("TEXINPUT")
    os.putenv("TEXINPUT", "lib")
    try:
        assert texsift.filter(b"\\input{ch1}").warnings[0].subject == "ch1"
    finally:
        os.unsetenv("TEXINPUT")


def test_program_name_names_the_messages_and_docsift_starts_in_latex_mode():
    r = texsift.filter(b"\\begin{figure}x\\end{figure}y\\input{nope}", program_name="docsift")
    assert r.text == b"y"
    assert r.warnings[0].line == "docsift: warning: can't open \\input file nope\n"
    assert texsift.filter(b"\\begin{figure}x\\end{figure}y").text == b"figurexfigurey"


def test_str_source_is_utf8():
    assert texsift.filter("Stra\u00dfe \\emph{gr\u00fcn}").text == "Stra\u00dfe gr\u00fcn".encode()


def test_result_of_an_error():
    r = texsift.filter(b"Hello $x")
    assert (r.text, r.status, r.warnings) == (b"Hello ", 1, [])
    assert r.error == "input contains an unterminated mode or environment"
    assert r.stderr == b"texsift: error: input contains an unterminated mode or environment\n"
    ok = texsift.filter(b"Hello")
    assert (ok.status, ok.error, ok.stderr, ok.main_file) == (0, None, b"", None)


def test_names_that_are_not_utf8_round_trip():
    r = texsift.filter(b"\\input{caf\xe9}")
    (w,) = r.warnings
    assert os.fsencode(w.subject) == b"caf\xe9"
    assert os.fsencode(w.line) == b"texsift: warning: can't open \\input file caf\xe9\n"
    assert r.stderr == os.fsencode(w.line)


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers' allocator ends the process when memory is refused")
def test_memory_that_runs_out_is_memory_error():
    # The text becomes a bytes object when it is asked for; memory refused
    # for it is MemoryError, as Python code expects.
    code = """if True:
        import resource, texsift
        r = texsift.filter(b"word " * (16 << 20))
        with open("/proc/self/statm") as f:
            size = int(f.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (size + (32 << 20), resource.RLIM_INFINITY))
        try:
            r.text
        except MemoryError:
            print("MemoryError")
    """
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, check=False)
    assert (run.stdout, run.returncode) == (b"MemoryError\n", 0), run.stderr


def test_no_document_raises():
    rng = random.Random(11)
    alphabet = b"\\{}$%&#^_~[]\n \0\xff\xe9abcdefgiknopt"
    documents = [b"", b"\0", b"\\", b"{" * 100000, b"$$" * 3, b"\\begin{verbatim}", b"\\input",
                 b"\\input{" + b"a" * 5000 + b"}", b"\\def\\x#1{", b"\\begin{document}\\include{"]
    documents += [bytes(rng.choice(alphabet) for _ in range(rng.randrange(200))) for _ in range(300)]
    for doc in documents:
        for latex in (False, True):
            r = texsift.filter(doc, latex=latex, include={})
            assert r.status in (0, 1) and isinstance(r.text, bytes)


# -- positions= ---------------------------------------------------------------


def test_locate_gives_file_line_and_column_in_characters():
    source = "Zw\u00f6lf \\emph{K\u00e4se}\nund $x$ Brot\n".encode()
    r = texsift.filter(source, latex=True, positions=True)
    assert r.text == "Zw\u00f6lf K\u00e4se\nund  Brot\n".encode()
    at = r.text.index("K\u00e4se".encode())
    assert r.locate(at) == ("standard input", 1, 13)
    assert r.locate(at + 2) == ("standard input", 1, 14)   # the second byte of \u00e4
    assert r.locate(r.text.index(b"Brot")) == ("standard input", 2, 9)
    assert r.locate(len(r.text) - 1) == ("standard input", 2, 13)


def test_locate_follows_included_files_as_the_search_found_them():
    r = texsift.filter(b"Main \\input{ch1} end\n", include={"ch1.tex": b"one\ntwo"},
                       positions=True)
    assert r.text == b"Main one\ntwo end\n"
    assert r.locate(5) == ("./ch1.tex", 1, 1)
    assert r.locate(r.text.index(b"two")) == ("./ch1.tex", 2, 1)
    assert r.locate(r.text.index(b" end")) == ("standard input", 1, 17)


def test_locate_in_files_from_the_disk(tmp_path):
    (tmp_path / "paper.tex").write_bytes(b"Title\n\\input{sec}\n")
    (tmp_path / "sec.tex").write_bytes(b"%\nSection\n")
    r = texsift.filter_file("paper", search_path=[str(tmp_path)], positions=True)
    assert r.text == b"Title\n\nSection\n\n"
    assert r.locate(0) == (str(tmp_path / "paper.tex"), 1, 1)
    assert r.locate(7) == (str(tmp_path / "sec.tex"), 2, 1)


def test_locate_in_an_archive_names_the_members(tmp_path):
    import io
    import tarfile

    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as tar:
        for name, data in [("paper/ms.tex", b"\\documentclass{article}\\begin{document}\n"
                                            b"Hello \\input{sec/intro}\n\\end{document}\n"),
                           ("paper/sec/intro.tex", b"Intro text\n")]:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
    r = texsift.filter_archive(buffer.getvalue(), positions=True)
    assert r.locate(r.text.index(b"Hello")) == ("paper/ms.tex", 2, 1)
    assert r.locate(r.text.index(b"Intro")) == ("paper/sec/intro.tex", 1, 1)


def test_locate_without_positions_or_outside_the_text_raises():
    with pytest.raises(ValueError, match="positions=True"):
        texsift.filter(b"abc").locate(0)
    r = texsift.filter(b"abc", positions=True)
    for offset in (3, -1, 1 << 70):
        with pytest.raises(IndexError):
            r.locate(offset)
    with pytest.raises(TypeError):
        texsift.filter(b"abc", positions=1)


# -- the command line's reading ----------------------------------------------


@pytest.mark.parametrize("argv, options, files, usage", [
    (["texsift", "paper"], {}, ["paper"], False),
    (["docsift", "-cw", "-n", "a", "b"], {"cite": True, "words": True, "follow": False,
                                          "program_name": "docsift"}, ["a", "b"], False),
    (["texsift", "-le", "figure", "-st", "x"], {"latex": True, "ignore": "figure", "space": True,
                                                "tex": True}, ["x"], False),
    (["texsift", "-e"], {"ignore": ""}, [], False),
    (["/usr/bin/texsift.exe", "-lq", "x"], {"latex": True}, [], True),
])
def test_parse_command_line(argv, options, files, usage):
    line = texsift.parse_command_line(argv)
    expected = {"latex": False, "words": False, "cite": False, "space": False, "follow": True,
                "tex": False, "ignore": texsift.DEFAULT_IGNORE, "program_name": "texsift"}
    expected.update(options)
    assert line.options == expected
    assert (line.usage, line.files) == (usage, files)
    texsift.filter(b"x", **line.options)  # the options are filter()'s keywords


def test_usage_text_names_the_program():
    assert texsift.usage_text("docsift").startswith(
        "\ndocsift [ -clnstw ] [ -e environment-list ] [ filename[.tex] ... ]\n")


# -- bad arguments -------------------------------------------------------------


@pytest.mark.parametrize("call, error, message", [
    (lambda: texsift.filter(5), TypeError, "source must be bytes or str, not int"),
    (lambda: texsift.filter(None), TypeError, "source must be bytes or str"),
    (lambda: texsift.filter(b"", True), TypeError, "positional"),
    (lambda: texsift.filter(b"", latex=1), TypeError, "latex must be True or False, not 1"),
    (lambda: texsift.filter(b"", follow="no"), TypeError, "follow must be True or False"),
    (lambda: texsift.filter(b"", colour=True), TypeError, "colour"),
    (lambda: texsift.filter(b"", ignore=5), TypeError, "ignore must be None, a str or a list"),
    (lambda: texsift.filter(b"", ignore=[None]), TypeError, "ignore must be a str or a list of str"),
    (lambda: texsift.filter(b"", ignore=["figure,table"]), ValueError, "cannot contain ','"),
    (lambda: texsift.filter(b"", ignore="a\0b"), ValueError, "NUL"),
    (lambda: texsift.filter(b"", search_path=["a;b"]), ValueError, "cannot contain ';'"),
    (lambda: texsift.filter(b"", search_path=["a:b"]), ValueError, "cannot contain ':'"),
    (lambda: texsift.filter(b"", search_path=3.5), TypeError, "search_path must be None"),
    (lambda: texsift.filter(b"", include=5), TypeError, "include must be a mapping"),
    (lambda: texsift.filter(b"", include={"a.tex": 5}), TypeError, r"include\['a.tex'\] must be bytes"),
    (lambda: texsift.filter(b"", include={5: b""}), TypeError, "a name in include must be a str"),
    (lambda: texsift.filter(b"", program_name=b"x"), TypeError, "program_name must be a str"),
    (lambda: texsift.filter_file(5), TypeError, "path must be a str, bytes or os.PathLike"),
    (lambda: texsift.filter_file("a\0b"), ValueError, "path must not contain a NUL"),
    (lambda: texsift.filter_files("paper"), TypeError, "use filter_file"),
    (lambda: texsift.filter_files([b"a", 2]), TypeError, "a path in paths"),
    (lambda: texsift.parse_command_line("texsift -l"), TypeError, "list of arguments"),
    (lambda: texsift.filter(b"", commands=5), TypeError, "commands must be None, a str or a dict"),
    (lambda: texsift.filter(b"", commands={"a": 1}), TypeError, "commands must map names"),
    (lambda: texsift.filter(b"", commands="a:p\0"), ValueError, "NUL"),
    (lambda: texsift.filter(b"", extra_ignore=5), TypeError, "extra_ignore must be None"),
    (lambda: texsift.filter(b"", extra_ignore=["a,b"]), ValueError, "cannot contain ','"),
    (lambda: texsift.filter(b"", body_only=1), TypeError, "body_only must be True or False"),
])
def test_bad_arguments(call, error, message):
    with pytest.raises(error, match=message):
        call()


# -- the install -----------------------------------------------------------------


def test_cmake_install_gives_an_importable_package(tmp_path):
    build = os.environ.get("TEXSIFT_BUILD_DIR")
    cmake = os.environ.get("TEXSIFT_CMAKE", "cmake")
    if not build:
        pytest.skip("TEXSIFT_BUILD_DIR does not name the build tree")
    prefix = tmp_path / "prefix"
    subprocess.run([cmake, "--install", build, "--prefix", str(prefix)], check=True,
                   stdout=subprocess.DEVNULL)
    # Where this interpreter installs packages under its own prefix, for
    # Debian's /usr/local/lib/python3.11/dist-packages: lib/python3.11/dist-packages.
    package_dir = prefix.joinpath(*pathlib.Path(sysconfig.get_path("platlib")).parts[-3:])
    installed = [str(p.parent.parent.relative_to(prefix)) for p in prefix.rglob("texsift/__init__.py")]
    assert installed == [str(package_dir.relative_to(prefix))], \
        "the package is not where this interpreter installs packages under a prefix " \
        "(TEXSIFT_PYTHON_INSTALL_DIR in the build's cache overrides that)"
    code = ("import texsift; print(texsift.__file__); "
            "print(texsift.filter(b'A \\\\emph{b}.', latex=True).text.decode())")
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True,
                         env={**os.environ, "PYTHONPATH": str(package_dir)}, cwd=tmp_path).stdout
    where, text = out.splitlines()
    assert where == str(package_dir / "texsift" / "__init__.py")
    assert text == "A b."
    for name in ("__init__.pyi", "py.typed", "__main__.py"):
        assert (package_dir / "texsift" / name).is_file(), name
