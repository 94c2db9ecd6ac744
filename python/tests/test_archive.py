"""filter_archive: paper sources as arXiv ships them, read in memory, the
main file found, its includes served from the other members."""

import gzip
import io
import os
import posixpath
import random
import re
import tarfile

import pytest

import texsift
from texsift import _archive

MAIN = (b"\\documentclass{article}\n\\begin{document}\nIntro: \\input{sec/intro}\n"
        b"\\include{ch1}\nEnd.\n\\end{document}\n")
PAPER = {"main.tex": MAIN, "sec/intro.tex": b"In $x$ it.\n", "ch1.tex": b"One.\n"}
PAPER_TEXT = b"article\n\nIntro: In  it.\n\nOne.\n\nEnd.\n\n"


def make_tar(files, compression="", prefix=""):
    """A tar archive in memory: files maps member names to bytes, or a list
    of (name, bytes) pairs gives them in order, names repeated; a name
    ending in '/' is a directory, and a TarInfo in place of the bytes an
    entry of its own (a link, a device)."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:" + compression, format=tarfile.PAX_FORMAT) as tar:
        for name, data in (files.items() if isinstance(files, dict) else files):
            if isinstance(data, tarfile.TarInfo):
                data.name = prefix + name
                tar.addfile(data)
                continue
            info = tarfile.TarInfo(prefix + name.rstrip("/"))
            if name.endswith("/"):
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def make_gz(data, name=None):
    buffer = io.BytesIO()
    with gzip.GzipFile(filename=name or "", mode="wb", fileobj=buffer, mtime=0) as f:
        f.write(data)
    return buffer.getvalue()


@pytest.mark.parametrize("archive", [
    make_tar(PAPER),
    make_tar(PAPER, "gz"),
    make_tar(PAPER, "xz"),
    make_tar(PAPER, "bz2"),
    make_tar(PAPER, "gz", prefix="./"),                      # as many tars name their members
    make_tar({"sec/": None, **PAPER, "fig.pdf": b"%PDF-1.4\0\xff"}, "gz"),
    gzip.compress(make_tar(PAPER)),
], ids=["tar", "tar.gz", "tar.xz", "tar.bz2", "dot-slash", "with-directory-and-binary",
        "gzip-module"])
def test_tar_archives_are_filtered_with_their_includes(archive):
    r = texsift.filter_archive(archive)
    assert (r.text, r.stderr, r.status, r.main_file) == (PAPER_TEXT, b"", 0, "main.tex")
    assert (r.truncated, r.omitted_warnings) == (False, 0)


def test_gzipped_single_file_is_the_main_file(tmp_path):
    r = texsift.filter_archive(make_gz(b"Just $x$ text. \\input{ch1}\n", name="paper.tex"))
    assert (r.text, r.main_file) == (b"Just  text. \n", "paper.tex")
    assert r.warnings[0].line == "texsift: warning: can't open \\input file ch1\n"
    assert texsift.filter_archive(make_gz(b"A.\n")).main_file is None
    path = tmp_path / "2101.00001.gz"
    path.write_bytes(make_gz(b"A.\n"))
    assert texsift.filter_archive(path).main_file == "2101.00001"


def test_path_and_bytes_give_the_same_result(tmp_path):
    data = make_tar(PAPER, "gz")
    path = tmp_path / "paper.tar.gz"
    path.write_bytes(data)
    for archive in (path, str(path), data, bytearray(data), memoryview(data)):
        r = texsift.filter_archive(archive)
        assert (r.text, r.main_file) == (PAPER_TEXT, "main.tex")


DOC = b"\\documentclass{article}\\begin{document}x\\end{document}"


PREAMBLE = b"\\documentclass{book}\n\\usepackage{amsmath}\n"
CHAPTER = b"\\input{preamble}\n\\begin{document}\nChapter.\n\\end{document}\n"


@pytest.mark.parametrize("members, main", [
    ({"defs.tex": b"\\begin{document}", "paper.tex": DOC, "ch.tex": b"\\documentclass"}, "paper.tex"),
    ({"a.tex": b"% \\documentclass{article}\n\\begin{document}", "b.tex": DOC}, "b.tex"),
    ({"a.tex": b"\\documentclassx\\begin{document}", "b.tex": DOC}, "b.tex"),
    ({"old.tex": b"\\documentstyle{article}\n\\begin {document}"}, "old.tex"),
    # \documentclass in a file the preamble inputs, as a shared preamble has it
    ({"preamble.tex": PREAMBLE, "intro.tex": CHAPTER, "proofs.tex": CHAPTER}, "intro.tex"),
    ({"setup/all.tex": b"\\input setup/class\n", "setup/class.tex": PREAMBLE,
      "paper.tex": b"\\input{setup/all}\\begin{document}"}, "paper.tex"),
    # chapters in subfolders that compile alone, and the book that includes them
    ({"book/preamble.tex": PREAMBLE, "book/ch/one.tex": CHAPTER.replace(b"preamble", b"../preamble"),
      "book/main.tex": b"\\input{preamble}\\begin{document}\\include{ch/one}\\end{document}"},
     "book/main.tex"),
    ({"b/one.tex": CHAPTER, "b/preamble.tex": PREAMBLE, "a/two.tex": CHAPTER,
      "a/preamble.tex": b"no class"}, "b/one.tex"),
    ({"a.tex": b"50\\% \\begin{document}\\input{p}", "p.tex": PREAMBLE, "b.tex": DOC}, "b.tex"),
    ({"a.tex": b"\\input{p}50\\% \\begin{document}", "p.tex": PREAMBLE, "b.tex": DOC}, "a.tex"),
    ({"paper/main.tex": DOC, "main.tex": DOC}, "main.tex"),        # fewest directories
    ({"a.ltx": DOC, "b.tex": DOC}, "b.tex"),                       # then a .tex name
    ({"b.tex": DOC, "a.tex": DOC, "c/a.tex": DOC}, "a.tex"),       # then the path
    ({"src/paper/ms.tex": DOC, "README": b"see ms"}, "src/paper/ms.tex"),
])
def test_main_file_choice(members, main):
    assert texsift.filter_archive(make_tar(members)).main_file == main


@pytest.mark.parametrize("members", [
    {"ch1.tex": b"\\chapter{One}", "ch2.tex": b"\\section{Two}\\input{ch1}"},
    # \input names resolve from the main file's directory, not the including file's
    {"setup/all.tex": b"\\input{class}", "setup/class.tex": PREAMBLE,
     "paper.tex": b"\\input{setup/all}\\begin{document}"},
    # not in a comment, not after \begin{document}, not deeper than a few files
    {"p.tex": PREAMBLE, "a.tex": b"%\\input{p}\n\\begin{document}"},
    {"p.tex": PREAMBLE, "a.tex": b"\\begin{document}\\input{p}"},
    {"a.tex": b"\\begin{document}\\documentclass{article}"},
    {"p1.tex": b"\\input{p2}", "p2.tex": b"\\input{p3}", "p3.tex": b"\\input{p4}",
     "p4.tex": b"\\input{p5}", "p5.tex": PREAMBLE, "a.tex": b"\\input{p1}\\begin{document}"},
    {"a.tex": b"\\input{b}\\begin{document}", "b.tex": b"\\input{a}"},  # a cycle
], ids=["no-document", "resolved-from-main", "commented", "after-document", "class-after-document",
        "too-deep", "cycle"])
def test_layouts_with_no_main_file(members):
    with pytest.raises(ValueError, match="no main file"):
        texsift.filter_archive(make_tar(members))


def test_a_shared_preamble_is_filtered_with_the_chapter():
    members = {"preamble.tex": PREAMBLE, "ch2.tex": CHAPTER.replace(b"Chapter", b"Two"),
               "ch1.tex": CHAPTER.replace(b"Chapter", b"One"),
               "p1.tex": b"\\input{p2}", "p2.tex": b"\\input{p3}", "p3.tex": b"\\input{preamble}",
               "deep.tex": b"\\input{p1}\\begin{document}"}
    r = texsift.filter_archive(make_tar(members, "gz"))
    assert (r.main_file, r.text) == ("ch1.tex", b"book\namsmath\n\n\nOne.\n\n")
    # Four files away is still found.
    members["ch1.tex"] = members["ch2.tex"] = b""
    assert texsift.filter_archive(make_tar(members)).main_file == "deep.tex"


def test_includes_are_relative_to_the_main_files_directory():
    members = {
        "paper/ms.tex": b"\\documentclass{a}\\begin{document}\\input{ch1}\\input{../shared/m}\\input{sec/s}",
        "paper/ch1.tex": b"One.",
        "paper/sec/s.tex": b"Sec.",
        "shared/m.tex": b"Macros.",
        "ch1.tex": b"Wrong.",
    }
    r = texsift.filter_archive(make_tar(members, "gz"))
    assert (r.text, r.stderr, r.main_file) == (b"aOne.Macros.Sec.", b"", "paper/ms.tex")


def test_main_may_be_named():
    members = {"a.tex": DOC, "b.tex": b"\\input{a}B"}
    r = texsift.filter_archive(make_tar(members), main="b.tex", latex=True)
    assert (r.text, r.main_file) == (b"articlexB", "b.tex")
    assert texsift.filter_archive(make_tar(members), main="./b.tex").main_file == "b.tex"


def test_members_come_before_include_and_the_disk_is_never_read(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "ch1.tex").write_bytes(b"DISK")
    (tmp_path / "ch2.tex").write_bytes(b"DISK")
    archive = make_tar({"main.tex": b"\\documentclass{a}\\begin{document}\\input{ch1}\\input{ch2}\\input{ch3}",
                        "ch1.tex": b"Member."})
    r = texsift.filter_archive(archive, search_path=".")
    assert r.text == b"aMember."
    assert [w.subject for w in r.warnings] == ["ch2", "ch3"]
    r = texsift.filter_archive(archive, include={"ch1.tex": b"Extra.", "ch2.tex": b"Extra."})
    assert r.text == b"aMember.Extra."
    calls = []
    r = texsift.filter_archive(archive, include=lambda name: calls.append(name))
    assert calls[0] == "./ch2.tex" and not any("ch1" in c for c in calls)
    assert sorted(os.listdir(tmp_path)) == ["ch1.tex", "ch2.tex"]  # nothing written


def test_keywords_apply_to_the_archive():
    r = texsift.filter_archive(make_tar(PAPER), words=True, follow=False)
    assert r.text == b"article\nIntro\nEnd\n"


def test_an_unterminated_main_file_is_reported_not_raised():
    r = texsift.filter_archive(make_tar({"m.tex": b"\\documentclass{a}\\begin{document} $x"}))
    assert (r.status, r.error, r.main_file) == (1, "input contains an unterminated mode or environment", "m.tex")


@pytest.mark.parametrize("archive, kwargs, error, message", [
    (make_tar({"notes.tex": b"no document here", "x.tex": b"\\documentclass{a}"}), {}, ValueError,
     "no main file in the archive"),
    (make_tar({}), {}, ValueError, "no main file"),
    (b"\\documentclass{a}\\begin{document}", {}, ValueError, "neither a tar archive nor gzip data"),
    (b"", {}, ValueError, "neither a tar archive nor gzip data"),
    (make_tar(PAPER, "gz")[:40], {}, ValueError, "damaged"),
    (make_tar(PAPER, "bz2")[:40], {}, ValueError, "the bzip2 data is damaged"),
    (make_tar(PAPER, "xz")[:40], {}, ValueError, "the xz data is damaged"),
    (make_tar(PAPER), {"main": "nope.tex"}, ValueError, "main='nope.tex': no such file"),
    (make_gz(b"x", name="a.tex"), {"main": "b.tex"}, ValueError, "single gzipped file"),
    (make_tar(PAPER), {"main": 3}, TypeError, "main must be a str"),
    (12, {}, TypeError, "the archive must be a path or the archive's bytes"),
    (make_tar(PAPER), {"latex": "yes"}, TypeError, "latex must be True or False"),
])
def test_bad_archives_and_arguments(archive, kwargs, error, message):
    with pytest.raises(error, match=message):
        texsift.filter_archive(archive, **kwargs)


# -- bounded work on archives from anywhere ------------------------------------

BIG = b"%" * 5000  # a member larger than the limits set below


def entry(kind, **fields):
    info = tarfile.TarInfo()
    info.type = kind
    for name, value in fields.items():
        setattr(info, name, value)
    return info


@pytest.mark.parametrize("compression", ["", "gz"])
def test_a_member_nothing_asks_for_is_not_read(compression):
    members = {"big.tex": BIG, "data.bin": b"\0" * 3000, **PAPER}
    r = texsift.filter_archive(make_tar(members, compression), max_file_bytes=4000)
    assert (r.text, r.main_file) == (PAPER_TEXT, "main.tex")
    archive = make_tar({**members, "main.tex": MAIN.replace(b"End.", b"\\input{big}")}, compression)
    with pytest.raises(ValueError, match=r"^member 'big.tex' holds more than max_file_bytes=4000 bytes$"):
        texsift.filter_archive(archive, max_file_bytes=4000)
    with pytest.raises(ValueError, match="member 'big.tex' holds more than max_file_bytes=4000"):
        texsift.filter_archive(make_tar(members, compression), main="big.tex", max_file_bytes=4000)
    with pytest.raises(ValueError, match=r"no main file .*larger than max_file_bytes=10: 'big.tex'"):
        texsift.filter_archive(make_tar({"big.tex": DOC + BIG}, compression), max_file_bytes=10)
    assert texsift.filter_archive(archive, max_file_bytes=None).text.endswith(b"\n\n\n\n")


def test_a_member_of_a_compressed_tar_not_kept_is_read_again_when_asked():
    # A member with a NUL byte is no TeX source and is not kept; served, it
    # reads as the same member of a plain tar does.
    members = {"m.tex": b"\\documentclass{a}\\begin{document}\\input{fig.pdf}X", "fig.pdf": b"PDF\0x"}
    plain = texsift.filter_archive(make_tar(members))
    gz = texsift.filter_archive(make_tar(members, "gz"))
    assert (gz.text, gz.stderr) == (plain.text, plain.stderr) == (
        b"aPDFX", b"texsift: warning: NUL byte ends input fig.pdf\n")


MANY = b"\\documentclass{a}\\begin{document}" + b"x\\input{self}\\input{self}"


@pytest.mark.parametrize("members, limits, message", [
    # Every time the filter reads a member counts: one that inputs itself twice.
    ({"self.tex": MANY}, {"max_read_bytes": 2000},
     r"^reading member 'self.tex' passes max_read_bytes=2000 bytes read$"),
    ({"self.tex": MANY}, {"max_text_bytes": 300},
     r"^the text of member 'self.tex' passes max_text_bytes=300 bytes$"),
    # The bytes the main-file search reads count too.
    ({"a.tex": BIG, "b.tex": BIG, **PAPER}, {"max_read_bytes": 9000},
     r"^reading member 'b.tex' passes max_read_bytes=9000"),
], ids=["read", "text", "search"])
def test_limits_of_bytes_raise_naming_the_member(members, limits, message):
    for compression in ("", "gz"):
        with pytest.raises(ValueError, match=message):
            texsift.filter_archive(make_tar(members, compression), **limits)


def test_a_compressed_stream_counts_every_byte_decompressed():
    archive = make_tar({**PAPER, "zeros.bin": bytes(100000)}, "gz")  # a few hundred bytes
    with pytest.raises(ValueError, match="reading member 'zeros.bin' passes max_read_bytes=50000"):
        texsift.filter_archive(archive, max_read_bytes=50000, max_file_bytes=1000)
    assert texsift.filter_archive(archive, max_read_bytes=120000, max_file_bytes=1000).text == PAPER_TEXT
    # A gzipped single file larger than a member may be.
    with pytest.raises(ValueError, match="member 'paper.tex' holds more than max_file_bytes=5000"):
        texsift.filter_archive(make_gz(b"x" * 6000, name="paper.tex"), max_file_bytes=5000)
    # A long name in an extended header passes the limit where it is read.
    long_name = make_tar({"x" * 60000 + ".tex": b"", **PAPER}, "gz")
    with pytest.raises(ValueError, match="reading the archive at its start passes max_read_bytes"):
        texsift.filter_archive(long_name, max_read_bytes=20000)


def test_warnings_past_the_limit_are_counted_not_kept():
    names = ",".join(f"c{i}" for i in range(50)).encode()
    archive = make_tar({"m.tex": DOC.replace(b"x", b"\\includeonly{" + names + b"}")})
    r = texsift.filter_archive(archive, max_warnings=4)
    assert (len(r.warnings), r.omitted_warnings) == (4, 6)
    assert r.stderr == b"".join(b"texsift: warning: \\includeonly list is too long, ignoring c%d\n" % i
                                for i in range(40, 44))
    r = texsift.filter_archive(archive)
    assert (len(r.warnings), r.omitted_warnings) == (10, 0)


def test_duplicate_names_serve_the_last_entry():
    archive = make_tar([("m.tex", DOC.replace(b"x", b"\\input{a}\\input{b}")), ("a.tex", b"First"),
                        ("b.tex", b"B"), ("./a.tex", b"Last"),
                        ("b.tex", entry(tarfile.SYMTYPE, linkname="a.tex"))])
    r = texsift.filter_archive(archive)
    assert r.text == b"articleLast"
    assert [w.subject for w in r.warnings] == ["b"]  # a link is not served


@pytest.mark.parametrize("compression", ["", "gz"])
def test_links_devices_and_names_outside_are_not_served(compression):
    archive = make_tar({
        "m.tex": DOC.replace(b"x", b"\\input{s}\\input{h}\\input{d}\\input{../up}\\input{abs/in}"),
        "s.tex": entry(tarfile.SYMTYPE, linkname="/etc/passwd"),
        "h.tex": entry(tarfile.LNKTYPE, linkname="m.tex"),
        "d.tex": entry(tarfile.CHRTYPE, devmajor=1, devminor=3),
        "../up.tex": b"Climbed out.",
        "/abs/in.tex": b"Absolute.",
    }, compression)
    r = texsift.filter_archive(archive)
    assert r.text == b"articleAbsolute."
    assert [w.subject for w in r.warnings] == ["s", "h", "d", "../up"]


def test_an_archive_without_its_end_marker_says_so():
    whole = make_tar(PAPER)
    with tarfile.open(fileobj=io.BytesIO(whole)) as tar:
        last = tar.getmembers()[-1]
    end = last.offset_data + 512  # the last member's one block of data
    for archive in (whole[:end], whole[:end + 300]):  # cut at a member boundary, or in the marker
        r = texsift.filter_archive(archive)
        assert (r.text, r.status, r.truncated) == (PAPER_TEXT, 0, True)
    assert texsift.filter_archive(whole[:end + 512]).truncated is False
    cut = texsift.filter_archive(whole[:whole.index(b"One.\n") - 512])  # ch1.tex is lost
    assert (cut.truncated, [w.subject for w in cut.warnings]) == (True, ["ch1"])
    with pytest.raises(ValueError, match="damaged"):
        texsift.filter_archive(whole[:whole.index(b"One.\n") + 2])  # cut inside a member


def test_compressed_bytes_overwritten_are_found_by_the_stream_s_check():
    # Zeros in the middle of a gzip stream that still decompress (to other
    # bytes) are found by the CRC at its end, which is read through, not
    # taken for the paper's text.
    body = random.Random(1).randbytes(20000).hex().encode()
    whole = make_tar({"main.tex": b"\\documentclass{article}\\begin{document}" + body
                                  + b"\n\\end{document}\n"}, "gz")
    assert texsift.filter_archive(whole).status == 0
    found = 0
    for at in range(len(whole) // 10, len(whole) * 9 // 10, len(whole) // 40):
        damaged = whole[:at] + bytes(64) + whole[at + 64:]
        try:
            r = texsift.filter_archive(damaged)
        except ValueError as error:
            assert "the gzip data is damaged" in str(error)
            found += 1
            continue
        raise AssertionError(f"zeros at {at} not found: status {r.status}, {r.stderr!r}")
    assert found > 30


@pytest.mark.parametrize("kwargs, error, message", [
    ({"max_file_bytes": -1}, ValueError, "max_file_bytes must not be negative"),
    ({"max_read_bytes": "1"}, TypeError, "max_read_bytes must be None or an int"),
    ({"max_warnings": True}, TypeError, "max_warnings must be None or an int"),
])
def test_bad_limits(kwargs, error, message):
    with pytest.raises(error, match=message):
        texsift.filter_archive(make_tar(PAPER), **kwargs)
    with pytest.raises(error, match=message):
        texsift.filter(b"x", **kwargs)


def test_the_other_functions_take_the_limits_and_set_none():
    with pytest.raises(ValueError, match="^the text of input 'standard input' passes max_text_bytes=3"):
        texsift.filter(b"abcd", max_text_bytes=3)
    r = texsift.filter(b"\\input{a}" * 3, include={}, max_warnings=1)
    assert (len(r.warnings), r.omitted_warnings) == (1, 2)
    with pytest.raises(ValueError, match="^input 'ch1' holds more than max_file_bytes=15 bytes$"):
        texsift.filter(b"\\input{ch1}", include={"ch1.tex": b"x" * 16}, max_file_bytes=15)
    assert texsift.filter(b"\\input{a}" * 2000, include={}).omitted_warnings == 0


# -- work linear in the bytes read, and memory in the bytes kept ---------------

def test_the_main_file_search_resolves_a_preamble_once_for_each_directory():
    # Forty candidates input one preamble of 300 names. From one directory
    # its names are resolved once for all of them; from forty, forty times,
    # and the paths looked up count as bytes read.
    names = b"".join(b"\\input{q%d}\n" % i for i in range(300))
    one = make_tar({**{f"m{i}.tex": b"\\input{p}\\begin{document}" for i in range(40)},
                    "p.tex": names})
    dirs = make_tar({**{f"d{i}/m.tex": b"\\input{../p}\\begin{document}" for i in range(40)},
                     "p.tex": names})
    with pytest.raises(ValueError, match="no main file"):
        texsift.filter_archive(one, max_read_bytes=60000)
    with pytest.raises(ValueError, match=r"^reading member 'p.tex' passes max_read_bytes=60000 bytes read$"):
        texsift.filter_archive(dirs, max_read_bytes=60000)
    with pytest.raises(ValueError, match="no main file"):
        texsift.filter_archive(dirs, max_read_bytes=None)
    # A class within reach of them all is found, once.
    found = make_tar({**{f"d{i}/m.tex": b"\\input{../p}\\begin{document}" for i in range(40)},
                      "p.tex": names + b"\\input{../c}", "c.tex": PREAMBLE})
    assert texsift.filter_archive(found, max_read_bytes=60000).main_file == "d0/m.tex"


def test_a_class_four_files_away_by_any_way_is_found():
    # b.tex is met first through d.tex, five files from a class; through
    # a.tex it is three, and the preamble within four.
    members = {"m.tex": b"\\input{a}\\input{d}\\begin{document}", "a.tex": b"\\input{b}",
               "d.tex": b"\\input{e}", "e.tex": b"\\input{b}", "b.tex": b"\\input{c}",
               "c.tex": b"\\input{p}", "p.tex": PREAMBLE}
    assert texsift.filter_archive(make_tar(members)).main_file == "m.tex"
    members["c.tex"] = b"\\input{c2}"
    members["c2.tex"] = b"\\input{p}"
    with pytest.raises(ValueError, match="no main file"):
        texsift.filter_archive(make_tar(members))


# The comment test of the main-file search as it was: each command's line
# matched again from its start.
_OLD_CODE = re.compile(rb"(?:[^%\\\n]|\\.)*")


def _old_in_code(text, start, at):
    line = max(text.rfind(b"\n", start, at) + 1, start)
    return _OLD_CODE.fullmatch(text, line, at) is not None


def _old_facts(text, start, end):
    def first(pattern, stop):
        return next((m for m in pattern.finditer(text, start, stop)
                     if _old_in_code(text, start, m.start())), None)
    begin = first(_archive._BEGIN_DOCUMENT, end)
    head = begin.start() if begin else end
    has_class = first(_archive._DOCUMENT_CLASS, head) is not None
    inputs = [os.fsdecode(m.group(1)) for m in _archive._INPUT.finditer(text, start, head)
              if _old_in_code(text, start, m.start())]
    return begin is not None, has_class, inputs


_PIECES = [b"\\", b"\\\\", b"%", b"\\%", b"\n", b" ", b"\t", b"{", b"}", b"x", b"\0", b"\xe9",
           b"\\begin{document}", b"\\begin \n{document}", b"\\documentclass", b"\\documentstyle",
           b"\\documentclassx", b"\\input", b"\\input{p}", b"\\input x", b"\\inputx", b"p/q"]


def test_comments_are_read_as_before():
    rng = random.Random(7)
    for _ in range(20000):
        text = b"".join(rng.choice(_PIECES) for _ in range(rng.randrange(40)))
        start = rng.randrange(len(text) + 1)
        end = rng.randrange(start, len(text) + 1)
        begin, has_class, inputs = _old_facts(text, start, end)
        assert _archive._facts(text, start, end) == (begin, has_class, "\n".join(dict.fromkeys(inputs))), \
            (text, start, end)


class _Counted:
    """A pattern that counts the bytes it is given to match."""

    def __init__(self, pattern):
        self.pattern = pattern
        self.bytes = 0

    def match(self, text, pos, endpos):
        self.bytes += endpos - pos
        return self.pattern.match(text, pos, endpos)

    def fullmatch(self, text, pos, endpos):
        self.bytes += endpos - pos
        return self.pattern.fullmatch(text, pos, endpos)


@pytest.mark.parametrize("command", [b"\\begin{document}", b"\\input x"])
def test_a_long_comment_line_is_read_once(monkeypatch, command):
    member = b"%" + command * 400
    code = _Counted(_archive._CODE)
    monkeypatch.setattr(_archive, "_CODE", code)
    r = texsift.filter_archive(make_tar({"main.tex": DOC, "c.tex": member}))
    assert r.main_file == "main.tex"
    assert code.bytes <= 2 * len(member)


def sparse_tar(members, compression=""):
    """A tar of GNU sparse members (the pax form tarfile reads): members
    maps names to (size, [(offset, bytes), ...]), or to bytes for a member
    of its own."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:" + compression, format=tarfile.PAX_FORMAT) as tar:
        for name, value in members.items():
            info = tarfile.TarInfo(name)
            if isinstance(value, bytes):
                info.size = len(value)
                tar.addfile(info, io.BytesIO(value))
                continue
            size, pieces = value
            info.pax_headers = {"GNU.sparse.map": ",".join(f"{o},{len(d)}" for o, d in pieces),
                                "GNU.sparse.size": str(size)}
            stored = b"".join(d for _, d in pieces)
            info.size = len(stored)
            tar.addfile(info, io.BytesIO(stored))
    return buffer.getvalue()


