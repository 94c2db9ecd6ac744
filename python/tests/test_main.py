"""python -m texsift is the command line: the cases of the command line's own
case files, run through it with the same arguments, environment, standard
input, files and standard output, give the same output, error stream and
exit status, byte for byte."""

import os
import pathlib
import subprocess
import sys

import pytest

import casefile
import texsift
from conftest import CASES_DIR

# Those whose argv[0] is the program's own name: python -m has no other. With
# them those of POSIX alone, where the module is built.
CASES = [c for directory in (CASES_DIR, CASES_DIR / "posix") for c in casefile.read_all(directory)
         if c.file.endswith(("driver.cases", "inclusion.cases")) and c.argv0 == b"texsift"]

# What the interpreter needs beside the case's environment: the package under
# test, and under the sanitizers their runtimes.
PACKAGE_PATH = str(pathlib.Path(texsift.__file__).parent.parent)
PASSED_ON = ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")


def run(case, directory, stdout):
    env = {k: os.environ[k] for k in PASSED_ON if k in os.environ}
    env.update({os.fsdecode(k): os.fsdecode(v) for k, v in case.env.items()})
    env.update(PYTHONPATH=PACKAGE_PATH, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-m", "texsift", *case.args], input=case.stdin,
                          stdout=stdout, stderr=subprocess.PIPE, env=env, cwd=directory,
                          timeout=60, check=False)


@pytest.mark.parametrize("case", CASES, ids=[c.test_id for c in CASES])
def test_case(case, tmp_path):
    # Standard output goes where the case says: a pipe, a file of the case
    # appended to, or a file of its own.
    work = tmp_path / "work"
    work.mkdir()
    case.write_files(work)
    if case.output == "pipe":
        done = run(case, work, subprocess.PIPE)
        stdout = done.stdout
    else:
        path = work / case.output[2:] if case.output.startswith(">>") else tmp_path / "stdout"
        before = path.read_bytes() if path.exists() else b""
        with open(path, "ab") as out:
            done = run(case, work, out)
        stdout = path.read_bytes()[len(before):]
    where = f"{case.file}:{case.line}"
    assert stdout == case.stdout, where
    assert done.stderr == case.stderr, where
    assert done.returncode == case.status, where


def test_both_case_files_are_read():
    assert {pathlib.Path(c.file).name for c in CASES} == {"driver.cases", "inclusion.cases"}
