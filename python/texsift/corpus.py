"""texsift-corpus: the plain text of many papers' sources, as JSON Lines shards.

    texsift-corpus INPUT... -o DIR [options]
    python -m texsift.corpus INPUT... -o DIR [options]

An INPUT is a paper's source archive (.tar, .tar.gz or .tgz, .tar.bz2 or
.tbz2, .tar.xz or .txz, a gzipped single .tex as .gz), a folder of .tex files
(one paper: a folder with a .tex file at its top), a folder of archives and
paper folders (walked in name order), a bulk tar (a plain .tar whose members
are all per-paper archives, .tar.gz, .gz and the like, as paper sources are
published; a .pdf member among them is a paper without source and fails), a
glob ("src/*.tar.gz", quoted), or @FILE, a file that lists inputs one a line
(@- reads standard input; blank lines and lines starting with # are skipped).

Each paper is filtered with texsift.filter_archive (its main file found as
TeX would find it) and becomes one JSON object on a line of a shard in DIR:

    {"id": "2101.00001", "text": "...", "meta": {"archive": ..., "main_file":
     ..., "files": [...], "bytes_in": ..., "bytes_out": ..., "status": 0,
     "error": null, "warnings": [...], "warnings_omitted": 0, "truncated":
     false, "encoding": "utf-8", "options": {...}}}

The id is the archive's (or folder's) name less its extension. A paper that
fails (not an archive, damaged, no main file, past a limit) has no record: it
is counted by reason in the summary and listed in DIR/report.json. Shards
(part-00000.jsonl.gz, ...) hold --shard-size records each and are written
whole: to a temporary name in DIR, synced, then renamed. DIR/manifest.json,
rewritten the same way after each shard, lists the ids each shard holds; a
run given the same DIR skips them, so a run that was stopped goes on where
its last shard ended (a shard on disk that the manifest does not list is
removed and done again). The options must be the ones of the run before.

Exit status: 0, or 1 when more papers failed than --max-failures allows,
2 for a usage error, 130 when interrupted.
"""

import argparse
import codecs
import collections
import glob
import inspect
import json
import multiprocessing
import os
import sys
import tarfile
import time

import texsift

PROGRAM = "texsift-corpus"
# The suffixes of paper archives; the paper's id is the name less its suffix.
ARCHIVE_SUFFIXES = (".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar.xz", ".txz", ".tar", ".gz")
# Members of a bulk tar that are papers without source.
_NO_SOURCE_SUFFIXES = (".pdf",)
MANIFEST = "manifest.json"
REPORT = "report.json"
FORMAT = 1

# filter_archive's limits, as its signature gives them.
_LIMITS = {name: inspect.signature(texsift.filter_archive).parameters[name].default
           for name in ("max_file_bytes", "max_read_bytes", "max_text_bytes", "max_warnings")}
# Warnings kept in a record; more are counted in meta.warnings_omitted.
RECORD_WARNINGS = 20
# Papers to a task, and tasks given out per worker at a time.
BATCH = 32
IN_FLIGHT = 2
# Archives larger than this are filtered from the file (mapped into memory,
# only the members needed read) rather than read whole first.
_READ_WHOLE = 64 << 20


class UsageError(Exception):
    """A command line, input or output folder that cannot be run: status 2."""


# ---------------------------------------------------------------- options

def filter_options(args):
    """The keywords of filter_archive for the run: the corpus defaults
    (body only, Unicode characters, learned macros, the recommended declared
    commands and environments), what the command line adds, and the
    limits. With macros learned, the commands that define them are not
    declared."""
    recommended = texsift.RECOMMENDED_COMMANDS
    if not args.no_macros:
        recommended = texsift._texsift.without_definition_commands(recommended)
    commands = [] if args.no_defaults else [recommended]
    environments = [] if args.no_defaults else [texsift.RECOMMENDED_ENVIRONMENTS]
    commands += args.commands
    environments += args.environments
    options = {
        "body_only": not args.whole_file,
        "unicode": not args.no_unicode,
        "math": args.math,
        "macros": not args.no_macros,
        "latex": args.latex,
        "cite": args.cite,
        "commands": ",".join(c for c in commands if c) or None,
        "extra_ignore": ",".join(e for e in environments if e) or None,
        "max_file_bytes": args.max_file_bytes,
        "max_read_bytes": args.max_read_bytes,
        "max_text_bytes": args.max_text_bytes,
        "max_warnings": args.max_warnings,
    }
    if args.main is not None:
        options["main"] = args.main
    return options


