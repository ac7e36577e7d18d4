"""Streaming detection equals kwd detect: the same hits, the same scores, however the stream is cut."""

import numpy
import pytest

import kovra_wov
from conftest import as_tuples, kwd_detections, kwd_scores, sample


def feed(detector, audio, chunk):
    found, scores = [], []
    for begin in range(0, len(audio), chunk):
        found += detector.process(audio[begin:begin + chunk])
        scores.append(detector.scores)
    found += detector.finish()
    scores.append(detector.scores)
    return found, numpy.concatenate(scores)


def test_predefined_model_equals_kwd(kwd, stream, tmp_path):
    expected = kwd_detections(kwd, sample("stream.wav"))
    assert len(expected) == 2
    detector = kovra_wov.Detector(pack="en-US")
    found, scores = feed(detector, stream, 1280)
    assert as_tuples(found) == expected
    assert all(d.language == 1033 and d.keyword == 1 for d in found)
    # Every frame's score, as kwd writes them (four decimals).
    numpy.testing.assert_allclose(scores, kwd_scores(kwd, tmp_path, sample("stream.wav")), atol=5e-5, rtol=0)


@pytest.mark.parametrize("chunk", [1, 159, 160, 1280, 16000 * 60])
def test_any_cut_of_the_stream_gives_the_same_hits_and_scores(stream, chunk):
    # Sample by sample only over the first phrase, to stay quick.
    audio = stream[:16000 * 9] if chunk == 1 else stream
    whole, whole_scores = feed(kovra_wov.Detector(pack="en-US"), audio, len(audio))
    found, scores = feed(kovra_wov.Detector(pack="en-US"), audio, chunk)
    assert found == whole and found
    numpy.testing.assert_array_equal(scores, whole_scores)


def test_user_model_and_threshold_equal_kwd(kwd, user_model, stream, tmp_path):
    path = tmp_path / "me.kwov"
    user_model.save(path)
    detector = kovra_wov.Detector(pack="en-US", model=path)
    assert detector.user_model
    found = detector.detect(stream)
    assert as_tuples(found) == kwd_detections(kwd, "--model", str(path), sample("stream.wav"))
    assert found and all(d.user_matched for d in found)

    lowered = kovra_wov.Detector(pack="en-US", threshold=2.0)
    assert lowered.threshold == 2.0
    assert as_tuples(lowered.detect(stream)) == kwd_detections(kwd, "--threshold", "2.0", sample("stream.wav"))


def test_int16_and_other_rates(stream):
    expected = kovra_wov.Detector(pack="en-US").detect(stream)
    pcm = numpy.round(stream * 32768.0).clip(-32768, 32767).astype(numpy.int16)
    assert kovra_wov.Detector(pack="en-US").detect(pcm) == expected
    # 48 kHz, fed in 80 ms chunks: resampled on the way, both phrases found near where they are.
    upsampled = numpy.interp(numpy.arange(len(stream) * 3) / 3.0, numpy.arange(len(stream)), stream).astype(numpy.float32)
    detector = kovra_wov.Detector(pack="en-US")
    found = []
    for begin in range(0, len(upsampled), 3840):
        found += detector.process(upsampled[begin:begin + 3840], rate=48000)
    found += detector.finish()
    assert len(found) == 2
    for got, wanted in zip(found, expected):
        assert abs(got.start - wanted.start) < 0.1 and abs(got.end - wanted.end) < 0.1


def test_state_reset_and_finish(stream):
    detector = kovra_wov.Detector(pack="en-US")
    first = detector.process(stream[:16000 * 10])
    assert len(first) == 1 and detector.seconds == 10.0
    assert len(detector.scores) == 1000
    detector.reset()
    assert detector.seconds == 0.0
    # After a reset (or finish) time starts at 0 again: the same audio gives the same hit.
    assert detector.process(stream[:16000 * 10]) == first
    assert detector.finish() == []
    assert detector.process(stream[:16000 * 10]) == first


def test_a_hit_comes_with_the_call_that_carries_the_frame_that_fired(stream):
    detector = kovra_wov.Detector(pack="en-US")
    fired = int(7.92 * 16000)  # the first phrase's score passes the threshold in the frame ending here
    assert detector.process(stream[:fired - 160]) == []
    hit = detector.process(stream[fired - 160:fired])
    assert len(hit) == 1 and hit[0].start == pytest.approx(7.06) and hit[0].end == pytest.approx(7.92)
    assert detector.finish() == []


def test_german_pack_by_name_and_folder():
    take = kovra_wov.read_audio(sample("../de-DE/stream.wav"))
    by_name = kovra_wov.Detector(pack="de-DE")
    assert by_name.language == 1031
    found = by_name.detect(take)
    assert found and all(d.language == 1031 for d in found)
    import os
    folder = os.path.join(os.path.dirname(kovra_wov.__file__), "packs", "de-DE")
    assert kovra_wov.Detector(pack=folder).detect(take) == found
    # The configuration of every language, German asked for.
    assert kovra_wov.Detector(pack=None, language=1031).detect(take) == found