def expanded(size, pieces):
    data = bytearray(size)
    for offset, piece in pieces:
        data[offset:offset + len(piece)] = piece
    return bytes(data)


SPARSE = {
    "main.tex": b"\\input{s}",
    "s.tex": (60000, [(0, b"\\documentclass{a}\\input{t}\n"), (50000, b"\\begin{document}Sparse.")]),
    "t.tex": (3000, [(0, b"T "), (2000, b"Hole.")]),
}


@pytest.mark.parametrize("compression", ["", "gz"])
def test_sparse_members_are_expanded_only_when_asked_for(compression):
    archive = sparse_tar(SPARSE, compression)
    unpacked = make_tar({k: v if isinstance(v, bytes) else expanded(*v) for k, v in SPARSE.items()},
                        compression)
    paper = _archive.Paper(archive, (None, None))
    assert [m.data is None for m in paper.members.values()] == [False, True, True]
    r, u = texsift.filter_archive(archive), texsift.filter_archive(unpacked)
    assert (r.main_file, r.text, r.stderr) == (u.main_file, u.text, u.stderr)
    assert (r.main_file, r.text) == ("s.tex", b"aT \n")
    # Counted as it is expanded, before: the search read s.tex and t.tex once.
    with pytest.raises(ValueError, match="reading member 's.tex' passes max_read_bytes=100000"):
        texsift.filter_archive(archive, max_read_bytes=100000)


