"""The adapter's five operations from Python: outputs, HRESULTs kept in exceptions, streams, log lines."""

import io
import logging
import struct

import pytest

import kovra_wov
from kovra_wov.adapter import E_FAIL, E_INVALIDARG, E_POINTER
from conftest import ROOT, copy_pack, run_kwd


@pytest.fixture(scope="module")
def adapter():
    return kovra_wov.Adapter()


def test_capabilities(adapter, kwd):
    offered = adapter.capabilities()
    assert offered.supports_user_models and offered.keywords == (1,) and offered.languages == (1031, 1033)
    assert offered.media_type == {"format_tag": 1, "channels": 1, "samples_per_second": 16000,
                                  "average_bytes_per_second": 32000, "block_alignment": 2, "bits_per_sample": 16}
    assert "1031" in run_kwd(kwd, "capabilities").stdout


def test_verify_user_keyword(adapter, verify_take, takes):
    assert adapter.verify_user_keyword(verify_take) is True
    assert adapter.verify_user_keyword(takes[0] * 0.0) is False
    assert "[VerifyUserKeyword] Exit. Key-phrase detected: FALSE." in adapter.lines
    # Keyword 2 passes this operation's validation (only 0 is refused).
    assert adapter.verify_user_keyword(verify_take, keyword_id=2) is True
    for arguments in ({"keyword_id": 0}, {"language": 2057}):
        with pytest.raises(kovra_wov.AdapterError) as failure:
            adapter.verify_user_keyword(verify_take, **arguments)
        assert failure.value.hresult == E_INVALIDARG and failure.value.operation == "VerifyUserKeyword"
        assert str(failure.value) == ("VerifyUserKeyword failed: E_INVALIDARG (0x80070057) "
                                      "[VerifyUserKeyword] Validation error, one or more of the input parameters is invalid.")
    with pytest.raises(kovra_wov.AdapterError) as failure:
        adapter.verify_user_keyword(None)
    assert failure.value.hresult == E_INVALIDARG


def test_compute_and_add_user_model_data(adapter, takes, user_model):
    stream = io.BytesIO(b"old content that is replaced")
    adapter.compute_and_add_user_model_data(stream, takes)
    assert stream.getvalue() == user_model.data

    cases = [
        ({"recordings": []}, E_INVALIDARG, "No recordings provided for model computation."),
        ({"recordings": None}, E_INVALIDARG, "No recordings provided for model computation."),
        ({"keyword_id": 2}, E_INVALIDARG, "expected keyword ID: 1, actual keyword ID: 2. Language ID: 1033."),
        ({"language": 2057}, E_INVALIDARG, "expected keyword ID: 1, actual keyword ID: 1. Language ID: 2057."),
        ({"model_data": None}, E_INVALIDARG, "Pointer to ModelData is null."),
    ]
    for changed, hresult, line in cases:
        arguments = {"model_data": io.BytesIO(b"kept"), "recordings": takes, **changed}
        with pytest.raises(kovra_wov.AdapterError) as failure:
            adapter.compute_and_add_user_model_data(**arguments)
        assert failure.value.hresult == hresult and line in failure.value.line
        if arguments["model_data"] is not None:
            assert arguments["model_data"].getvalue() == b"kept"


def test_build_arming_pattern_data(adapter, user_model):
    predefined = adapter.build_arming_pattern_data(io.BytesIO())
    size, = struct.unpack_from("<I", predefined, 0)
    signature, threshold, maximum, zero1, zero2, model_size = struct.unpack_from("<IiIIII", predefined, 20)
    assert size == len(predefined) == 44 + model_size
    assert (signature, maximum, zero1, zero2) == (0xAA550001, 0x7FFFFFFF, 0, 0)
    with open(f"{ROOT}/packs/en-US/en-US-predefined-threshold.txt") as file:
        assert threshold == round(float(file.read().split()[0]) * 256)

    armed = adapter.build_arming_pattern_data(io.BytesIO(user_model.data))
    assert len(armed) == 44 + len(user_model.data) and armed[44:] == user_model.data
    with open(f"{ROOT}/packs/en-US/en-US-user-threshold.txt") as file:
        assert struct.unpack_from("<i", armed, 24)[0] == round(float(file.read().split()[0]) * 256)

    cases = [
        ({"selectors": [(1, 1033), (1, 1033)]}, E_INVALIDARG, "supported number of keyword selectors: 1, "
                                                               "actual number of keyword selectors: 2."),
        ({"selectors": []}, E_POINTER, "keyword selectors are null."),
        ({"keyword_id": 0}, E_INVALIDARG, "expected keyword ID: 1, actual keyword ID: 0. Language ID: 1033."),
        ({"language": 2057}, E_INVALIDARG, "Language ID: 2057."),
    ]
    for arguments, hresult, line in cases:
        with pytest.raises(kovra_wov.AdapterError) as failure:
            adapter.build_arming_pattern_data(io.BytesIO(), **arguments)
        assert failure.value.hresult == hresult and line in failure.value.line
    with pytest.raises(kovra_wov.AdapterError) as failure:
        adapter.build_arming_pattern_data(None)
    assert failure.value.hresult == E_POINTER


