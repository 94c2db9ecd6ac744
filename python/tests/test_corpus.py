"""texsift-corpus: papers of every layout it reads, built here, filtered into
shards and checked record by record against filter_archive; the failures
and their reasons; resuming after a run that was stopped; the exit
statuses; and a run on a Dask cluster in this process."""

import gzip
import io
import json
import os
import signal
import subprocess
import sys
import tarfile
import time

import pytest

import texsift
from texsift import corpus

MAIN = (b"\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}\n"
        b"Hello \\cref{fig} w\\\"orld, see \\url{http://x}.\n\\input{sec}\n"
        b"\\begin{align}a &= b\\end{align}\nEnd.\n\\end{document}\n")
SEC = b"A section of %s.\n"
READ_LIMIT = 1 << 20  # the bomb passes it; every other paper is far below


def tar_bytes(files, mode="w"):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode=mode) as tar:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def paper(name):
    return {"main.tex": MAIN, "sec.tex": SEC % name.encode()}


def gzipped(data, name):
    buffer = io.BytesIO()
    with gzip.GzipFile(filename=name, mode="wb", fileobj=buffer, mtime=0) as f:
        f.write(data)
    return buffer.getvalue()


# Each layout: the path it is written at (under the inputs folder), how it
# is made, and the failure it gives (None: a record).
def _bomb():
    return tar_bytes({"main.tex": MAIN, "zeros.tex": bytes(8 << 20)}, "w:gz")


