"""filter_archive: paper sources as arXiv ships them, read in memory, the
main file found, its includes served from the other members."""

import gzip
import io
import os
import tarfile

import pytest

import texsift

MAIN = (b"\\documentclass{article}\n\\begin{document}\nIntro: \\input{sec/intro}\n"
        b"\\include{ch1}\nEnd.\n\\end{document}\n")
PAPER = {"main.tex": MAIN, "sec/intro.tex": b"In $x$ it.\n", "ch1.tex": b"One.\n"}
PAPER_TEXT = b"article\n\nIntro: In  it.\n\nOne.\n\nEnd.\n\n"


def make_tar(files, compression="", prefix=""):
    """A tar archive in memory: files maps member names to bytes; a name
    ending in '/' is a directory."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:" + compression) as tar:
        for name, data in files.items():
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
    make_tar(PAPER, "gz", prefix="./"),                      # as many tars name their members
    make_tar({"sec/": None, **PAPER, "fig.pdf": b"%PDF-1.4\0\xff"}, "gz"),
    gzip.compress(make_tar(PAPER)),
], ids=["tar", "tar.gz", "tar.xz", "dot-slash", "with-directory-and-binary", "gzip-module"])
def test_tar_archives_are_filtered_with_their_includes(archive):
    r = texsift.filter_archive(archive)
    assert (r.text, r.stderr, r.status, r.main_file) == (PAPER_TEXT, b"", 0, "main.tex")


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


@pytest.mark.parametrize("members, main", [
    ({"defs.tex": b"\\begin{document}", "paper.tex": DOC, "ch.tex": b"\\documentclass"}, "paper.tex"),
    ({"a.tex": b"% \\documentclass{article}\n\\begin{document}", "b.tex": DOC}, "b.tex"),
    ({"a.tex": b"\\documentclassx\\begin{document}", "b.tex": DOC}, "b.tex"),
    ({"old.tex": b"\\documentstyle{article}\n\\begin {document}"}, "old.tex"),
    ({"paper/main.tex": DOC, "main.tex": DOC}, "main.tex"),        # fewest directories
    ({"a.ltx": DOC, "b.tex": DOC}, "b.tex"),                       # then a .tex name
    ({"b.tex": DOC, "a.tex": DOC, "c/a.tex": DOC}, "a.tex"),       # then the path
    ({"src/paper/ms.tex": DOC, "README": b"see ms"}, "src/paper/ms.tex"),
])
def test_main_file_choice(members, main):
    assert texsift.filter_archive(make_tar(members)).main_file == main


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