def run_options(args):
    """All that shapes the records, as the manifest keeps it: a run that goes
    on in the same DIR must have the same."""
    return {
        "filter": filter_options(args),
        "defaults": "none" if args.no_defaults else "recommended",
        "invalid_utf8": args.invalid_utf8,
    }


def record_options(options):
    """The options as a record shows them: the lists by what was added to
    the defaults, not written out in each record."""
    shown = {k: v for k, v in options["filter"].items() if k not in ("commands", "extra_ignore")}
    shown.update(defaults=options["defaults"], invalid_utf8=options["invalid_utf8"])
    return shown


# ---------------------------------------------------------------- inputs

def paper_id(name):
    """The paper's id from its archive's or folder's name:
    "2101.00001.tar.gz" is "2101.00001"."""
    name = os.path.basename(name.rstrip("/"))
    for suffix in ARCHIVE_SUFFIXES + _NO_SOURCE_SUFFIXES:
        if name.endswith(suffix) and len(name) > len(suffix):
            return name[: -len(suffix)]
    return name


def _bulk_members(path):
    """The members of a plain tar when it is a bulk tar, one per-paper
    archive a member: [(name, offset, size)]; else None."""
    try:
        with tarfile.open(path, "r:") as tar:
            members = [m for m in tar.getmembers() if m.isfile()]
    except (OSError, tarfile.TarError):
        return None
    if not members or not all(m.name.endswith(ARCHIVE_SUFFIXES + _NO_SOURCE_SUFFIXES)
                              for m in members):
        return None
    if not any(m.name.endswith(ARCHIVE_SUFFIXES) for m in members):
        return None
    return [(m.name, m.offset_data, m.size) for m in members]


def _is_paper_folder(path):
    try:
        return any(e.is_file() and e.name.endswith(".tex") for e in os.scandir(path))
    except OSError:
        return False


def _folder_jobs(path):
    if _is_paper_folder(path):
        yield (paper_id(os.path.abspath(path)), "folder", path)
        return
    for entry in sorted(os.scandir(path), key=lambda e: e.name):
        if entry.is_dir():
            yield from _folder_jobs(entry.path)
        elif entry.is_file() and entry.name.endswith(ARCHIVE_SUFFIXES):
            yield from _file_jobs(entry.path)


def _file_jobs(path):
    if path.endswith(".tar"):
        members = _bulk_members(path)
        if members is not None:
            for name, offset, size in members:
                yield (paper_id(name), "member", path, name, offset, size)
            return
    yield (paper_id(path), "path", path)


def _arguments(inputs, depth=0):
    """The inputs with @FILE lists read out."""
    for item in inputs:
        if item.startswith("@") and len(item) > 1:
            if depth > 8:
                raise UsageError(f"{item}: lists nested more than 8 deep")
            try:
                if item == "@-":
                    lines = sys.stdin.read().splitlines()
                else:
                    with open(item[1:], encoding="utf-8") as f:
                        lines = f.read().splitlines()
            except OSError as error:
                raise UsageError(f"cannot read the list {item[1:]}: {error.strerror}") from None
            yield from _arguments([line.strip() for line in lines
                                   if line.strip() and not line.lstrip().startswith("#")],
                                  depth + 1)
        else:
            yield item


def jobs_of(inputs):
    """The papers the inputs name, in order, as jobs: (id, kind, ...)."""
    jobs = []
    for item in _arguments(inputs):
        if os.path.isdir(item):
            jobs.extend(_folder_jobs(item))
        elif os.path.exists(item):
            jobs.extend(_file_jobs(item))
        elif glob.has_magic(item):
            found = sorted(glob.glob(item, recursive=True))
            if not found:
                raise UsageError(f"{item}: no file matches")
            for path in found:
                jobs.extend(_folder_jobs(path) if os.path.isdir(path) else _file_jobs(path))
        else:
            raise UsageError(f"{item}: no such file or folder")
    return jobs


