#!/usr/bin/python3
"""Archives per second of python/examples/dask_corpus.py on a local cluster
of 1, 2, 4 and 8 worker processes, against a plain loop in one process.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask_bench.py [CORPUS-DIR] [WORK-DIR]

The archives are made from the corpus's chapters (../shared/corpus/hott-book
beside the project by default, or TEXSIFT_CORPUS): each \\section of a
chapter becomes a paper, a main file that inputs the book's macros and the
section, with a figure of 8 KB of random bytes beside them. The papers are
made COPIES times over (40 by default), in the kinds arXiv ships: most as
.tar.gz, some as .tar, .tar.bz2, .tar.xz and a gzipped single file. They go
to WORK-DIR (a temporary directory by default), and the text to
WORK-DIR/out. The machine's speed may change while the figures are taken
(other work on it), so each cluster's runs alternate with runs of the loop,
three of each, and its speed-up is its best run against the best loop run
beside it. The loop runs in a process of its own, as a user's script would:
in this one the cluster's scheduler and client have threads that take the
interpreter's lock now and then. The cluster is started, and its workers
have imported the module, before the clock starts.
"""

import io
import logging
import subprocess
import os
import pathlib
import random
import re
import sys
import tarfile
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python" / "examples"))
import dask_corpus  # noqa: E402

COPIES = int(os.environ.get("COPIES", "40"))


def tar_bytes(members, mode):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode=mode) as tar:
        for name, data in members.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def make_archives(corpus, work):
    macros = (corpus / "macros.tex").read_bytes()
    sections = []
    for chapter in sorted(corpus.glob("*.tex")):
        text = chapter.read_bytes()
        pieces = re.split(rb"(?m)^(?=\\section)", text)
        sections += [p for p in pieces[1:] if len(p) > 2000]
    rng = random.Random(18)
    kinds = [".tar.gz"] * 6 + [".tar", ".tar.bz2", ".tar.xz", ".gz"]
    count = 0
    for copy in range(COPIES):
        for i, section in enumerate(sections):
            kind = kinds[(copy * len(sections) + i) % len(kinds)]
            main = (b"\\documentclass{book}\n\\input{macros}\n\\begin{document}\n"
                    b"\\input{body}\n\\end{document}\n")
            name = work / f"{copy:02d}{i:04d}.{count:05d}{kind}"
            if kind == ".gz":
                import gzip
                name.write_bytes(gzip.compress(main.replace(b"\\input{body}", section), mtime=0))
            else:
                members = {"ms.tex": main, "macros.tex": macros, "body.tex": section,
                           "fig1.png": rng.randbytes(8192)}
                mode = {".tar.gz": "w:gz", ".tar": "w", ".tar.bz2": "w:bz2", ".tar.xz": "w:xz"}[kind]
                name.write_bytes(tar_bytes(members, mode))
            count += 1
    return count


def alternate(first, second, repeat=3):
    """The best times of two measures taken one after the other, `repeat`
    times."""
    times = [(first(), second()) for _ in range(repeat)]
    return min(t[0] for t in times), min(t[1] for t in times)


def main():
    default_corpus = os.environ.get("TEXSIFT_CORPUS", str(ROOT.parent / "shared" / "corpus" / "hott-book"))
    corpus = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else default_corpus)
    temporary = tempfile.TemporaryDirectory()
    work = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else temporary.name)
    work.mkdir(parents=True, exist_ok=True)
    archives = dask_corpus.archives_in(work)
    if not archives:
        make_archives(corpus, work)
        archives = dask_corpus.archives_in(work)
    out = str(work / "out")
    size = sum(os.path.getsize(a) for a in archives)
    print(f"# {time.strftime('%Y-%m-%d')}, {os.cpu_count()} CPUs, load {os.getloadavg()[0]:.1f}; "
          f"{len(archives)} archives, {size / 1e6:.1f} MB, from {corpus.name}", flush=True)

    def loop():
        """The seconds of a plain loop over the archives, in a process of its own."""
        code = ("import sys, time, dask_corpus\n"
                "archives = dask_corpus.archives_in(sys.argv[1])\n"
                "start = time.perf_counter()\n"
                "rows = [dask_corpus.filter_paper(a, sys.argv[2]) for a in archives]\n"
                "assert not any(r.error for r in rows)\n"
                "print(time.perf_counter() - start)\n")
        return float(subprocess.run([sys.executable, "-c", code, str(work), out], check=True,
                                    capture_output=True, text=True).stdout)

    import distributed

    # The loop's process and the workers import the example and the package from these.
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [str(ROOT / "python" / "examples"), *filter(None, os.environ.get("PYTHONPATH", "").split(os.pathsep))])
    batch = dask_corpus.BATCH
    for workers, batch in ((1, batch), (2, batch), (4, batch), (8, batch), (4, 10), (4, 1)):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
                distributed.Client(cluster) as client:
            client.run(lambda: __import__("texsift") and None)

            def on_cluster():
                start = time.perf_counter()
                rows = sum(1 for _ in dask_corpus.run(client, archives, out, batch=batch))
                assert rows == len(archives)
                return time.perf_counter() - start

            plain, seconds = alternate(loop, on_cluster)
        label = f"{workers} worker{'s' if workers > 1 else ''}, batches of {batch}"
        print(f"{label:<24} {len(archives) / seconds:8.0f} archives/s, the loop beside it "
              f"{len(archives) / plain:5.0f}/s: {plain / seconds:4.2f} (load {os.getloadavg()[0]:.1f})",
              flush=True)


if __name__ == "__main__":
    main()
