"""The Python way in: a source distribution of a copy of the tree, a wheel
built from it with pip (offline: --no-build-isolation, with this Python's
setuptools and pybind11), installed into a fresh virtual environment, where
the package and `python -m texsift` run as the built program does.

It compiles the filter again, as pip does, so it is one test."""

import importlib.util
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
import zipfile

import pytest

from conftest import ROOT, binary

# The module each step needs, and the Debian package that brings it.
NEEDED = [("ensurepip", "python3-venv"), ("pip", "python3-pip"), ("setuptools", "python3-setuptools"),
          ("wheel", "python3-wheel"), ("pybind11", "python3-pybind11")]


def run(*command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, check=False, **kwargs)
    assert done.returncode == 0, f"{' '.join(map(str, command))}:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def test_a_wheel_built_by_pip_installs_and_runs(tmp_path):
    if os.environ.get("TEXSIFT_SANITIZED"):
        pytest.skip("under the sanitizers: the wheel is a release build of its own, while the "
                    "module's code runs under them in the other python tests")
    missing = [package for module, package in NEEDED if importlib.util.find_spec(module) is None]
    if missing:
        pytest.skip(f"{sys.executable} lacks {', '.join(missing)}, which building a wheel needs")
    if binary() is None:
        pytest.skip("TEXSIFT_BINARY does not name the built program")
    cmake = os.environ.get("TEXSIFT_CMAKE") or shutil.which("cmake")
    # Nothing of the build tree's package, nor of the caller's environment,
    # leaks in; pip reads no index and keeps no cache.
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "LD_PRELOAD") and not k.startswith("PIP_")}
    env.update(CMAKE=cmake, CMAKE_BUILD_PARALLEL_LEVEL="2", PIP_NO_INDEX="1",
               PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_CONFIG_FILE=os.devnull)

    # A copy of the tree, so that nothing is written into the checkout;
    # build trees, virtual environments and hidden folders stay behind.
    source = tmp_path / "source"
    shutil.copytree(ROOT, source, symlinks=True, ignore=shutil.ignore_patterns(
        ".*", "build", "build-*", "*venv*", "__pycache__"))
    run(sys.executable, "setup.py", "-q", "sdist", "-d", str(tmp_path / "sdist"), cwd=source,
        env=env)
    (sdist,) = (tmp_path / "sdist").glob("texsift-*.tar.gz")
    with tarfile.open(sdist) as tar:
        safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
        tar.extractall(tmp_path / "unpacked", **safe)
    (unpacked,) = (tmp_path / "unpacked").iterdir()

    builder = tmp_path / "builder"
    run(sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", str(builder),
        env=env)
    run(builder / "bin" / "python", "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
        "-w", str(tmp_path / "dist"), str(unpacked), env=env)
    (wheel,) = (tmp_path / "dist").glob("texsift-*.whl")
    names = set(zipfile.ZipFile(wheel).namelist())
    assert {"texsift/py.typed", "texsift/__init__.pyi", "texsift/__main__.py"} <= names

    fresh = tmp_path / "fresh"
    run(sys.executable, "-m", "venv", str(fresh), env=env)
    python = fresh / "bin" / "python"
    run(python, "-m", "pip", "install", "--no-deps", str(wheel), env=env)

    version = (ROOT / "VERSION").read_text().strip()
    shown = run(python, "-c", "import importlib.metadata as m, texsift; "
                "print(texsift.__file__, texsift.__version__, m.version('texsift'))",
                env=env, cwd=tmp_path)
    assert shown.split() == [str(fresh / "lib" / f"python{sys.version_info[0]}.{sys.version_info[1]}"
                                  / "site-packages" / "texsift" / "__init__.py"), version, version]

    # The book of the samples, with its \include, as the program gives it.
    book = ROOT / "samples" / "book"
    for args in (["-l", "main.tex"], ["-w", "counting"], ["-q"]):
        expected = subprocess.run([binary(), *args], cwd=book, stdin=subprocess.DEVNULL,
                                  capture_output=True, check=False)
        got = subprocess.run([python, "-m", "texsift", *args], cwd=book, stdin=subprocess.DEVNULL,
                             capture_output=True, env=env, check=False)
        assert (got.stdout, got.stderr, got.returncode) == \
            (expected.stdout, expected.stderr, expected.returncode), args