# ---------------------------------------------------------------- a paper

def _latin1(error):
    """Decodes each byte that is not part of UTF-8 as Latin-1."""
    return error.object[error.start:error.end].decode("latin-1"), error.end


codecs.register_error("texsift-corpus-latin1", _latin1)


def _folder_tar(path):
    """A paper folder as the bytes of a tar of its regular files."""
    import io

    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for root, dirs, files in os.walk(path):
            dirs.sort()
            for name in sorted(files):
                full = os.path.join(root, name)
                if os.path.isfile(full) and not os.path.islink(full):
                    tar.add(full, arcname=os.path.relpath(full, path), recursive=False)
    return buffer.getvalue()


def _load(job):
    """The archive the filter reads (bytes, or a path) and its size."""
    kind = job[1]
    if kind == "path":
        size = os.path.getsize(job[2])
        if size > _READ_WHOLE:
            return job[2], size
        with open(job[2], "rb") as f:
            data = f.read()
        return data, len(data)
    if kind == "member":
        _, _, path, _, offset, size = job
        with open(path, "rb") as f:
            f.seek(offset)
            data = f.read(size)
        if len(data) != size:
            raise ValueError("the bulk tar ends inside the member")
        return data, size
    data = _folder_tar(job[2])
    return data, len(data)


def _label(job):
    if job[1] == "member":
        return f"{job[2]}:{job[3]}"
    return job[2]


def failure_reason(error):
    """The reason a paper failed, from filter_archive's exception."""
    if isinstance(error, OSError):
        return "unreadable"
    message = str(error)
    if "neither a tar archive nor gzip data" in message:
        return "not-an-archive"
    if "no main file" in message or message.startswith("main="):
        return "no-main-file"
    if "max_file_bytes" in message or "max_read_bytes" in message or "max_text_bytes" in message:
        return "limit"
    if "damaged" in message or "end of data" in message or "bulk tar ends" in message:
        return "damaged"
    return "error"


def filter_paper(job, options):
    """Filters one paper; runs on a worker. A dict: id, line (the record as
    a JSON line, bytes) or failure (reason, message), bytes_in, bytes_out,
    and the seconds spent reading, filtering and encoding."""
    from texsift import _filter_archive

    paper = {"id": job[0], "archive": _label(job), "line": None, "failure": None, "bytes_in": 0, "bytes_out": 0,
             "read": 0.0, "filter": 0.0, "encode": 0.0}
    start = time.perf_counter()
    try:
        archive, paper["bytes_in"] = _load(job)
        read_done = time.perf_counter()
        paper["read"] = read_done - start
        keywords = dict(options["filter"])
        keywords.setdefault("main", None)
        result, files = _filter_archive(archive, **keywords)
    except (ValueError, OSError) as error:
        paper["failure"] = (failure_reason(error), " ".join(str(error).split()))
        paper["filter"] = time.perf_counter() - start - paper["read"]
        return paper
    except Exception as error:  # anything else is a fault, reported, not fatal
        paper["failure"] = ("error", f"{type(error).__name__}: {' '.join(str(error).split())}")
        return paper
    encode_start = time.perf_counter()
    paper["filter"] = encode_start - read_done
    text = result.text
    warnings = [w.line.rstrip("\n") for w in result.warnings]
    try:
        decoded, encoding = text.decode("utf-8"), "utf-8"
    except UnicodeDecodeError:
        if options["invalid_utf8"] == "latin-1":
            decoded, encoding = text.decode("utf-8", "texsift-corpus-latin1"), "utf-8+latin-1"
            warnings.append("the text is not all UTF-8: the other bytes are read as Latin-1")
        else:
            decoded, encoding = text.decode("utf-8", "replace"), "utf-8+replaced"
            warnings.append("the text is not all UTF-8: the other bytes are replaced by U+FFFD")
    if result.truncated:
        warnings.append("the archive ends without its end marker: members may be missing")
    meta = {
        "archive": _label(job),
        "main_file": result.main_file,
        "files": files,
        "bytes_in": paper["bytes_in"],
        "bytes_out": len(text),
        "status": result.status,
        "error": result.error,
        "warnings": warnings[:RECORD_WARNINGS],
        "warnings_omitted": max(0, len(warnings) - RECORD_WARNINGS) + result.omitted_warnings,
        "truncated": result.truncated,
        "encoding": encoding,
        "options": options["record"],
    }
    record = {"id": job[0], "text": decoded, "meta": meta}
    paper["line"] = (json.dumps(record, ensure_ascii=False) + "\n").encode("utf-8")
    paper["bytes_out"] = len(text)
    paper["encode"] = time.perf_counter() - encode_start
    return paper


