#!/usr/bin/env python3
"""texsift-corpus's throughput: papers/s and MB/s (of archives read) with
1, 2, 4 and 8 workers, in a local process pool and on a Dask LocalCluster,
and the share of the workers' time spent reading archives, filtering
(decompressing, the main-file search and the filter) and writing (JSON
encoding, compressing and writing the shards), from each run's report.

    PYTHONPATH=build/python python3 bench/corpus_bench.py [--papers N] [--source DIR]

The papers are made from the .tex files of DIR ($TEXSIFT_CORPUS, else
../shared/corpus beside the source tree): each is a small .tar.gz with a main file
that inputs one of the book's files, as many papers as --papers.
"""

import argparse
import io
import json
import os
import pathlib
import sys
import tarfile
import tempfile

from texsift import corpus


def make_papers(source, count, folder):
    files = sorted(p for p in pathlib.Path(source).rglob("*.tex"))
    if not files:
        sys.exit(f"no .tex files in {source}")
    for i in range(count):
        chapter = files[i % len(files)]
        main = (b"\\documentclass{book}\n\\begin{document}\n\\input{" + chapter.stem.encode()
                + b"}\n\\end{document}\n")
        buffer = io.BytesIO()
        with tarfile.open(fileobj=buffer, mode="w:gz") as tar:
            for name, data in (("main.tex", main), (chapter.name, chapter.read_bytes())):
                info = tarfile.TarInfo(name)
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
        (folder / f"paper{i:05d}.tar.gz").write_bytes(buffer.getvalue())


def one_run(papers, out, extra):
    status = corpus.main([str(papers), "-o", str(out), "--progress", "none", *extra])
    with open(out / "report.json") as f:
        report = json.load(f)
    assert report["written"] + report["failed"] == report["papers"], report
    return status, report


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--papers", type=int, default=2000)
    default_source = os.environ.get("TEXSIFT_CORPUS") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "corpus")
    parser.add_argument("--source", default=default_source)
    parser.add_argument("--workers", default="1,2,4,8")
    args = parser.parse_args()
    workers = [int(w) for w in args.workers.split(",")]
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        papers = scratch / "papers"
        papers.mkdir()
        make_papers(args.source, args.papers, papers)
        size = sum(p.stat().st_size for p in papers.iterdir())
        print(f"{args.papers} papers, {size / 1e6:.1f} MB of archives", file=sys.stderr)
        print("| where | workers | papers/s | MB/s | reading | filtering | writing |")
        print("| --- | ---: | ---: | ---: | ---: | ---: | ---: |")
        rows = [("process pool", n, ["--workers", str(n)]) for n in workers]
        try:
            from distributed import Client, LocalCluster  # noqa: F401
        except ImportError:
            print("no Dask: the LocalCluster rows are left out", file=sys.stderr)
        else:
            rows += [("Dask LocalCluster", n, None) for n in workers]
        for where, n, extra in rows:
            out = scratch / f"out-{where[0]}-{n}"
            if extra is None:
                from distributed import LocalCluster
                with LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
                    _, report = one_run(papers, out, ["--scheduler", cluster.scheduler_address])
            else:
                _, report = one_run(papers, out, extra)
            share = report["time_share"]
            print(f"| {where} | {n} | {report['papers_per_second']:.0f} | "
                  f"{report['mb_per_second']:.1f} | {share['reading']:.0%} | "
                  f"{share['filtering']:.0%} | {share['writing']:.0%} |", flush=True)


if __name__ == "__main__":
    main()
