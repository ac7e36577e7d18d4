"""Bad input gives a clear exception and never a crash."""

import numpy
import pytest

import kovra_wov


@pytest.fixture(scope="module")
def detector():
    return kovra_wov.Detector()


@pytest.mark.parametrize("samples, error, message", [
    (numpy.zeros(160, dtype=numpy.float64), TypeError, "must be int16 or float32, not float64"),
    (numpy.zeros(160, dtype=numpy.int32), TypeError, "must be int16 or float32, not int32"),
    ([0.0] * 160, TypeError, "must be a NumPy array of int16 or float32, not list"),
    (b"\x00" * 320, TypeError, "not bytes"),
    (numpy.zeros((160, 2), dtype=numpy.float32), ValueError, r"must be mono: a one-dimensional array, not of shape \(160, 2\)"),
    (numpy.zeros((), dtype=numpy.float32), ValueError, r"not of shape \(\)"),
])
def test_wrong_samples(detector, samples, error, message):
    with pytest.raises(error, match=message):
        detector.process(samples)
    with pytest.raises(error, match=message):
        kovra_wov.verify(samples)


@pytest.mark.parametrize("rate, error", [(0, ValueError), (7999, ValueError), (384001, ValueError),
                                         ("16000", TypeError), (16000.0, TypeError), (True, TypeError)])
def test_wrong_rates(detector, rate, error):
    with pytest.raises(error, match="^rate "):
        detector.process(numpy.zeros(160, dtype=numpy.float32), rate=rate)
    with pytest.raises(error, match="^rate "):
        kovra_wov.verify(numpy.zeros(16000, dtype=numpy.float32), rate=rate)


def test_empty_arrays(detector, takes):
    assert detector.process(numpy.zeros(0, dtype=numpy.float32)) == []
    assert detector.process(numpy.zeros(0, dtype=numpy.int16), rate=44100) == []
    assert len(detector.scores) == 0
    with pytest.raises(kovra_wov.Error, match="^the take holds no audio$"):
        kovra_wov.verify(numpy.zeros(0, dtype=numpy.float32))
    with pytest.raises(kovra_wov.Error, match="^take 2 holds no audio$"):
        kovra_wov.enroll([takes[0], numpy.zeros(0, dtype=numpy.float32), takes[2]])
    with pytest.raises(ValueError, match="at least one take"):
        kovra_wov.enroll([])


def test_non_contiguous_arrays_are_heard_as_their_values(stream):
    interleaved = numpy.repeat(stream, 2)  # as if stereo with both channels alike
    strided = interleaved[::2]
    assert not strided.flags.c_contiguous
    assert kovra_wov.Detector().detect(strided) == kovra_wov.Detector().detect(stream)
    reversed_twice = stream[::-1][::-1]
    assert kovra_wov.verify(reversed_twice[:16000 * 9]).detected


def test_non_finite_and_out_of_range_samples(detector):
    wild = numpy.array([numpy.nan, numpy.inf, -numpy.inf, 4.0, -4.0] * 3200, dtype=numpy.float32)
    assert detector.process(wild) == []
    assert numpy.isfinite(detector.scores).all()


def test_a_recording_longer_than_five_minutes():
    with pytest.raises(kovra_wov.Error, match="longer than the 300 s"):
        kovra_wov.verify(numpy.zeros(16000 * 301, dtype=numpy.int16))


def test_unknown_packs_languages_and_files(tmp_path):
    with pytest.raises(ValueError, match="no pack 'xx-XX'.*shipped packs: de-DE, en-US"):
        kovra_wov.Detector(pack="xx-XX")
    with pytest.raises(kovra_wov.Error, match=r"^language 2057 is not configured in .*en-US.xml "
                                               r"\(configured: 1033 en-US\)$"):
        kovra_wov.Detector(pack="en-US", language=2057)
    text = tmp_path / "notes.wav"
    text.write_text("not audio")
    with pytest.raises(kovra_wov.Error, match="is not an audio file"):
        kovra_wov.read_audio(text)
    with pytest.raises(kovra_wov.Error, match="^no such audio file: "):
        kovra_wov.read_audio(tmp_path / "missing.wav")
    not_xml = tmp_path / "broken.xml"
    not_xml.write_text("<KeywordDetectorConfiguration")
    with pytest.raises(kovra_wov.Error, match="could not be loaded"):
        kovra_wov.Detector(pack=not_xml)
    with pytest.raises(kovra_wov.AdapterError) as failure:
        kovra_wov.Adapter(configuration=not_xml).capabilities()
    assert failure.value.hresult == kovra_wov.adapter.E_FAIL
