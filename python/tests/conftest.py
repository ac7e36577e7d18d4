"""Shared fixtures: the shipped samples, the kwd the package is compared with, audio in memory."""

import csv
import json
import os
import shutil
import subprocess

import numpy
import pytest

import kovra_wov

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLES = os.path.join(ROOT, "tools", "samples", "en-US")


# The package as installed into the environment, never the source folder's copy.
if "site-packages" not in kovra_wov.__file__:
    raise RuntimeError(f"kovra_wov imported from {kovra_wov.__file__}, not from an installation")


def sample(name):
    return os.path.join(SAMPLES, name)


@pytest.fixture(scope="session")
def kwd():
    """kwd as built from this tree (KOVRA_KWD names another); the comparisons need it."""
    named = os.environ.get("KOVRA_KWD")
    path = named or os.path.join(ROOT, "build", "linux", "bin", "kwd")
    if not os.access(path, os.X_OK):
        if named or os.environ.get("CI"):
            pytest.fail(f"kwd not found at {path}")
        pytest.skip(f"kwd not built at {path} (scripts/test.sh builds it)")
    return path


def run_kwd(kwd, *arguments, check=True):
    done = subprocess.run([kwd, *arguments, "--no-progress"], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"kwd {' '.join(arguments)} failed ({done.returncode}): {done.stderr}")
    return done


def kwd_detections(kwd, *arguments):
    """The detections kwd detect --json reports, as (start, end, score, threshold, user matched)."""
    done = run_kwd(kwd, "detect", "--json", *arguments)
    summary = json.loads(done.stdout.strip().splitlines()[-1])
    return [(d["start"], d["end"], d["score"], d["threshold"], d["userMatched"]) for d in summary["detections"]]


def kwd_scores(kwd, tmp_path, *arguments):
    scores = tmp_path / "kwd-scores.csv"
    run_kwd(kwd, "detect", "--quiet", "--scores", str(scores), *arguments)
    with open(scores, newline="") as file:
        return numpy.array([float(row["score"]) for row in csv.DictReader(file)], dtype=numpy.float64)


def as_tuples(detections):
    return [(d.start, d.end, d.score, d.threshold, d.user_matched) for d in detections]


@pytest.fixture(scope="session")
def stream():
    return kovra_wov.read_audio(sample("stream.wav"))


@pytest.fixture(scope="session")
def takes():
    return [kovra_wov.read_audio(sample(f"enrol-{index}.wav")) for index in (1, 2, 3)]


@pytest.fixture(scope="session")
def verify_take():
    return kovra_wov.read_audio(sample("verify.wav"))


@pytest.fixture(scope="session")
def user_model(takes):
    return kovra_wov.enroll(takes)


@pytest.fixture
def workdir(tmp_path):
    """A scratch folder; kwd runs from elsewhere, so paths are absolute."""
    return tmp_path


def copy_pack(tmp_path, tag="en-US"):
    target = tmp_path / tag
    shutil.copytree(os.path.join(ROOT, "packs", tag), target)
    return target
