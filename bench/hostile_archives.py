#!/usr/bin/python3
"""Time and peak memory of filter_archive on hostile archives, each run in a
process of its own.

    PYTHONPATH=build/python /usr/bin/python3 bench/hostile_archives.py [WORK-DIR] [--huge]
        [--only=NAME,...]

The archives are built in WORK-DIR (a temporary directory by default; the
1 GiB member takes a few seconds to compress, and --huge adds one of 4 GiB):

- big-unread.tar.gz, .tar: a paper and a 1 GiB member that nothing inputs;
- self-10MB.tar: a 10 MB member that inputs itself (100 deep);
- twice.tar.gz: a few hundred bytes whose member inputs itself twice;
- includeonly.tar.gz: an \\includeonly of five million names;
- duplicate.tar: two members of one name;
- search.tar.gz: 1,000 main-file candidates that input one preamble of
  100,000 \\input lines, and search-dirs.tar.gz: 1,000 candidates, each in
  a folder of its own, that input one preamble of 100,000 names;
- comment-5MB.tar, comment-input-5MB.tar: one comment line of
  \\begin{document} (of \\input x) repeated, 5 MB;
- sparse.tar: nine GNU sparse members of 60 MB each in 20 KB;
- empty-members.tar.gz: a paper and a million empty members;
- big-read.tar.gz: a paper that inputs a 1 GiB member (of comment lines),
  read with the limits lifted.

Each line gives the outcome (the text's size, or the ValueError's start),
the seconds and the peak resident memory of the process. PYTHON_FOR_MODULE
names another interpreter; /usr/bin/time (Debian: time) measures each run;
TEXSIFT_OLD_PYTHONPATH, when set, runs every case
with that module too, to set it beside an earlier build.
"""

import io
import os
import pathlib
import subprocess
import sys
import tarfile
import tempfile

PAPER = (b"\\documentclass{article}\n\\begin{document}\nA short paper.\n"
         b"\\end{document}\n")