def filter_batch(jobs, options):
    """A task: the papers one after another."""
    return [filter_paper(job, options) for job in jobs]


# ---------------------------------------------------------------- output

def _compressor(kind):
    """A function from a shard's bytes to the bytes written, and the suffix."""
    if kind == "gzip":
        import gzip
        return (lambda data: gzip.compress(data, compresslevel=6, mtime=0)), ".jsonl.gz"
    if kind == "zstd":
        try:
            import zstandard
        except ImportError:
            raise UsageError("--compression zstd needs the Python module zstandard "
                             "(Debian's python3-zstandard; tools/setup.sh installs it); "
                             "--compression gzip needs nothing") from None
        compressor = zstandard.ZstdCompressor(level=3)
        return compressor.compress, ".jsonl.zst"
    return (lambda data: data), ".jsonl"


def _write_atomically(directory, name, data):
    """Writes DIR/name whole or not at all: a temporary name in DIR, synced,
    renamed over the name, and the folder synced."""
    temporary = os.path.join(directory, f".{name}.tmp")
    with open(temporary, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, os.path.join(directory, name))
    try:
        fd = os.open(directory, os.O_RDONLY)
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)


class Output:
    """The shards and the manifest of DIR."""

    def __init__(self, directory, options, compression, shard_size):
        self.directory = directory
        self.compress, self.suffix = _compressor(compression)
        self.shard_size = shard_size
        self.options = options
        self.shards = []        # the manifest's: {"name", "ids", "bytes"}
        self.lines, self.ids = [], []
        self.write_seconds = 0.0
        self.removed = []       # leftovers of a run that was stopped
        os.makedirs(directory, exist_ok=True)
        manifest = os.path.join(directory, MANIFEST)
        if os.path.exists(manifest):
            try:
                with open(manifest, encoding="utf-8") as f:
                    kept = json.load(f)
            except (OSError, ValueError) as error:
                raise UsageError(f"{manifest} cannot be read ({error}): use another folder") from None
            if kept.get("format") != FORMAT or kept.get("options") != options:
                raise UsageError(f"{directory} holds a run with other options: "
                                 "give the same options to go on with it, or another folder")
            if kept.get("compression") != compression:
                raise UsageError(f"{directory} holds a run with --compression "
                                 f"{kept.get('compression')}: give the same to go on with it")
            self.shards = kept["shards"]
        listed = {s["name"] for s in self.shards}
        for name in sorted(os.listdir(directory)):
            stray = name.startswith(".") and name.endswith(".tmp")
            orphan = name.startswith("part-") and ".jsonl" in name and name not in listed
            if stray or orphan:
                os.remove(os.path.join(directory, name))
                self.removed.append(name)
        self.compression = compression

    def done(self):
        return {i for shard in self.shards for i in shard["ids"]}

    def add(self, paper_id, line):
        self.lines.append(line)
        self.ids.append(paper_id)
        if len(self.lines) >= self.shard_size:
            self.flush()

    def flush(self):
        if not self.lines:
            return
        start = time.perf_counter()
        name = f"part-{len(self.shards):05d}{self.suffix}"
        data = self.compress(b"".join(self.lines))
        _write_atomically(self.directory, name, data)
        self.shards.append({"name": name, "papers": len(self.ids), "bytes": len(data),
                            "ids": self.ids})
        manifest = {"format": FORMAT, "compression": self.compression, "options": self.options,
                    "shards": self.shards}
        _write_atomically(self.directory, MANIFEST,
                          json.dumps(manifest, ensure_ascii=False, indent=1).encode("utf-8"))
        self.lines, self.ids = [], []
        self.write_seconds += time.perf_counter() - start


# ---------------------------------------------------------------- running

