"""python -m texsift is the command line: the cases of the command line's own
case files, run through it with the same arguments, environment, standard
input and files, give the same standard output, error stream and exit
status, byte for byte."""

import os
import pathlib
import subprocess
import sys

import pytest

import casefile
import texsift
from conftest import CASES_DIR

# Those whose argv[0] is the program's own name: python -m has no other.
CASES = [c for c in casefile.read_all(CASES_DIR)
         if c.file.endswith(("driver.cases", "inclusion.cases")) and c.argv0 == b"texsift"]

# What the interpreter needs beside the case's environment: the package under
# test, and under the sanitizers their runtimes.
PACKAGE_PATH = str(pathlib.Path(texsift.__file__).parent.parent)
PASSED_ON = ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")


@pytest.mark.parametrize("case", CASES, ids=[c.test_id for c in CASES])
def test_case(case, tmp_path):
    case.write_files(tmp_path)
    env = {k: os.environ[k] for k in PASSED_ON if k in os.environ}
    env.update({os.fsdecode(k): os.fsdecode(v) for k, v in case.env.items()})
    env.update(PYTHONPATH=PACKAGE_PATH, PYTHONDONTWRITEBYTECODE="1")
    run = subprocess.run([sys.executable, "-m", "texsift", *case.args], input=case.stdin,
                         capture_output=True, env=env, cwd=tmp_path, check=False)
    where = f"{case.file}:{case.line}"
    assert run.stdout == case.stdout, where
    assert run.stderr == case.stderr, where
    assert run.returncode == case.status, where


def test_both_case_files_are_read():
    assert {pathlib.Path(c.file).name for c in CASES} == {"driver.cases", "inclusion.cases"}
