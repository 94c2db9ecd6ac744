"""The Dask example on a local cluster of worker processes: a folder of
archives becomes one text file per paper, the same bytes as a sequential
run."""

import gzip
import io
import logging
import os
import pathlib
import sys
import tarfile

import pytest

distributed = pytest.importorskip(
    "distributed", reason="Dask's distributed is missing (Debian: python3-distributed)")

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples"
sys.path.insert(0, str(EXAMPLES))
import dask_corpus  # noqa: E402


def make_tar(files, mode="w:gz"):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode=mode) as tar:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def make_corpus(folder):
    folder.mkdir()
    suffixes = {".tar.gz": "w:gz", ".tar.bz2": "w:bz2", ".txz": "w:xz", ".tar": "w"}
    for i in range(12):
        main = (b"\\documentclass{article}\n\\begin{document}\n\\section{Paper %d}\n" % i
                + b"Text with $x_%d$ and \\cite{k%d}.\n\\input{sec/a}\n\\include{b}\n" % (i, i) * (i + 1)
                + b"\\begin{figure}dropped\\end{figure}\n\\end{document}\n")
        members = {"ms.tex": main, "sec/a.tex": b"Section a of %d.\n" % i}
        if i % 3:
            members["b.tex"] = b"Chapter b, \\emph{%d}.\n" % i
        suffix = list(suffixes)[i % len(suffixes)]
        (folder / f"2101.{i:05d}{suffix}").write_bytes(make_tar(members, suffixes[suffix]))
    (folder / "2101.00100.gz").write_bytes(gzip.compress(b"A single file, $y$ dropped.\n"))
    (folder / "2101.00101.tar.gz").write_bytes(make_tar({"notes.txt": b"no main file"}))
    (folder / "2101.00102.tar").write_bytes(
        make_tar({"m.tex": b"\\documentclass{a}\\begin{document}Open Erd\\H{o}s $math"}, "w"))
    (folder / "2101.00103.tgz").write_bytes(b"\x1f\x8b damaged")
    (folder / "notes.txt").write_bytes(b"not an archive")


def contents(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_local_cluster_matches_a_sequential_run(tmp_path, monkeypatch, capsys):
    corpus = tmp_path / "corpus"
    make_corpus(corpus)
    archives = dask_corpus.archives_in(corpus)
    assert len(archives) == 16
    options = {"latex": True}

    sequential_out = tmp_path / "sequential" / "text"  # filter_paper makes it
    sequential = [dask_corpus.filter_paper(a, str(sequential_out), options) for a in archives]

    # The worker processes import the example and the package from these.
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(
        [str(EXAMPLES), *filter(None, os.environ.get("PYTHONPATH", "").split(os.pathsep))]))
    cluster_out = tmp_path / "cluster"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        pids = client.run(os.getpid)
        # Batches of three, two out at a time: the window refills as they finish.
        rows = list(dask_corpus.run(client, archives, str(cluster_out), options, batch=3,
                                    in_flight=2))
        # The command line, on the same cluster, with main=, -w and unicode= passed on.
        code = dask_corpus.main([str(corpus), str(tmp_path / "named"), "--scheduler",
                                 cluster.scheduler_address, "--main", "m.tex", "--words",
                                 "--unicode"])
        out, err = capsys.readouterr()
        # Archives that all give their text (one of status 1 among them): status 0.
        good = tmp_path / "good"
        good.mkdir()
        for name in ("2101.00001.tar.bz2", "2101.00100.gz", "2101.00102.tar"):
            (good / name).write_bytes((corpus / name).read_bytes())
        good_code = dask_corpus.main([str(good), str(tmp_path / "good-text"), "--scheduler",
                                      cluster.scheduler_address])
        good_out, good_err = capsys.readouterr()

    assert len(set(pids.values())) == 2 and os.getpid() not in pids.values()
    assert sorted(rows) == sorted(sequential)
    assert contents(cluster_out) == contents(sequential_out)
    by_name = {row.paper: row for row in rows}
    assert by_name["2101.00101"][1:4] == (None, None, 0)
    assert by_name["2101.00101"].error.startswith("ValueError: no main file in the archive")
    assert by_name["2101.00103"].error.startswith("ValueError: the gzip data is damaged")
    assert by_name["2101.00102"][1:] == (1, "m.tex", len(b"aOpen Erdos "), None)
    assert by_name["2101.00100"][1:] == (0, "2101.00100", len(b"A single file,  dropped.\n"), None)
    assert by_name["2101.00004"].main_file == "ms.tex"
    assert contents(cluster_out)["2101.00004.txt"].count(b"Section a of 4.") == 5
    assert len(contents(cluster_out)) == len(archives) - 2  # no text where there is an error

    assert code == 1  # 15 archives stopped with an error
    lines = sorted(out.splitlines())
    assert len(lines) == 16 and lines[0].startswith("2101.00000\t\t\t0\tValueError: main='m.tex'")
    assert "2101.00102\t1\tm.tex\t12\t" in lines
    assert (tmp_path / "named" / "2101.00102.txt").read_bytes() == "Open\nErdős\n".encode()
    assert err.startswith("papers 16, errors 15, status 1: 1, bytes 12, seconds ")
    assert good_code == 0
    assert len(good_out.splitlines()) == 3 and "2101.00102\t1\tm.tex\t" in good_out
    assert good_err.startswith("papers 3, errors 0, status 1: 1, bytes ")



def test_macros_flag_learns_each_paper_s_macros():
    import argparse

    import texsift

    archive = make_tar({"main.tex": b"\\documentclass{article}\\newcommand{\\method}{FooNet}"
                                    b"\\begin{document}Our \\method.\\end{document}\n"})
    for macros, text in ((False, b"Our ."), (True, b"Our FooNet.")):
        args = argparse.Namespace(latex=False, words=False, cite=False, space=False,
                                  no_follow=False, tex=False, unicode=False, ignore=None,
                                  main=None, macros=macros)
        options = dask_corpus.options_of(args)
        assert options["macros"] is macros
        assert texsift.filter_archive(archive, body_only=True, **options).text.strip() == text