class _Inline:
    """Runs each task at once, in this process (--workers 0)."""

    class _Done:
        def __init__(self, value):
            self._value = value

        def result(self):
            return self._value

    def submit(self, function, *args):
        return self._Done(function(*args))

    def slots(self):
        return 1

    def close(self):
        pass


class _Pool:
    """A pool of worker processes."""

    def __init__(self, workers):
        import concurrent.futures

        method = "forkserver" if "forkserver" in multiprocessing.get_all_start_methods() else "spawn"
        self._executor = concurrent.futures.ProcessPoolExecutor(
            workers, mp_context=multiprocessing.get_context(method))
        self._workers = workers

    def submit(self, function, *args):
        return self._executor.submit(function, *args)

    def slots(self):
        return self._workers

    def close(self, cancel=False):
        self._executor.shutdown(wait=True, cancel_futures=cancel)


class _Dask:
    """The workers of a running Dask cluster."""

    def __init__(self, address):
        try:
            from distributed import Client
        except ImportError:
            raise UsageError("--scheduler needs Dask's distributed (Debian's python3-distributed)") from None
        try:
            self._client = Client(address, timeout="30s")
        except OSError as error:
            raise UsageError(f"cannot reach the scheduler at {address}: {error}") from None

    def submit(self, function, *args):
        return self._client.submit(function, *args, pure=False)

    def slots(self):
        return max(1, sum(self._client.nthreads().values()))

    def close(self, cancel=False):
        self._client.close()


def results(executor, jobs, options, batch):
    """The papers' results in the order of the jobs, a few batches out at a
    time: each worker has one running and one waiting."""
    batches = (jobs[i:i + batch] for i in range(0, len(jobs), batch))
    pending = collections.deque()
    limit = IN_FLIGHT * executor.slots()
    for work in batches:
        pending.append(executor.submit(filter_batch, work, options))
        while len(pending) >= limit:
            yield from pending.popleft().result()
    while pending:
        yield from pending.popleft().result()


class Progress:
    """A bar (tqdm) on a terminal, lines every few seconds, or nothing."""

    def __init__(self, mode, total):
        self.mode, self.total = mode, total
        self.papers, self.bytes_in = 0, 0
        self.start = self.last = time.perf_counter()
        self.bar = None
        if mode == "bar":
            from tqdm import tqdm

            self.bar = tqdm(total=total, unit="papers", file=sys.stderr, dynamic_ncols=True,
                            smoothing=0.1)

    def update(self, paper):
        self.papers += 1
        self.bytes_in += paper["bytes_in"]
        now = time.perf_counter()
        if self.bar is not None:
            self.bar.update(1)
            if now - self.last > 0.5:
                self.bar.set_postfix_str(f"{self.bytes_in / 1e6 / (now - self.start):.1f} MB/s",
                                         refresh=False)
                self.last = now
        elif self.mode == "lines" and now - self.last >= 5:
            self.last = now
            seconds = now - self.start
            print(f"{PROGRAM}: {self.papers}/{self.total} papers, "
                  f"{self.papers / seconds:.1f} papers/s, "
                  f"{self.bytes_in / 1e6 / seconds:.2f} MB/s", file=sys.stderr, flush=True)

    def close(self):
        if self.bar is not None:
            self.bar.close()


def _progress_mode(asked):
    if asked == "auto":
        if not sys.stderr.isatty():
            return "none"
        asked = "bar"
    if asked == "bar":
        try:
            import tqdm  # noqa: F401
        except ImportError:
            print(f"{PROGRAM}: no progress bar without the Python module tqdm "
                  "(Debian's python3-tqdm): progress lines instead", file=sys.stderr)
            return "lines"
    return asked


