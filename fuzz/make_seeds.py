#!/usr/bin/env python3
"""Writes the hand-made seeds of corpus/<target>/: one well-formed input per path a target
should reach first, so fuzzing starts from valid formats. Inputs that libFuzzer's data provider
splits (flags and sizes taken from the end) are laid out as it reads them."""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.abspath(__file__))
PATTERN_TYPE = struct.pack('<IHH8B', 0x5b1f0c2e, 0x47d3, 0x4a8e, 0x9c, 0x61, 0x0d, 0x2a, 0x7e, 0x33, 0xb4, 0x58)


def write(target, name, data):
    folder = os.path.join(ROOT, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def fdp_string(text):
    """A string as ConsumeRandomLengthString reads it: backslashes doubled, then a terminator."""
    return text.replace(b'\\', b'\\\\') + b'\\\n'


def image(magic, chunks):
    body = b''.join(tag + struct.pack('<I', len(p)) + p + b'\0' * ((-len(p)) % 4) for tag, p in chunks)
    return magic + struct.pack('<III', 1, 16 + len(body), zlib.crc32(body)) + body


def wav(samples, rate=16000, channels=1, fmt=1, bits=16, extensible=False):
    if fmt == 1:
        data = struct.pack('<%dh' % len(samples), *samples)
    else:
        data = struct.pack('<%df' % len(samples), *[s / 32768.0 for s in samples])
    block = channels * bits // 8
    if extensible:
        fmt_chunk = struct.pack('<HHIIHHHHI', 0xFFFE, channels, rate, rate * block, block, bits, 22, bits, 0)
        fmt_chunk += struct.pack('<H', fmt) + bytes.fromhex('000000001000800000aa00389b71')
    else:
        fmt_chunk = struct.pack('<HHIIHH', fmt, channels, rate, rate * block, block, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt_chunk)) + fmt_chunk + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def detection_block():
    block = struct.pack('<I', 60) + PATTERN_TYPE + bytes(8) + struct.pack('<QQ', 16000, 32000) + bytes(4)
    block += struct.pack('<HH', 1, 0) + bytes([0x02, 0x00]) + bytes(6)
    # Flags, read from the end: arm first, then "own pattern type", then "null model data".
    write('fuzz_detection_block', 'armed-keyword-1', block + bytes([0, 1, 1]))
    write('fuzz_detection_block', 'not-armed-other-keyword', block[:48] + b'\x02\x00' + block[50:] + bytes([0, 0, 0]))
    write('fuzz_detection_block', 'short-size-field', struct.pack('<I', 59) + block[4:] + bytes([0, 1, 0]))


def configuration():
    entry = (b'<language id="1033" qualityThreshold="30">'
             b'<keyphraseModel>keyphrase.bin</keyphraseModel><acousticModel>acoustic.bin</acousticModel>'
             b'<znormPopulation>znorm.bin</znormPopulation><fwBlob>fwblob.bin</fwBlob>'
             b'<preDefinedKpdSensitivity>predefined.txt</preDefinedKpdSensitivity>'
             b'<userDefinedKpdSensitivity>user.txt</userDefinedKpdSensitivity></language>')
    xml = b'<?xml version="1.0"?><configuration directory="." constraints="constraints.txt">' + entry + b'</configuration>'
    texts = fdp_string(xml) + fdp_string(b'maxPackageBytes=1048576 maxTemplates=8') + fdp_string(b'2.0') + fdp_string(b'1.5')
    # The four model files' "from the pack" flags, read from the end: keyphrase first.
    write('fuzz_configuration', 'pack-models', texts + bytes([1, 1, 1, 1]))
    models = fdp_string(image(b'KWKP', [])) + fdp_string(image(b'KWAM', [])) + fdp_string(image(b'KWZN', []))
    write('fuzz_configuration', 'empty-images', texts + models + fdp_string(b'KWOV') + bytes([0, 0, 0, 0]))
    # An acoustic model file of another kind, no longer than a header, whose bytes 8-11 read as a
    # size far beyond it: the engine must refuse it before it trusts that size.
    foreign = b'RIFF' + struct.pack('<III', 1, 4096, 0)
    write('fuzz_configuration', 'foreign-acoustic-header',
          texts + fdp_string(image(b'KWKP', [])) + fdp_string(foreign) + fdp_string(image(b'KWZN', [])) +
          fdp_string(b'KWOV') + bytes([0, 0, 0, 0]))
    two = xml.replace(b'</configuration>', entry.replace(b'1033', b'1031') + b'</configuration>')
    write('fuzz_configuration', 'two-languages', fdp_string(two) + texts[len(fdp_string(xml)):] + bytes([1, 0, 1, 0]))
    write('fuzz_configuration', 'no-languages',
          fdp_string(b'<configuration directory="." constraints="constraints.txt"/>') + texts[len(fdp_string(xml)):])


def hardware_arming():
    package = image(b'KWOV', [(b'KIND', struct.pack('<I', 1))])
    header = struct.pack('<I', 44 + len(package)) + PATTERN_TYPE + struct.pack('<IiIIII', 0xAA550001, 512, 0x7FFFFFFF, 0, 0, len(package))
    # Read from the end: "around the pack's package" flag, audio length (2 bytes), level (2 bytes).
    write('fuzz_hardware_arming', 'raw-block', header + package + bytes([0x10, 0x01, 0x40, 0x06, 0]))
    write('fuzz_hardware_arming', 'pack-package-honest', bytes([0, 0, 0, 0, 1, 0, 0x10, 0x01, 0x40, 0x06, 1]))


def audio():
    tone = [int(8000 * ((i % 32) - 16) / 16) for i in range(400)]
    for target in ('fuzz_audio_sndfile', 'fuzz_audio_wav'):
        write(target, 'pcm16-16k.wav', wav(tone))
        write(target, 'float-16k.wav', wav(tone, fmt=3, bits=32))
        write(target, 'pcm16-stereo.wav', wav(tone, channels=2))
        write(target, 'extensible-float.wav', wav(tone, fmt=3, bits=32, extensible=True))
        write(target, 'pcm16-8k.wav', wav(tone, rate=8000))
        # Headerless samples: a zero byte, rate (3 bytes), sample type (0 s16), channels.
        write(target, 'raw-s16-16k', bytes([0]) + (16000).to_bytes(3, 'little') + bytes([0, 1]) +
              struct.pack('<%dh' % len(tone), *tone))


def engine_fields():
    # The data provider reads its choices from the end: all zeros is one change of the acoustic
    # model's first field to the first boundary value; the others vary every choice.
    write('fuzz_engine_fields', 'zeros', bytes(32))
    write('fuzz_engine_fields', 'ones', bytes([1] * 32))
    write('fuzz_engine_fields', 'counting', bytes(range(64)))


if __name__ == '__main__':
    detection_block()
    configuration()
    hardware_arming()
    audio()
    engine_fields()
