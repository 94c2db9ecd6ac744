"""Shared by the module's tests. Run them with the built package on the path:

    PYTHONPATH=build/python /usr/bin/python3 -m pytest python/tests

ctest does that, with TEXSIFT_BINARY (the built program) and
TEXSIFT_CASES_DIR (tests/cases) set. TEXSIFT_CORPUS names a folder of real
documents (by default ../shared/corpus beside the source tree).
"""

import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CASES_DIR = pathlib.Path(os.environ.get("TEXSIFT_CASES_DIR", ROOT / "tests" / "cases"))
# Real documents by others: the folder TEXSIFT_CORPUS names, else the one
# beside the source tree.
CORPUS_DIR = pathlib.Path(os.environ.get("TEXSIFT_CORPUS") or ROOT.parent / "shared" / "corpus")


def binary():
    """The built command line's absolute path, or None."""
    path = os.environ.get("TEXSIFT_BINARY")
    return os.path.abspath(path) if path and os.access(path, os.X_OK) else None


def corpus_files(covered):
    """The corpus's .tex files. Without the corpus the test is skipped,
    saying that `covered` is all that was checked; a TEXSIFT_CORPUS that
    names no folder fails it."""
    if not CORPUS_DIR.is_dir():
        if os.environ.get("TEXSIFT_CORPUS"):
            pytest.fail(f"TEXSIFT_CORPUS names no folder: {CORPUS_DIR}")
        pytest.skip(f"no corpus at {CORPUS_DIR} (TEXSIFT_CORPUS names a folder of .tex "
                    f"files): {covered}")
    return sorted(CORPUS_DIR.rglob("*.tex"))


@pytest.fixture
def texsift_binary():
    path = binary()
    if path is None:
        pytest.skip("TEXSIFT_BINARY does not name the built program")
    return path


def pytest_sessionfinish(session, exitstatus):
    # Under ctest: a run in which every test was skipped reports the status
    # ctest takes for skipped, so that a missing package shows as such.
    status = os.environ.get("TEXSIFT_ALL_SKIPPED_STATUS")
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    # A module skipped whole collects nothing, which pytest ends with 5.
    if not status or reporter is None or exitstatus not in (0, pytest.ExitCode.NO_TESTS_COLLECTED):
        return
    stats = reporter.stats
    ran = sum(len(stats.get(k, [])) for k in ("passed", "failed", "error", "xpassed", "xfailed"))
    if ran == 0 and stats.get("skipped"):
        session.exitstatus = int(status)