def test_a_member_of_a_compressed_tar_is_read_in_pieces(monkeypatch):
    # Into one buffer of its size, never asked of the stream whole (and so
    # held twice while it is joined).
    sizes = []
    read = tarfile._Stream.read
    monkeypatch.setattr(tarfile._Stream, "read", lambda self, size: sizes.append(size) or read(self, size))
    members = {"main.tex": DOC.replace(b"x", b"\\input{big}"), "big.tex": b"%\n" * (3 << 20)}
    r = texsift.filter_archive(make_tar(members, "gz"))
    assert r.text == texsift.filter_archive(make_tar(members)).text == b"article" + b"\n" * (3 << 20)
    assert max(sizes) <= 1 << 20


def test_a_damaged_sparse_member_is_reported():
    archive = sparse_tar({"s.tex": (100, [(0, b"\\documentclass{a}\\begin{document}")])})
    cut = archive[:archive.index(b"\\documentclass") + 10]
    with pytest.raises(ValueError, match="the tar archive is damaged"):
        texsift.filter_archive(cut)


def test_members_are_lent_as_asked_for_not_handed_over_all(monkeypatch):
    # Of an archive of a thousand members the filter is handed none but
    # include='s, and served the two it asks for.
    handed, served = [], []
    run = texsift._texsift.run

    def spy(*args, **kwargs):
        handed.extend(a for a in args if isinstance(a, dict))  # the mapping of files

        def lender(lend):
            return lambda path: served.append(path) or lend(path)
        return run(*(lender(a) if isinstance(getattr(a, "__self__", None), texsift._Members) else a
                     for a in args), **kwargs)

    monkeypatch.setattr(texsift._texsift, "run", spy)
    members = {**PAPER, **{f"e{i}.tex": b"" for i in range(1000)}}
    r = texsift.filter_archive(make_tar(members, "gz"), include={"x.tex": b"X", "ch1.tex": b"no"})
    assert r.text == PAPER_TEXT
    assert handed == [{b"x.tex": b"X"}]
    assert served == ["./sec/intro.tex", "./ch1.tex"]
    paper = _archive.Paper(make_tar(members), (None, None))
    assert len({id(m.facts) for m in paper.members.values() if not m.size}) == 1