def run(args):
    """Runs the command line read into args; its exit status."""
    options = run_options(args)
    options["record"] = None
    manifest_options = {k: v for k, v in options.items() if k != "record"}
    options["record"] = record_options(manifest_options)
    output = Output(args.output, manifest_options, args.compression, args.shard_size)
    jobs = jobs_of(args.inputs)

    start = time.perf_counter()
    done = output.done()
    seen, todo, failures = set(), [], []
    skipped = 0
    for job in jobs:
        if job[0] in done:
            skipped += 1
        elif job[0] in seen:
            failures.append({"id": job[0], "archive": _label(job), "reason": "duplicate-id",
                             "message": "an earlier input of this run has the same id"})
        else:
            seen.add(job[0])
            todo.append(job)

    if args.scheduler:
        executor = _Dask(args.scheduler)
    elif args.workers == 0:
        executor = _Inline()
    else:
        executor = _Pool(args.workers)
    progress = Progress(_progress_mode(args.progress), len(todo))
    totals = collections.Counter()
    interrupted = False
    try:
        for paper in results(executor, todo, options, args.batch):
            progress.update(paper)
            for key in ("bytes_in", "read", "filter", "encode"):
                totals[key] += paper[key]
            if paper["failure"] is not None:
                reason, message = paper["failure"]
                failures.append({"id": paper["id"], "archive": paper["archive"], "reason": reason,
                                 "message": message})
                continue
            totals["written"] += 1
            totals["bytes_out"] += paper["bytes_out"]
            output.add(paper["id"], paper["line"])
        output.flush()
    except KeyboardInterrupt:
        interrupted = True
    finally:
        progress.close()
        if isinstance(executor, _Inline):
            executor.close()
        else:
            executor.close(cancel=interrupted)

    seconds = time.perf_counter() - start
    reasons = collections.Counter(f["reason"] for f in failures)
    work = totals["read"] + totals["filter"] + totals["encode"] + output.write_seconds
    report = {
        "papers": len(jobs),
        "written": totals["written"],
        "already_done": skipped,
        "failed": len(failures),
        "failed_by_reason": dict(sorted(reasons.items())),
        "bytes_in": totals["bytes_in"],
        "bytes_out": totals["bytes_out"],
        "seconds": round(seconds, 3),
        "papers_per_second": round((len(todo)) / seconds, 1) if seconds else None,
        "mb_per_second": round(totals["bytes_in"] / 1e6 / seconds, 2) if seconds else None,
        "time_share": {
            "reading": round(totals["read"] / work, 3) if work else 0,
            "filtering": round(totals["filter"] / work, 3) if work else 0,
            "writing": round((totals["encode"] + output.write_seconds) / work, 3) if work else 0,
        },
        "workers": "dask" if args.scheduler else args.workers,
        "shards": len(output.shards),
        "removed_leftovers": output.removed,
        "interrupted": interrupted,
        "options": manifest_options,
        "failures": failures[:10000],
    }
    _write_atomically(args.output, REPORT,
                      json.dumps(report, ensure_ascii=False, indent=1).encode("utf-8"))
    by_reason = ", ".join(f"{r} {n}" for r, n in sorted(reasons.items()))
    print(f"{PROGRAM}: {totals['written']} papers written, {skipped} already done, "
          f"{len(failures)} failed{f' ({by_reason})' if by_reason else ''}; "
          f"{totals['bytes_in'] / 1e6:.1f} MB in, {totals['bytes_out'] / 1e6:.1f} MB of text; "
          f"{seconds:.1f} s; report in {os.path.join(args.output, REPORT)}", file=sys.stderr)
    if interrupted:
        print(f"{PROGRAM}: interrupted: the shards written are kept; run again to go on",
              file=sys.stderr)
        return 130
    return 1 if len(failures) > args.max_failures else 0


# ---------------------------------------------------------------- command line

def _count(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text} is below 0")
    return value


def _positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is below 1")
    return value


def _limit(text):
    """A limit in bytes: a number, with K, M or G (powers of 1024), or none."""
    if text.lower() == "none":
        return None
    units = {"k": 1 << 10, "m": 1 << 20, "g": 1 << 30}
    scale = units.get(text[-1:].lower(), 1)
    number = text[:-1] if scale > 1 else text
    try:
        value = int(number) * scale
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of bytes") from None
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text} is below 0")
    return value