def _damaged():
    """A download cut short: the gzip stream ends before its end marker."""
    data = tar_bytes(paper("damaged"), "w:gz")
    return data[: len(data) // 2]


LAYOUTS = {
    "plain": ("plain.tar", lambda: tar_bytes(paper("plain")), None),
    "gzip": ("gzip.tar.gz", lambda: tar_bytes(paper("gzip"), "w:gz"), None),
    "tgz": ("tgz/tgz.tgz", lambda: tar_bytes(paper("tgz"), "w:gz"), None),
    "bzip2": ("bzip2.tar.bz2", lambda: tar_bytes(paper("bzip2"), "w:bz2"), None),
    "xz": ("xz.tar.xz", lambda: tar_bytes(paper("xz"), "w:xz"), None),
    "single": ("single.gz", lambda: gzipped(MAIN.replace(b"\\input{sec}", b""), "single.tex"),
               None),
    "latin1": ("latin1.tar", lambda: tar_bytes(
        {"main.tex": MAIN.replace(b"End.", b"Caf\xe9.").replace(b"\\input{sec}", b"")}), None),
    "damaged": ("damaged.tar.gz", _damaged, "damaged"),
    "nomain": ("nomain.tar", lambda: tar_bytes({"sec.tex": SEC % b"x"}), "no-main-file"),
    "bomb": ("bomb.tar.gz", _bomb, "limit"),
    "notarchive": ("notarchive.gz", lambda: b"plain words, not gzip", "not-an-archive"),
}
# The bulk tar's members, one paper each, and the paper folder.
BULK = {"bulk/p1.tar.gz": tar_bytes(paper("p1"), "w:gz"),
        "bulk/p2.gz": gzipped(MAIN.replace(b"\\input{sec}", b""), "p2.tex"),
        "bulk/p3.pdf": b"%PDF-1.4 no source"}


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    """The inputs folder, and the arguments naming every paper in it: an
    @FILE list, a glob, a folder of archives, a bulk tar and a paper folder."""
    root = tmp_path_factory.mktemp("inputs")
    archives = []
    for name, (path, make, _) in LAYOUTS.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(make())
        archives.append(target)
    (root / "bulk.tar").write_bytes(tar_bytes(BULK))
    folder = root / "papers" / "folder"
    folder.mkdir(parents=True)
    for name, data in paper("folder").items():
        (folder / name).write_bytes(data)
    listed = root / "list.txt"
    listed.write_text("# the archives at the top\n\n" + "\n".join(
        str(a) for a in archives if a.parent == root) + "\n")
    args = [f"@{listed}", str(root / "t*" / "*.tgz"), str(root / "bulk.tar"), str(root / "papers")]
    return root, args


def run(args, **kwargs):
    env = dict(os.environ)
    env.update(kwargs.pop("env", {}))
    return subprocess.run([sys.executable, "-m", "texsift.corpus", *args], capture_output=True,
                          env=env, timeout=120, **kwargs)


def records(out):
    """The records of every shard in DIR, in shard order."""
    found = []
    for name in sorted(os.listdir(out)):
        data = (out / name).read_bytes()
        if name.endswith(".jsonl.gz"):
            data = gzip.decompress(data)
        elif name.endswith(".jsonl.zst"):
            import zstandard
            data = zstandard.ZstdDecompressor().decompressobj().decompress(data)
        elif not name.endswith(".jsonl"):
            continue
        found += [json.loads(line) for line in data.decode("utf-8").splitlines()]
    return found


OPTIONS = ["--max-read-bytes", str(READ_LIMIT), "--progress", "none"]
EXPECTED_IDS = sorted(["plain", "gzip", "tgz", "bzip2", "xz", "single", "latin1", "p1", "p2",
                       "folder"])
FAILED = {"damaged": "damaged", "nomain": "no-main-file", "bomb": "limit",
          "notarchive": "not-an-archive", "p3": "not-an-archive"}


@pytest.fixture(scope="module")
def full_run(inputs, tmp_path_factory):
    """One run over every input, by two worker processes, in shards of 4."""
    root, args = inputs
    out = tmp_path_factory.mktemp("out")
    done = run([*args, "-o", str(out), "--workers", "2", "--shard-size", "4", *OPTIONS])
    return out, done


def expected_result(archive_bytes):
    return texsift.filter_archive(
        archive_bytes, body_only=True, unicode=True, max_read_bytes=READ_LIMIT, math="keep",
        commands=texsift.RECOMMENDED_COMMANDS, extra_ignore=texsift.RECOMMENDED_ENVIRONMENTS)


def test_every_layout_gives_its_record(inputs, full_run):
    root, _ = inputs
    out, done = full_run
    assert done.returncode == 1, done.stderr  # papers failed, none tolerated
    found = records(out)
    assert sorted(r["id"] for r in found) == EXPECTED_IDS
    by_id = {r["id"]: r for r in found}
    sources = {name: root / path for name, (path, _, failure) in LAYOUTS.items() if not failure}
    sources["folder"] = root / "papers" / "folder"
    for paper_id, record in by_id.items():
        meta = record["meta"]
        assert set(record) == {"id", "text", "meta"}
        if paper_id in ("p1", "p2"):
            member = f"bulk/{paper_id}.tar.gz" if paper_id == "p1" else "bulk/p2.gz"
            data = BULK[member]
            assert meta["archive"] == f"{root / 'bulk.tar'}:{member}"
        elif paper_id == "folder":
            data = tar_bytes(paper("folder"))
            assert meta["archive"] == str(sources["folder"])
        else:
            data = sources[paper_id].read_bytes()
            assert meta["archive"] == str(sources[paper_id])
        result = expected_result(data)
        latin1 = paper_id == "latin1"
        assert record["text"].encode("utf-8") == (
            result.text.replace(b"\xe9", "é".encode()) if latin1 else result.text), paper_id
        assert meta["main_file"] == result.main_file
        single = paper_id in ("single", "p2", "latin1")
        assert meta["files"] == (["main.tex"] if single and paper_id == "latin1"
                                 else [result.main_file] if single
                                 else ["main.tex", "sec.tex"]), paper_id
        if paper_id != "folder":
            assert meta["bytes_in"] == len(data)
        assert meta["bytes_out"] == len(result.text)
        assert (meta["status"], meta["error"], meta["truncated"]) == (0, None, False)
        assert meta["encoding"] == ("utf-8+latin-1" if latin1 else "utf-8")
        assert meta["warnings"] == (
            ["the text is not all UTF-8: the other bytes are read as Latin-1"] if latin1 else [])
        assert meta["warnings_omitted"] == 0
        assert meta["options"] == {
            "body_only": True, "unicode": True, "latex": False, "cite": False,
            "max_file_bytes": 64 << 20, "max_read_bytes": READ_LIMIT,
            "max_text_bytes": 256 << 20, "max_warnings": 1000, "defaults": "recommended",
            "invalid_utf8": "latin-1", "macros": True, "math": "keep"}
    # The corpus defaults at work: the body only, characters for accents,
    # the recommended commands' arguments and environments' bodies dropped,
    # formulas kept as they stand.
    text = by_id["gzip"]["text"]
    assert "world" not in text and "wörld" in text and "A section of gzip." in text
    assert "article" not in text and "fig" not in text and "http" not in text
    assert "\\begin{align}a &= b\\end{align}" in text
    assert "Café." in by_id["latin1"]["text"]


def test_failures_are_reported_by_reason(full_run):
    out, done = full_run
    report = json.loads((out / "report.json").read_text())
    assert report["failed_by_reason"] == {"damaged": 1, "limit": 1, "no-main-file": 1,
                                          "not-an-archive": 2}
    assert {f["id"]: f["reason"] for f in report["failures"]} == FAILED
    assert (report["papers"], report["written"], report["failed"]) == (15, 10, 5)
    assert "max_read_bytes=1048576" in next(f["message"] for f in report["failures"]
                                            if f["id"] == "bomb")
    summary = done.stderr.decode()
    assert "10 papers written, 0 already done, 5 failed (damaged 1, limit 1, no-main-file 1, " \
           "not-an-archive 2)" in summary
    # Shards of 4 records, and the manifest lists each one's ids.
    manifest = json.loads((out / "manifest.json").read_text())
    assert [s["papers"] for s in manifest["shards"]] == [4, 4, 2]
    assert [s["name"] for s in manifest["shards"]] == [
        f"part-{i:05d}.jsonl.gz" for i in range(3)]
    assert sorted(i for s in manifest["shards"] for i in s["ids"]) == EXPECTED_IDS
    assert not [n for n in os.listdir(out) if n.endswith(".tmp")]


def test_shards_do_not_depend_on_the_workers(inputs, full_run, tmp_path):
    _, args = inputs
    out, _ = full_run
    done = run([*args, "-o", str(tmp_path), "--workers", "0", "--shard-size", "4", *OPTIONS])
    assert done.returncode == 1
    for name in ("part-00000.jsonl.gz", "part-00001.jsonl.gz", "part-00002.jsonl.gz"):
        assert (tmp_path / name).read_bytes() == (out / name).read_bytes(), name


def test_a_finished_run_is_not_done_again(inputs, full_run):
    _, args = inputs
    out, _ = full_run
    before = {n: (out / n).read_bytes() for n in os.listdir(out) if n.startswith("part-")}
    again = run([*args, "-o", str(out), "--workers", "0", "--shard-size", "4", *OPTIONS,
                 "--max-failures", "5"])
    assert again.returncode == 0, again.stderr  # the same 5 fail again, tolerated
    assert b"0 papers written, 10 already done, 5 failed" in again.stderr
    assert {n: (out / n).read_bytes() for n in os.listdir(out) if n.startswith("part-")} == before


def test_resuming_after_a_stop_between_shard_and_manifest(inputs, full_run, tmp_path):
    """What a run killed at the worst moments leaves: the last shard renamed
    but not yet in the manifest, and a temporary file half written."""
    _, args = inputs
    out, _ = full_run
    for name in os.listdir(out):
        (tmp_path / name).write_bytes((out / name).read_bytes())
    manifest = json.loads((tmp_path / "manifest.json").read_text())
    manifest["shards"].pop()
    (tmp_path / "manifest.json").write_text(json.dumps(manifest))
    (tmp_path / ".part-00003.jsonl.gz.tmp").write_bytes(b"\x1f\x8b half")
    again = run([*args, "-o", str(tmp_path), "--workers", "0", "--shard-size", "4", *OPTIONS])
    assert b"2 papers written, 8 already done" in again.stderr
    report = json.loads((tmp_path / "report.json").read_text())
    assert report["removed_leftovers"] == [".part-00003.jsonl.gz.tmp", "part-00002.jsonl.gz"]
    assert sorted(r["id"] for r in records(tmp_path)) == EXPECTED_IDS
    assert (tmp_path / "part-00002.jsonl.gz").read_bytes() == (out / "part-00002.jsonl.gz").read_bytes()


def test_resuming_after_a_killed_run(tmp_path):
    folder = tmp_path / "many"
    folder.mkdir()
    for i in range(300):
        (folder / f"p{i:03d}.tar").write_bytes(tar_bytes(paper(f"p{i}")))
    out = tmp_path / "out"
    args = [str(folder), "-o", str(out), "--workers", "0", "--batch", "1", "--shard-size", "7",
            "--progress", "none"]
    process = subprocess.Popen([sys.executable, "-m", "texsift.corpus", *args],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not (out / "manifest.json").exists() and time.monotonic() < deadline:
        time.sleep(0.005)
    process.send_signal(signal.SIGKILL)
    process.wait()
    again = run(args)
    assert again.returncode == 0, again.stderr
    ids = [r["id"] for r in records(out)]
    assert sorted(ids) == [f"p{i:03d}" for i in range(300)]  # each once
    assert not [n for n in os.listdir(out) if n.endswith(".tmp")]


@pytest.mark.parametrize("extra, message", [
    ([], "no INPUT given"),
    (["{inputs}/plain.tar"], "the output folder is required"),
    (["{inputs}/absent.tar", "-o", "{out}"], "absent.tar: no such file or folder"),
    (["{inputs}/none-*.tar", "-o", "{out}"], "none-*.tar: no file matches"),
    (["@{inputs}/absent.txt", "-o", "{out}"], "cannot read the list"),
    (["{inputs}/plain.tar", "-o", "{out}", "--commands", "cref"], "cref"),
    (["{inputs}/plain.tar", "-o", "{out}", "--shard-size", "0"], "below 1"),
    (["{inputs}/plain.tar", "-o", "{out}", "--max-read-bytes", "lots"], "not a number of bytes"),
])
def test_usage_errors_exit_2(inputs, tmp_path, extra, message):
    root, _ = inputs
    done = run([a.format(inputs=root, out=tmp_path / "out") for a in extra])
    assert done.returncode == 2, done.stderr
    assert message in done.stderr.decode()
    assert not (tmp_path / "out" / "manifest.json").exists()


def test_a_folder_of_another_run_is_refused(inputs, full_run):
    _, args = inputs
    out, _ = full_run
    for other in (["--whole-file"], ["--environments", "proof"], ["--compression", "none"]):
        done = run([*args, "-o", str(out), *OPTIONS, *other])
        assert done.returncode == 2 and b"holds a run with" in done.stderr, other


def test_zstd_shards(inputs, full_run, tmp_path):
    pytest.importorskip("zstandard")
    _, args = inputs
    out, _ = full_run
    done = run([*args, "-o", str(tmp_path), "--compression", "zstd", "--workers", "0", *OPTIONS])
    assert done.returncode == 1
    assert os.listdir(tmp_path).count("part-00000.jsonl.zst") == 1
    assert sorted(records(tmp_path), key=lambda r: r["id"]) == \
        sorted(records(out), key=lambda r: r["id"])


def test_zstd_missing_is_a_clear_usage_error(inputs, tmp_path):
    root, _ = inputs
    shadow = tmp_path / "shadow"
    shadow.mkdir()
    (shadow / "zstandard.py").write_text("raise ImportError('not installed')\n")
    path = os.pathsep.join([str(shadow), os.environ.get("PYTHONPATH", "")])
    done = run([str(root / "plain.tar"), "-o", str(tmp_path / "out"), "--compression", "zstd"],
               env={"PYTHONPATH": path})
    assert done.returncode == 2
    assert b"python3-zstandard" in done.stderr


def test_list_defaults_and_additions():
    done = run(["--list-defaults", "--commands", "mycite:p", "--environments", "proof,lemma"])
    assert done.returncode == 0
    # With macros learned (the default) the definition commands are not
    # declared.
    learned = texsift._texsift.without_definition_commands(texsift.RECOMMENDED_COMMANDS)
    assert "newcommand" not in learned and "cref:p" in learned
    assert done.stdout.decode() == (
        f"commands: {learned},mycite:p\n"
        f"environments: {texsift.RECOMMENDED_ENVIRONMENTS},proof,lemma\n")
    unlearned = run(["--list-defaults", "--no-macros"])
    assert unlearned.stdout.decode().startswith(f"commands: {texsift.RECOMMENDED_COMMANDS}\n")
    none = run(["--list-defaults", "--no-defaults", "--commands", "mycite:p"])
    assert none.stdout == b"commands: mycite:p\nenvironments: \n"


def test_added_commands_and_environments_are_dropped(tmp_path):
    source = tmp_path / "p.tar"
    source.write_bytes(tar_bytes({"main.tex": b"\\documentclass{article}\\begin{document}"
                                  b"Keep \\mine{drop} this.\n\\begin{proof}gone\\end{proof}\n"
                                  b"\\end{document}\n"}))
    done = run([str(source), "-o", str(tmp_path / "o"), "--commands", "mine:p",
                "--environments", "proof", "--workers", "0"])
    assert done.returncode == 0, done.stderr
    (record,) = records(tmp_path / "o")
    assert "drop" not in record["text"] and "gone" not in record["text"]
    assert "Keep" in record["text"] and "this." in record["text"]


@pytest.mark.parametrize("extra, text", [
    ([], "Let $x \\in A$ and \\begin{align*}a&=b\\end{align*} done."),
    # Dropped as ever: the body of align* goes, and the * after its name
    # (the rules read a name of letters) stays.
    (["--math", "drop"], "Let  and * done."),
    (["--math", "placeholder"], "Let X and X done."),
])
def test_formulas_are_kept_as_latex_unless_asked_otherwise(tmp_path, extra, text):
    source = tmp_path / "p.tar"
    source.write_bytes(tar_bytes({"main.tex": b"\\documentclass{article}\\begin{document}"
                                  b"Let $x \\in A$ and \\begin{align*}a&=b\\end{align*} done.\n"
                                  b"\\end{document}\n"}))
    done = run([str(source), "-o", str(tmp_path / "o"), "--workers", "0", *extra])
    assert done.returncode == 0, done.stderr
    (record,) = records(tmp_path / "o")
    assert record["text"].strip() == text
    assert record["meta"]["options"]["math"] == (extra[1] if extra else "keep")


@pytest.mark.parametrize("extra, text", [
    ([], "Our FooNet works, (a, b)."),
    # Unlearned, the recommended declarations drop the definitions whole.
    (["--no-macros"], "Our works, ab."),
])
def test_a_paper_s_macros_are_written_where_they_are_used(tmp_path, extra, text):
    source = tmp_path / "p.tar"
    source.write_bytes(tar_bytes({"main.tex": b"\\documentclass{article}"
                                  b"\\newcommand{\\method}{FooNet\\xspace}"
                                  b"\\newcommand{\\pair}[2]{(#1, #2)}\\begin{document}"
                                  b"Our \\method works, \\pair{a}{b}.\n\\end{document}\n"}))
    done = run([str(source), "-o", str(tmp_path / "o"), "--workers", "0", *extra])
    assert done.returncode == 0, done.stderr
    (record,) = records(tmp_path / "o")
    assert record["text"].strip() == text
    assert record["meta"]["options"]["macros"] == (not extra)


def test_duplicate_ids_fail(tmp_path):
    for where in ("a", "b"):
        (tmp_path / where).mkdir()
        (tmp_path / where / "same.tar").write_bytes(tar_bytes(paper(where)))
    done = run([str(tmp_path / "a"), str(tmp_path / "b"), "-o", str(tmp_path / "o"),
                "--workers", "0"])
    assert done.returncode == 1
    assert b"1 papers written, 0 already done, 1 failed (duplicate-id 1)" in done.stderr
    (record,) = records(tmp_path / "o")
    assert "A section of a." in record["text"]


def test_on_a_dask_cluster(inputs, full_run, tmp_path, capsys):
    pytest.importorskip("dask")
    distributed = pytest.importorskip("distributed")
    _, args = inputs
    out, _ = full_run
    with distributed.LocalCluster(n_workers=1, threads_per_worker=2, processes=False,
                                  dashboard_address=None) as cluster:
        status = corpus.main([*args, "-o", str(tmp_path), "--scheduler", cluster.scheduler_address,
                              "--shard-size", "4", "--batch", "3", *OPTIONS])
    assert status == 1
    for name in ("part-00000.jsonl.gz", "part-00001.jsonl.gz", "part-00002.jsonl.gz"):
        assert (tmp_path / name).read_bytes() == (out / name).read_bytes(), name
    report = json.loads((tmp_path / "report.json").read_text())
    assert report["workers"] == "dask" and report["failed"] == 5
