"""The README's Python examples run as written, from the repository, and find what they say."""

import os
import re
import subprocess
import sys

from conftest import ROOT


def readme_blocks():
    with open(os.path.join(ROOT, "README.md")) as file:
        text = file.read()
    section = text[text.index("\n## Python\n"):]
    section = section[:section.index("\n## ", 1)]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def run(code, tmp_path):
    # The repository's paths are relative; the user model lands in a scratch copy of the folder layout.
    return subprocess.run([sys.executable, "-c", f"import os; os.chdir({ROOT!r})\n" + code.replace(
        '"me.kwov"', repr(str(tmp_path / "me.kwov")))], capture_output=True, text=True, timeout=120)


def test_three_line_example_finds_both_phrases(tmp_path):
    first = readme_blocks()[0]
    assert len(first.strip().splitlines()) == 3
    done = run(first, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.count("Detection(") == 2 and "start=7.06" in done.stdout and "start=13.98" in done.stdout


def test_python_twin_of_the_kwd_commands(tmp_path):
    done = run(readme_blocks()[1], tmp_path)
    assert done.returncode == 0, done.stderr
    assert "Verification(detected=True" in done.stdout and "languages=(1031, 1033)" in done.stdout
    assert (tmp_path / "me.kwov").read_bytes()[:4] == b"KWOV"


def test_file_example(tmp_path):
    done = subprocess.run([sys.executable, os.path.join(ROOT, "python", "examples", "detect_file.py"),
                           "--enroll",
                           *[os.path.join(ROOT, "tools", "samples", "en-US", f"enrol-{i}.wav") for i in (1, 2, 3)],
                           "--model", str(tmp_path / "me.kwov"),
                           os.path.join(ROOT, "tools", "samples", "en-US", "stream.wav")],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "Enrolled 3 take(s)" in done.stdout and "2 detection(s) with the user model" in done.stdout
