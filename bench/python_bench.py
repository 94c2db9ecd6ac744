#!/usr/bin/python3
"""Throughput of the Python module next to the command line's, its speed-up
with threads, and the cost per paper for small documents.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [build-dir] [corpus-dir]

The corpus is corpus-dir, else the folder TEXSIFT_CORPUS names, else
../shared/corpus beside the source tree. Its .tex files (in its folders too)
are read into memory and concatenated to about 50 MB (as bench/run.sh does); texsift.filter runs on those bytes, and the command
line on the same bytes in a file. The thread figures filter the corpus's
files, 30 times over, as separate documents on a ThreadPoolExecutor. The
per-paper figures filter a document of about 4 KB. Each figure is the best
of three runs.
"""

import concurrent.futures
import datetime
import io
import os
import pathlib
import subprocess
import sys
import tarfile
import tempfile
import time

import texsift

build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
here = pathlib.Path(__file__).resolve().parent
corpus_dir = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else
                          os.environ.get("TEXSIFT_CORPUS") or
                          here.parent.parent / "shared" / "corpus")
program = build / "texsift"
if not os.access(program, os.X_OK):
    sys.exit(f"no program at {program}: build first")
papers = [p.read_bytes() for p in sorted(corpus_dir.rglob("*.tex"))]
if not papers:
    sys.exit(f"no .tex files in {corpus_dir}")


def best(run, repeat=3):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def report(name, size, seconds):
    print(f"{name:<30} {size / 1e6:7.1f} MB {seconds:7.2f} s {size / 1e6 / seconds:8.1f} MB/s")


print(f"# {datetime.date.today()}, {os.cpu_count()} cores, corpus {corpus_dir} "
      f"({len(papers)} files, {sum(map(len, papers)) / 1e6:.1f} MB)")

# One big document in memory, and the command line on the same bytes.
joined = b"".join(papers)
big = joined * (50_000_000 // len(joined) + 1)
with tempfile.TemporaryDirectory() as work:
    path = os.path.join(work, "corpus.tex")
    with open(path, "wb") as f:
        f.write(big)
    for flags, keywords in (([], {}), (["-w"], {"words": True}), (["-l"], {"latex": True})):
        label = " ".join(["-n", *flags])
        report(f"texsift.filter {label}", len(big),
               best(lambda: texsift.filter(big, follow=False, **keywords)))
        report(f"command line {label}", len(big),
               best(lambda: subprocess.run([program, "-n", *flags, path], check=False,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))

# Threads: the corpus's files as separate documents.
documents = papers * 30
total = sum(map(len, documents))


def filter_all(threads):
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        for _ in pool.map(lambda d: texsift.filter(d, follow=False), documents, chunksize=4):
            pass


single = None
for threads in (1, 2, 4, 8):
    seconds = best(lambda: filter_all(threads))
    single = single or seconds
    print(f"{'threads ' + str(threads):<30} {total / 1e6:7.1f} MB {seconds:7.2f} s "
          f"{total / 1e6 / seconds:8.1f} MB/s  speed-up {single / seconds:4.2f}")

# Per paper: a small document, in process and as a subprocess.
small = joined[:4096]
small = small[: small.rfind(b"\n") + 1]
buffer = io.BytesIO()
with tarfile.open(fileobj=buffer, mode="w:gz") as tar:
    for name, data in (("ms.tex", b"\\documentclass{article}\\begin{document}\\input{a}\n"),
                       ("a.tex", small)):
        info = tarfile.TarInfo(name)
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
archive = buffer.getvalue()


def per_call(run, count):
    return best(lambda: [run() for _ in range(count)]) / count


calls = (
    ("texsift.filter", lambda: texsift.filter(small, follow=False), 5000),
    ("texsift.filter_archive .tar.gz", lambda: texsift.filter_archive(archive), 2000),
    ("subprocess texsift -n", lambda: subprocess.run([program, "-n"], input=small, check=False,
                                                     stdout=subprocess.PIPE), 300),
)
for name, run, count in calls:
    print(f"{name + ' ' + str(len(small)) + ' B':<30} {per_call(run, count) * 1e6:9.1f} us per paper")
