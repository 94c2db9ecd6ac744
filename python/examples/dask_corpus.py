#!/usr/bin/env python3
"""Filters a folder of paper source archives on a Dask cluster, one text
file per paper.

    dask_corpus.py ARCHIVES OUT [--scheduler tcp://HOST:8786] [--workers N] [--words]

Each archive (.tar, .tar.gz, .tgz or a gzipped single file, as arXiv ships
them) becomes OUT/<paper>.txt, where <paper> is the archive's name less its
extension. Without --scheduler a local cluster of N worker processes is
started; with it, the work goes to that cluster, whose workers must have the
texsift package on their PYTHONPATH and see ARCHIVES and OUT at the same
paths (a shared file system). A summary line per paper goes to standard
output: name, status (0, 1, or "error" for an archive with no main file),
the main file and the number of bytes of text.
"""

import argparse
import os
import pathlib
import sys

import texsift

SUFFIXES = (".tar.gz", ".tgz", ".tar", ".gz")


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
    Gives (paper, status, main file, bytes of text)."""
    name = paper_name(archive)
    try:
        result = texsift.filter_archive(archive, **(options or {}))
    except ValueError as error:  # no main file, or not an archive at all
        return name, "error", str(error), 0
    target = os.path.join(out_dir, name + ".txt")
    with open(target + ".part", "wb") as f:
        f.write(result.text)
    os.replace(target + ".part", target)  # no half-written file on a retry
    return name, result.status, result.main_file, len(result.text)


def run(client, archives, out_dir, options=None):
    """Filters the archives on the cluster of `client`; gives the summaries
    in the order of `archives`."""
    os.makedirs(out_dir, exist_ok=True)
    futures = client.map(filter_paper, archives, out_dir=out_dir, options=options, pure=False)
    return client.gather(futures)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("archives", help="folder of paper source archives")
    parser.add_argument("out", help="folder for the text files")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, default=os.cpu_count(),
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--words", action="store_true", help="one word per line (-w)")
    args = parser.parse_args(argv)

    from distributed import Client, LocalCluster

    options = {"words": True} if args.words else {}
    archives = archives_in(args.archives)
    if args.scheduler:
        client, cluster = Client(args.scheduler), None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        for name, status, main_file, size in run(client, archives, args.out, options):
            print(f"{name}\t{status}\t{main_file}\t{size}")
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