def result_block(pattern_type, size=60, keyword=1, start=70600000, end=79200000, score=(0x01, 0x02)):
    block = bytearray(max(size, 0))
    header = struct.pack("<I", size) + pattern_type + bytes(8) + struct.pack("<QQ", start, end) + bytes(4)
    header += struct.pack("<H", keyword) + bytes(2) + bytes(score) + bytes(6)
    block[:min(size, 60)] = header[:min(size, 60)]
    return bytes(block)


def test_parse_detection_result_data(user_model):
    adapter = kovra_wov.Adapter(log_level=5)
    pattern = adapter.build_arming_pattern_data(io.BytesIO(user_model.data))
    pattern_type = pattern[4:20]
    parsed = adapter.parse_detection_result_data(result_block(pattern_type))
    assert parsed == kovra_wov.DetectionResult(1, 1033, True, 70600000, 79200000)
    assert "[ParseDetectionResultData] KeywordIdFw (1), KPD score (258)." in adapter.lines
    assert adapter.parse_detection_result_data(result_block(pattern_type, keyword=2)).keyword_id == 0

    adapter.build_arming_pattern_data(io.BytesIO())
    assert adapter.parse_detection_result_data(result_block(pattern_type, size=100)).user_matched is False
    for block, line in [(result_block(pattern_type, size=59), "expected result data size: 60, actual size : 59."),
                        (result_block(bytes(16), size=100), "expected result data size: 60, actual size : 100."),
                        (b"", "actual size : 0."), (b"\x3c", "actual size : 60.")]:
        with pytest.raises(kovra_wov.AdapterError) as failure:
            adapter.parse_detection_result_data(block)
        assert failure.value.hresult == E_INVALIDARG and line in failure.value.line
    with pytest.raises(kovra_wov.AdapterError) as failure:
        adapter.parse_detection_result_data(result_block(pattern_type), model_data=None)
    assert failure.value.hresult == E_POINTER


def test_log_lines_reach_python_logging(caplog, verify_take):
    with caplog.at_level(logging.DEBUG, logger="kovra_wov.adapter"):
        adapter = kovra_wov.Adapter(log_level=4)
        adapter.capabilities()
        with pytest.raises(kovra_wov.AdapterError):
            adapter.verify_user_keyword(verify_take, keyword_id=0)
    records = [(record.name, record.levelno, record.getMessage()) for record in caplog.records]
    assert ("kovra_wov.adapter", logging.INFO, "[GetCapabilities] Entry.") in records
    assert ("kovra_wov.adapter", logging.ERROR,
            "[VerifyUserKeyword] Validation error, one or more of the input parameters is invalid.") in records
    # Level 4 lets no level 5 line through.
    assert not any(level == logging.DEBUG for _, level, _ in records)

    caplog.clear()
    with caplog.at_level(logging.DEBUG, logger="kovra_wov.adapter"):
        kovra_wov.Adapter().capabilities()  # the registry's level: none here
    assert caplog.records == []

    # The friendly front end's adapter logs to "kovra_wov", its construction's lines included.
    caplog.clear()
    with caplog.at_level(logging.DEBUG, logger="kovra_wov"):
        kovra_wov.Detector(log_level=5)
    lines = [(record.name, record.getMessage()) for record in caplog.records]
    assert ("kovra_wov", "[KovraKeywordDetectorAdapter] Constructor - Version: kwd 1.0.0.") in lines
    assert ("kovra_wov", "[BuildArmingPatternData] Exit, success.") in lines


def test_invalid_configuration(tmp_path):
    pack = copy_pack(tmp_path)
    (pack / "en-US-constraints.txt").unlink()
    adapter = kovra_wov.Adapter(configuration=pack / "en-US.xml")
    with pytest.raises(kovra_wov.AdapterError) as failure:
        adapter.capabilities()
    assert failure.value.hresult == E_FAIL and failure.value.line == "[GetCapabilities] Invalid configuration!"
    with pytest.raises(kovra_wov.AdapterError):
        adapter.build_arming_pattern_data(io.BytesIO())
    # Parsing needs no configuration.
    assert adapter.parse_detection_result_data(result_block(b"\x4b\x44\x57\x4b\x77\x6b\x48\x44\x8a\x3e\x5d\x1b\x2c\x94\x07\xa1")).language == 0
    # The friendly front end says what kwd says.
    with pytest.raises(kovra_wov.Error, match=r"could not be loaded: \[PreloadConfiguration\] Failed to open platform constraints file"):
        kovra_wov.Detector(pack=pack)


def test_a_copied_pack_loads_from_anywhere(tmp_path, monkeypatch, stream):
    pack = copy_pack(tmp_path)
    monkeypatch.chdir(ROOT)
    assert len(kovra_wov.Detector(pack=str(pack)).detect(stream)) == 2
    assert kovra_wov.Adapter(configuration=str(pack / "en-US.xml")).capabilities().languages == (1033,)
