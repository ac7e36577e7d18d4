#!/usr/bin/env bash
# Builds the Python package from the working tree and installs it into a virtual environment
# (build/python-venv, Debian's python3 with its site packages: NumPy, pybind11, pytest), the
# only PyPI packages being the build backend's (python/build-requirements.txt, pinned).
# Prints the environment's interpreter. The CMake build is kept in build/python/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
venv="${KOVRA_PYTHON_VENV:-$root/build/python-venv}"

if [ ! -x "$venv/bin/python" ]; then
  /usr/bin/python3 -m venv --system-site-packages "$venv" >&2
fi
"$venv/bin/python" -m pip install -q -r "$root/python/build-requirements.txt" >&2
CMAKE_BUILD_PARALLEL_LEVEL="${KOVRA_JOBS:-$(nproc)}" \
  "$venv/bin/python" -m pip install -q --no-build-isolation --no-deps --force-reinstall "$root/python" >&2
echo "$venv/bin/python"
