"""Builds the Python module with the project's own CMake build.

The extension texsift._texsift is the target _texsift of CMakeLists.txt:
CMake compiles the filter's sources, builds the generator that compiles the
rule table into the automaton, runs it, and links the module with pybind11.
setuptools takes the built extension from there and the pure-Python part
from python/texsift/. The metadata is in pyproject.toml.

CMake is looked for as $CMAKE, else as the cmake of the build requirements or
on PATH; CMAKE_ARGS adds arguments to its configuration
(CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Debug"), and CMAKE_BUILD_PARALLEL_LEVEL sets
how many jobs compile (else as many as there are processors).
"""

import os
import pathlib
import shlex
import shutil
import subprocess
import sys

import setuptools
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    """Builds each extension as the CMake target of its last name."""

    def build_extension(self, ext):
        cmake = os.environ.get("CMAKE") or shutil.which("cmake")
        if not cmake:
            sys.exit("texsift: building the module needs CMake 3.20 or later (cmake)")
        work = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            cmake, "-S", str(ROOT), "-B", str(work),
            "-DCMAKE_BUILD_TYPE=" + ("Debug" if self.debug else "Release"),
            "-DPython_EXECUTABLE=" + sys.executable,
            "-DTEXSIFT_BUILD_TESTS=OFF",
            "-DTEXSIFT_REQUIRE_PYTHON=ON",
            *shlex.split(os.environ.get("CMAKE_ARGS", "")),
        ]
        target = ext.name.rpartition(".")[2]
        build = [cmake, "--build", str(work), "--target", target]
        if self.parallel or "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            build += ["--parallel", str(self.parallel or os.cpu_count() or 1)]
        subprocess.run(configure, check=True)
        subprocess.run(build, check=True)

        # CMake lays the package out in the build tree as python/texsift/.
        built = sorted((work / "python" / "texsift").glob(target + ".*"))
        if len(built) != 1:
            sys.exit(f"texsift: CMake built {len(built)} files for {target}, not one")
        destination = pathlib.Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], destination)


def licence():
    """The licence in the metadata: an SPDX expression where setuptools
    takes one (77 and later), else the License field."""
    major = int(setuptools.__version__.split(".")[0])
    return {"license_expression": "MIT"} if major >= 77 else {"license": "MIT"}


# setuptools' own work goes beside CMake's build trees, not into build/,
# which is CMake's; the directory must be there before egg_info runs.
BUILD_BASE = "build-python"
(ROOT / BUILD_BASE).mkdir(exist_ok=True)

setup(
    ext_modules=[Extension("texsift._texsift", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
    **licence(),
)