def parser():
    p = argparse.ArgumentParser(
        prog=PROGRAM,
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Filters many papers' TeX and LaTeX sources into JSON Lines shards: "
                    "one record (id, text, meta) per paper.",
        epilog=__doc__.split("\n\n", 2)[2])
    p.add_argument("inputs", nargs="*", metavar="INPUT",
                   help="archive, folder, bulk tar, glob or @FILE listing them")
    p.add_argument("-o", "--output", metavar="DIR", help="the folder of shards (made if need be)")
    g = p.add_argument_group("output")
    g.add_argument("--shard-size", type=_positive, default=10000, metavar="N",
                   help="records per shard (default 10000)")
    g.add_argument("--compression", choices=("gzip", "zstd", "none"), default="gzip",
                   help="of the shards (default gzip; zstd needs python3-zstandard)")
    g.add_argument("--invalid-utf8", choices=("latin-1", "replace"), default="latin-1",
                   help="bytes of the text that are not UTF-8 are read as Latin-1 (default) "
                        "or replaced by U+FFFD; either way the record says so")
    g.add_argument("--max-failures", type=_count, default=0, metavar="N",
                   help="failed papers tolerated before the exit status is 1 (default 0)")
    g.add_argument("--progress", choices=("auto", "bar", "lines", "none"), default="auto",
                   help="a bar on a terminal (auto: a bar when standard error is a terminal, "
                        "else nothing but the summary)")
    f = p.add_argument_group("filter")
    f.add_argument("--commands", action="append", default=[], metavar="LIST",
                   help="declared commands added to the recommended ones, as TEXSIFT_COMMANDS "
                        "writes them: name:letters,... (p dropped, P kept, o optional dropped, "
                        "O optional kept)")
    f.add_argument("--environments", action="append", default=[], metavar="LIST",
                   help="environments whose bodies are dropped, added to the recommended ones")
    f.add_argument("--no-defaults", action="store_true",
                   help="start from no declared commands and environments")
    f.add_argument("--list-defaults", action="store_true",
                   help="print the declared commands and environments the run would use, and exit")
    f.add_argument("--whole-file", action="store_true",
                   help="keep the text before \\begin{document} (by default the body only)")
    f.add_argument("--no-unicode", action="store_true",
                   help="leave accent and letter commands out rather than writing their characters")
    f.add_argument("--math", choices=("keep", "drop", "placeholder"), default="keep",
                   help="formulas kept as LaTeX (the default), dropped, or stood in by a word")
    f.add_argument("--no-macros", action="store_true",
                   help="leave the papers' own macros unlearned (by default their text is "
                        "written where they are used)")
    f.add_argument("--latex", action="store_true", help="LaTeX mode from the start (texsift -l)")
    f.add_argument("--cite", action="store_true", help="keep citation and reference keys (texsift -c)")
    f.add_argument("--main", metavar="PATH", help="the main file's path in every archive")
    lim = p.add_argument_group("limits (for archives from anywhere; 'none' lifts one)")
    for name, value in _LIMITS.items():
        flag = "--" + name.replace("_", "-")
        kind = _count if name == "max_warnings" else _limit
        lim.add_argument(flag, type=kind, default=value, metavar="N",
                         help=f"filter_archive's {name} (default {value})")
    r = p.add_argument_group("running")
    r.add_argument("--workers", type=_count, default=os.cpu_count() or 1, metavar="N",
                   help="worker processes (default one per core; 0 runs in this process)")
    r.add_argument("--scheduler", metavar="ADDRESS",
                   help="a running Dask scheduler (tcp://HOST:8786) to run on instead; its "
                        "workers need texsift and must see the inputs at the same paths")
    r.add_argument("--batch", type=_positive, default=BATCH, metavar="N",
                   help=f"papers per task (default {BATCH})")
    p.add_argument("--version", action="version", version=f"%(prog)s {texsift.__version__}")
    return p


def main(argv=None):
    p = parser()
    args = p.parse_args(argv)
    if args.list_defaults:
        options = filter_options(args)
        print(f"commands: {options['commands'] or ''}")
        print(f"environments: {options['extra_ignore'] or ''}")
        return 0
    if not args.inputs:
        p.error("no INPUT given")
    if not args.output:
        p.error("the output folder is required: -o DIR")
    options = filter_options(args)
    try:  # the lists' syntax, checked once before any work
        texsift.filter(b"", commands=options["commands"], extra_ignore=options["extra_ignore"])
    except ValueError as error:
        p.error(str(error))
    try:
        return run(args)
    except UsageError as error:
        p.error(str(error))


if __name__ == "__main__":
    sys.exit(main())
