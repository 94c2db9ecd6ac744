#!/usr/bin/env python3
"""Filters a folder of paper source archives on a Dask cluster, one text
file per paper.

Superseded by texsift-corpus (python -m texsift.corpus), which takes more
layouts, writes JSON Lines shards with each paper's metadata, goes on after
a stop and runs on a process pool or the same Dask cluster
(--scheduler); this stays as a short example of the module on Dask.

    dask_corpus.py ARCHIVES OUT [--scheduler tcp://HOST:8786] [--workers N]
                   [--batch N] [--main NAME] [--latex] [--words] [--cite]
                   [--space] [--no-follow] [--tex] [--ignore LIST] [--unicode]

Each archive (.tar, .tar.gz or .tgz, .tar.bz2 or .tbz2, .tar.xz or .txz, or
a gzipped single file .gz, as arXiv ships them) becomes OUT/<paper>.txt,
where <paper> is the archive's name less its extension; OUT is made if need
be. Without --scheduler a local cluster of N worker processes is started;
with it, the work goes to that cluster, whose workers must have the texsift
package on their PYTHONPATH and see ARCHIVES and OUT at the same paths (a
shared file system).

A task filters a batch of archives, one after another, so that the
scheduler's cost per task (a few milliseconds) is spread over many papers;
only a few batches per worker are given out at a time, and more as they
finish. A line per paper goes to standard output as its batch comes back,
in the order they finish: paper, status (0, or 1 after the filter's error),
main file, bytes of text, and the error that stopped the paper (no main
file, a damaged archive, a limit passed), each column separated by a tab.
A summary ends the run on the error stream: papers, errors, bytes of text,
seconds. The exit status is 0 when every archive gave its text, and 1 when
one stopped with an error (no text for it); a paper of status 1 has its
text, and leaves the exit status 0.
"""

import argparse
import collections
import itertools
import os
import pathlib
import sys
import time

import texsift

SUFFIXES = (".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar.xz", ".txz", ".tar", ".gz")

# What a task filters: enough archives that the scheduler's few
# milliseconds per task are small beside the work (a paper takes one to a
# few milliseconds), few enough that the last tasks end close together.
BATCH = 100
# Batches given out per worker thread at a time: one running, one waiting.
IN_FLIGHT = 2

Row = collections.namedtuple("Row", "paper status main_file size error")


def paper_name(path):
    """The paper's name from its archive's: "2101.00001.tar.gz" is "2101.00001"."""
    name = os.path.basename(path)
    for suffix in SUFFIXES:
        if name.endswith(suffix):
            return name[: -len(suffix)]
    return name


def archives_in(folder):
    return sorted(str(p) for p in pathlib.Path(folder).iterdir()
                  if p.is_file() and p.name.endswith(SUFFIXES))


def filter_paper(archive, out_dir, options=None):
    """Filters one archive into out_dir/<paper>.txt; runs on a worker.
    Gives its Row; an archive that stops with an error writes no text."""
    name = paper_name(archive)
    try:
        result = texsift.filter_archive(archive, **(options or {}))
    except Exception as error:  # no main file, a damaged archive, a limit
        message = " ".join(f"{type(error).__name__}: {error}".split())  # one line, no tabs
        return Row(name, None, None, 0, message)
    os.makedirs(out_dir, exist_ok=True)
    target = os.path.join(out_dir, name + ".txt")
    with open(target + ".part", "wb") as f:
        f.write(result.text)
    os.replace(target + ".part", target)  # no half-written file on a retry
    return Row(name, result.status, result.main_file, len(result.text), None)


def filter_batch(archives, out_dir, options=None):
    """A task: the archives one after another; their Rows."""
    return [filter_paper(archive, out_dir, options) for archive in archives]


def run(client, archives, out_dir, options=None, batch=BATCH, in_flight=None):
    """Filters the archives on the cluster of `client` into out_dir, with
    options the keywords of texsift.filter_archive (main= among them).
    Yields each Row as its batch comes back; at most `in_flight` batches
    (by default IN_FLIGHT for each worker thread) are out at a time, so
    neither the scheduler nor this process holds more than those."""
    from distributed import as_completed

    os.makedirs(out_dir, exist_ok=True)
    if in_flight is None:
        in_flight = IN_FLIGHT * max(1, sum(client.nthreads().values()))
    archives = iter(archives)
    batches = iter(lambda: list(itertools.islice(archives, batch)), [])

    def submit(work):
        return client.submit(filter_batch, work, out_dir, options, pure=False)

    pending = as_completed([submit(work) for work in itertools.islice(batches, in_flight)])
    for future in pending:
        rows = future.result()
        future.release()
        for work in itertools.islice(batches, 1):
            pending.add(submit(work))
        yield from rows


class Summary:
    """Papers, errors (no text), papers of status 1 and bytes of text,
    counted as the rows come."""

    def __init__(self):
        self.papers = self.errors = self.status_1 = self.size = 0
        self.start = time.perf_counter()

    def add(self, row):
        self.papers += 1
        self.errors += row.error is not None
        self.status_1 += row.status == 1
        self.size += row.size

    def __str__(self):
        seconds = time.perf_counter() - self.start
        return (f"papers {self.papers}, errors {self.errors}, status 1: {self.status_1}, "
                f"bytes {self.size}, seconds {seconds:.1f}")


def options_of(args):
    """The keywords of filter_archive that the command line's flags give."""
    options = {"latex": args.latex, "words": args.words, "cite": args.cite,
               "space": args.space, "follow": not args.no_follow, "tex": args.tex,
               "unicode": args.unicode, "macros": args.macros}
    if args.ignore is not None:
        options["ignore"] = args.ignore
    if args.main is not None:
        options["main"] = args.main
    return options


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("archives", help="folder of paper source archives")
    parser.add_argument("out", help="folder for the text files")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, default=os.cpu_count(),
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--batch", type=int, default=BATCH,
                        help=f"archives per task (default {BATCH})")
    parser.add_argument("--main", help="the main file's path in every archive")
    for flag, letter in (("latex", "l"), ("words", "w"), ("cite", "c"), ("space", "s"),
                         ("tex", "t")):
        parser.add_argument(f"--{flag}", action="store_true", help=f"as -{letter}")
    parser.add_argument("--no-follow", action="store_true", help="as -n")
    parser.add_argument("--ignore", help="as -e: the environments whose bodies are dropped")
    parser.add_argument("--macros", action="store_true",
                        help="learn each paper's macros and write their text where they are used")
    parser.add_argument("--unicode", action="store_true",
                        help="accents, letter commands and \\%% \\& ... as their UTF-8 characters")
    args = parser.parse_args(argv)

    from distributed import Client, LocalCluster

    archives = archives_in(args.archives)
    if args.scheduler:
        client, cluster = Client(args.scheduler), None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    summary = Summary()
    try:
        for row in run(client, archives, args.out, options_of(args), batch=args.batch):
            summary.add(row)
            status = "" if row.status is None else row.status
            print(f"{row.paper}\t{status}\t{row.main_file or ''}\t{row.size}\t{row.error or ''}")
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    sys.stdout.flush()
    print(summary, file=sys.stderr)
    return 1 if summary.errors else 0


if __name__ == "__main__":
    sys.exit(main())
