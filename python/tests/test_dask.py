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
    for i in range(12):
        main = (b"\\documentclass{article}\n\\begin{document}\n\\section{Paper %d}\n" % i
                + b"Text with $x_%d$ and \\cite{k%d}.\n\\input{sec/a}\n\\include{b}\n" % (i, i) * (i + 1)
                + b"\\begin{figure}dropped\\end{figure}\n\\end{document}\n")
        members = {"ms.tex": main, "sec/a.tex": b"Section a of %d.\n" % i}
        if i % 3:
            members["b.tex"] = b"Chapter b, \\emph{%d}.\n" % i
        (folder / f"2101.{i:05d}.tar.gz").write_bytes(make_tar(members))
    (folder / "2101.00100.gz").write_bytes(gzip.compress(b"A single file, $y$ dropped.\n"))
    (folder / "2101.00101.tar.gz").write_bytes(make_tar({"notes.txt": b"no main file"}))
    (folder / "2101.00102.tar").write_bytes(
        make_tar({"m.tex": b"\\documentclass{a}\\begin{document}Open $math"}, "w"))


def contents(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_local_cluster_matches_a_sequential_run(tmp_path, monkeypatch):
    corpus = tmp_path / "corpus"
    make_corpus(corpus)
    archives = dask_corpus.archives_in(corpus)
    options = {"latex": True}

    sequential_out = tmp_path / "sequential"
    sequential_out.mkdir()
    sequential = [dask_corpus.filter_paper(a, str(sequential_out), options) for a in archives]

    # The worker processes import the example and the package from these.
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(
        [str(EXAMPLES), *filter(None, os.environ.get("PYTHONPATH", "").split(os.pathsep))]))
    cluster_out = tmp_path / "cluster"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        pids = client.run(os.getpid)
        summaries = dask_corpus.run(client, archives, str(cluster_out), options)

    assert len(set(pids.values())) == 2 and os.getpid() not in pids.values()
    assert summaries == sequential
    assert contents(cluster_out) == contents(sequential_out)
    by_name = {s[0]: s for s in summaries}
    assert by_name["2101.00101"][1] == "error"
    assert by_name["2101.00102"][1] == 1
    assert by_name["2101.00100"][1:] == (0, "2101.00100", len(b"A single file,  dropped.\n"))
    assert contents(cluster_out)["2101.00004.txt"].count(b"Section a of 4.") == 5
    assert len(contents(cluster_out)) == len(archives) - 1  # no text for no main file