class Zeros(io.RawIOBase):
    """`size` zero bytes (or `line` repeated), read as a file."""

    def __init__(self, size, line=None):
        self.left = size
        self.line = line

    def readable(self):
        return True

    def readinto(self, buffer):
        n = min(len(buffer), self.left)
        if self.line is None:
            buffer[:n] = bytes(n)
        else:
            pattern = self.line * (n // len(self.line) + 1)
            buffer[:n] = pattern[:n]
        self.left -= n
        return n


def tar(path, members, mode):
    """members: (name, bytes), (name, size) for that many zeros, (name,
    (size, line)) for a line repeated, or (name, (size, map, data)) for a
    GNU sparse member: size bytes, `data` at the offsets and sizes of map."""
    with tarfile.open(path, mode, format=tarfile.PAX_FORMAT) as out:
        for name, data in members:
            info = tarfile.TarInfo(name)
            if isinstance(data, int):
                info.size = data
                out.addfile(info, io.BufferedReader(Zeros(data), 1 << 20))
            elif isinstance(data, tuple) and len(data) == 2:
                info.size = data[0]
                out.addfile(info, io.BufferedReader(Zeros(*data), 1 << 20))
            elif isinstance(data, tuple):
                size, pieces, stored = data
                info.pax_headers = {"GNU.sparse.map": ",".join(f"{o},{n}" for o, n in pieces),
                                    "GNU.sparse.size": str(size)}
                info.size = len(stored)
                out.addfile(info, io.BytesIO(stored))
            else:
                info.size = len(data)
                out.addfile(info, io.BytesIO(data))


def build(work, huge):
    cases = []
    gib = 1 << 30
    big = work / "big-unread.tar.gz"
    if not big.exists():
        tar(big, [("main.tex", PAPER), ("data.bin", gib)], "w:gz")
    cases += [(big, {}), (big, {"max_read_bytes": None})]
    plain = work / "big-unread.tar"
    if not plain.exists():
        tar(plain, [("main.tex", PAPER), ("data.bin", gib)], "w")
    cases.append((plain, {}))
    if huge:
        huge_path = work / "huge.tar.gz"
        if not huge_path.exists():
            tar(huge_path, [("main.tex", PAPER.replace(b"A short", b"\\input{data.tex}")),
                            ("data.tex", 4 * gib)], "w:gz")
        cases += [(huge_path, {}), (huge_path, {"max_file_bytes": None, "max_read_bytes": None})]
    selfish = work / "self-10MB.tar"
    body = b"\\input{self}%" + b"x" * (10 * 10**6)  # a comment: no text
    tar(selfish, [("main.tex", PAPER.replace(b"A short", b"\\input{self}")), ("self.tex", body)], "w")
    cases += [(selfish, {}), (selfish, {"max_read_bytes": None})]
    twice = work / "twice.tar.gz"
    tar(twice, [("main.tex", PAPER.replace(b"A short", b"\\input{self}")),
                ("self.tex", b"x" * 100000 + b"\\input{self}\\input{self}")], "w:gz")
    cases += [(twice, {}), (twice, {"max_read_bytes": None, "max_text_bytes": None})]
    names = b",".join(b"n%d" % i for i in range(5 * 10**6))
    includeonly = work / "includeonly.tar.gz"
    tar(includeonly, [("main.tex", PAPER.replace(b"A short", b"\\includeonly{" + names + b"}"))],
        "w:gz")
    cases += [(includeonly, {}), (includeonly, {"max_warnings": None})]
    duplicate = work / "duplicate.tar"
    tar(duplicate, [("main.tex", PAPER.replace(b"A short", b"\\input{a}")), ("a.tex", b"first"),
                    ("a.tex", b"last")], "w")
    cases.append((duplicate, {}))
    search = work / "search.tar.gz"
    tar(search, [(f"m{i}.tex", b"\\input{p}\\begin{document}") for i in range(1000)]
        + [("p.tex", b"\\input{q}\n" * 100000)], "w:gz")
    cases.append((search, {}))
    dirs = work / "search-dirs.tar.gz"
    tar(dirs, [(f"d{i}/m.tex", b"\\input{../p}\\begin{document}") for i in range(1000)]
        + [("p.tex", b"".join(b"\\input{q%d}\n" % i for i in range(100000)))], "w:gz")
    cases += [(dirs, {}), (dirs, {"max_read_bytes": None})]
    for label, repeated in (("comment", b"\\begin{document}"), ("comment-input", b"\\input x")):
        comment = work / f"{label}-5MB.tar"
        tar(comment, [("main.tex", PAPER), ("c.tex", b"%" + repeated * (5 * 10**6 // len(repeated)))],
            "w")
        cases.append((comment, {}))
    sparse = work / "sparse.tar"
    tar(sparse, [("main.tex", PAPER)] + [
        (f"s{i}.bin", (60 * 10**6, [(0, 10), (60 * 10**6 - 10, 10)], b"0123456789" * 2))
        for i in range(9)], "w")
    cases += [(sparse, {}), (sparse, {"max_read_bytes": None})]
    empty = work / "empty-members.tar.gz"
    if not empty.exists():
        tar(empty, [("main.tex", PAPER)] + [(f"e{i}", b"") for i in range(10**6)], "w:gz")
    cases.append((empty, {}))
    read = work / "big-read.tar.gz"
    if not read.exists():
        tar(read, [("main.tex", PAPER.replace(b"A short", b"\\input{data}")),
                   ("data.tex", (gib, b"%" * 1023 + b"\n"))], "w:gz")
    cases.append((read, {"max_file_bytes": None, "max_read_bytes": None}))
    return cases


CHILD = """
import sys, texsift
try:
    r = texsift.filter_archive(sys.argv[1], **eval(sys.argv[2]))
    print(f"{len(r.text)} bytes of text, {len(r.warnings)} warnings kept"
          f" ({getattr(r, 'omitted_warnings', 0)} left out), {r.text[-20:]!r}")
except Exception as e:
    print(f"{type(e).__name__}: {str(e)[:90]}")
"""


def run(python, pythonpath, path, options):
    """(what the case printed, seconds, peak MB), measured by /usr/bin/time
    so that the process's peak is its own, not this one's."""
    env = {**os.environ, "PYTHONPATH": pythonpath}
    with tempfile.NamedTemporaryFile("r") as times:
        out = subprocess.run(["/usr/bin/time", "-o", times.name, "-f", "%e %M", python, "-c",
                              CHILD, str(path), repr(options)],
                             stdout=subprocess.PIPE, env=env, text=True, check=False).stdout
        seconds, kilobytes = times.read().split()[-2:]
    return out.strip(), float(seconds), int(kilobytes) / 1024


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    huge = "--huge" in sys.argv
    # --only=NAME,NAME: the cases whose archive's name starts with one of them
    only = [a.split("=", 1)[1].split(",") for a in sys.argv[1:] if a.startswith("--only=")]
    python = os.environ.get("PYTHON_FOR_MODULE", "/usr/bin/python3")
    builds = [("now", os.environ.get("PYTHONPATH", "build/python"))]
    if os.environ.get("TEXSIFT_OLD_PYTHONPATH"):
        builds.append(("old", os.environ["TEXSIFT_OLD_PYTHONPATH"]))
    with tempfile.TemporaryDirectory() as temporary:
        work = pathlib.Path(args[0] if args else temporary)
        work.mkdir(parents=True, exist_ok=True)
        for path, options in build(work, huge):
            if only and not any(path.name.startswith(n) for n in only[0]):
                continue
            size = path.stat().st_size
            print(f"{path.name} ({size:,} bytes) {options or ''}")
            for label, pythonpath in builds:
                out, seconds, rss = run(python, pythonpath, path, options)
                print(f"  {label}: {seconds:6.2f} s {rss:8.0f} MB  {out}")


if __name__ == "__main__":
    main()
