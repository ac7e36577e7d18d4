"""verify and enroll equal kwd verify and kwd enroll; user models save and load as kwd's do."""

import json
import os

import numpy
import pytest

import kovra_wov
from conftest import run_kwd, sample


def test_verify_equals_kwd(kwd, verify_take):
    expected = json.loads(run_kwd(kwd, "verify", "--json", sample("verify.wav")).stdout)
    verdict = kovra_wov.verify(verify_take)
    assert verdict.detected and verdict
    assert verdict.score == pytest.approx(expected["bestScore"], abs=5e-7)
    assert verdict.threshold == expected["threshold"]
    assert verdict.reason == "the key phrase was detected"


def test_verify_refuses_a_take_without_the_phrase():
    quiet = (numpy.random.default_rng(7).standard_normal(16000 * 2) * 0.01).astype(numpy.float32)
    verdict = kovra_wov.verify(quiet)
    assert not verdict.detected and not verdict
    assert verdict.score < verdict.threshold
    assert "not detected" in verdict.reason and f"{verdict.threshold:.2f}" in verdict.reason


def test_enroll_equals_kwd_and_round_trips(kwd, user_model, tmp_path):
    stored = tmp_path / "kwd.kwov"
    run_kwd(kwd, "enroll", "--model", str(stored), *[sample(f"enrol-{i}.wav") for i in (1, 2, 3)])
    assert user_model.data == stored.read_bytes()
    assert user_model.data[:4] == b"KWOV"
    assert user_model.language == 1033 and user_model.used == (0, 1, 2) and user_model.refused == {}

    path = tmp_path / "me.kwov"
    user_model.save(path)
    assert path.read_bytes() == user_model.data
    assert os.stat(path).st_mode & 0o777 == 0o600
    assert [name for name in os.listdir(tmp_path) if name.endswith(".tmp")] == []
    loaded = kovra_wov.UserModel.load(path, language=1033)
    assert bytes(loaded) == user_model.data and loaded.language == 1033


def test_enroll_leaves_out_takes_without_the_phrase(takes):
    noise = (numpy.random.default_rng(3).standard_normal(16000 * 2) * 0.01).astype(numpy.float32)
    model = kovra_wov.enroll([takes[0], noise, takes[1], takes[2]], min_takes=3)
    assert model.used == (0, 2, 3)
    assert list(model.refused) == [1] and "not detected" in model.refused[1]
    with pytest.raises(kovra_wov.Error, match=r"^enrolment refused: 3 of 4 take\(s\) contain the key phrase, "
                                               r"4 needed \(min_takes\)$") as refused:
        kovra_wov.enroll([takes[0], noise, takes[1], takes[2]], min_takes=4)
    assert refused.value.exit_code == 1


def test_damaged_and_missing_model_files(tmp_path, kwd):
    damaged = tmp_path / "damaged.kwov"
    damaged.write_bytes(b"RIFF not a model")
    message = f"the model file {damaged} is damaged: it does not begin with KWOV"
    for attempt in (lambda: kovra_wov.UserModel.load(damaged), lambda: kovra_wov.Detector(model=damaged)):
        with pytest.raises(kovra_wov.Error) as failure:
            attempt()
        assert str(failure.value) == message and failure.value.exit_code == 3
    # kwd says the same.
    done = run_kwd(kwd, "detect", "--model", str(damaged), sample("stream.wav"), check=False)
    assert done.returncode == 3 and message in done.stderr

    missing = tmp_path / "missing.kwov"
    with pytest.raises(kovra_wov.Error, match=f"^no such model file: {missing}$"):
        kovra_wov.UserModel.load(missing)
    with pytest.raises(kovra_wov.Error, match="not a user model"):
        kovra_wov.UserModel(b"nope").save(tmp_path / "x.kwov")


def test_a_model_cut_short_is_refused(user_model, tmp_path):
    cut = tmp_path / "cut.kwov"
    cut.write_bytes(user_model.data[:len(user_model.data) // 2])
    with pytest.raises(kovra_wov.Error, match=f"the model file {cut} is damaged"):
        kovra_wov.Detector(model=cut)
