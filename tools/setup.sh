#!/usr/bin/env bash
# Installs what the tests beyond the filter itself use, from Debian's
# packages: the manual checkers (mandoc, groff), the packaging linter
# (lintian), pkg-config for the installed library, the spell checker of the
# pipeline tests (hunspell with its American English dictionary), pybind11,
# pytest and Dask for the Python module, what pip needs to build and install
# its wheel (setuptools, wheel, pip, venv), mypy for its types, and
# /usr/bin/time for the benchmark's memory figures. The filter needs none of
# them.
#
# Packages already there are not asked for again. Where they cannot be had
# (no root, no network), it says so and ends with status 0: the tests that
# need them then skip, each with a message that names what is missing.
set -u

packages=(
  mandoc groff lintian time pkgconf
  hunspell hunspell-en-us
  python3-dev python3-pybind11 pybind11-dev python3-pytest
  python3-dask python3-distributed
  python3-setuptools python3-wheel python3-pip python3-venv python3-mypy
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
if ! { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"; } >&2; then
  echo "setup: could not install ${missing[*]}; the tests that need them will skip" >&2
fi
exit 0