@pytest.mark.parametrize("seed", range(3))
def test_members_are_served_by_the_paths_they_had(seed):
    # By its path from the main file's directory, as the mapping of every
    # member to that path served it.
    rng = random.Random(seed)
    parts = ["a", "b", "x.tex", "..", ".", ""]
    names = {"/".join(rng.choice(parts[:3]) for _ in range(rng.randrange(1, 4))) for _ in range(30)}
    members = {n: b"" for n in names if not any(n.startswith(o + "/") for o in names)}
    paper = _archive.Paper(make_tar(members), (None, None))
    for directory in ["", "a", "a/b", "b/a/b"]:
        old = {(posixpath.relpath(m.name, directory) if directory else m.name): m
               for m in paper.members.values() if m.regular}
        for _ in range(300):
            path = os.path.normpath("/".join(rng.choice(parts) for _ in range(rng.randrange(1, 6))))
            assert paper.served(path, directory) is old.get(path), (directory, path)


@pytest.mark.parametrize("seed", range(40))
def test_the_main_file_is_found_as_before(seed):
    # Against the search as it was: each candidate's inputs followed afresh,
    # breadth first, each name resolved from the candidate's directory.
    rng = random.Random(seed)
    files = ["p", "q.tex", "x.y", ".h.tex", "a/p.tex", "a/m.tex", "a/b/q.tex", "b/m.tex", "m.tex"]
    inputs = ["p", "q", "x.y", ".h", "../p", "./p", "a/p", "a//p", "a/./p", "../a/p", "b/../p",
              "\\p", "/p", "q.tex", "..", "a/", "../../q", "m", "b/m"]
    members = {}
    for name in rng.sample(files, rng.randrange(3, len(files))):
        commands = [b"\\input{%s}" % rng.choice(inputs).encode() for _ in range(rng.randrange(4))]
        commands += rng.sample([b"\\documentclass{a}", b"\\begin{document}", b"%\n", b""], 2)
        rng.shuffle(commands)
        members[name] = b"".join(commands)
    archive = make_tar(members)
    paper = _archive.Paper(archive, (None, None))

    def has_class(candidate):
        directory = posixpath.dirname(candidate.name)
        seen, level = {candidate.name}, [candidate]
        for depth in range(_archive._PREAMBLE_DEPTH + 1):
            following = []
            for member in level:
                facts = _old_facts(members[member.name], 0, len(members[member.name]))
                if facts[1]:
                    return True
                for name in facts[2]:
                    found = paper.resolve(name, directory)
                    if found is not None and found.name not in seen:
                        seen.add(found.name)
                        following.append(found)
            level = following
        return False

    mains = [m.name for m in paper.members.values()
             if _old_facts(members[m.name], 0, len(members[m.name]))[0] and has_class(m)]
    if mains:
        assert texsift.filter_archive(archive).main_file == min(mains, key=_archive.main_order)
    else:
        with pytest.raises(ValueError, match="no main file"):
            texsift.filter_archive(archive)
