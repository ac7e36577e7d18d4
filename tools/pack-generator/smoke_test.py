"""Smoke test of the generator's pack writing: a tiny pack, loaded and scored by the engine.

An untrained detector (fixed seed) goes through the generator's own writers: images.py for
the acoustic model, keyphrase model and ZNorm population, kwov-evidence and kwov-pack for
the impostor evidence and the fwBlob, pack.py for the configuration. The engine library must
accept every image and the package, and its scores must be the PyTorch network's logits on the
engine's own features, normalised by the pack's statistics: so images.py writes the weights
in the layout the engine reads. It is done for the default network shape and for a tiny other
one, so the writers and the engine agree on the shape the images carry. No synthesis, no
training; a few seconds.

    python3 tools/pack-generator/smoke_test.py --tools build/linux/bin
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
import torch

import features
import images
import kwov_engine
import model as net
import pack
import wavio

MU, SIGMA = -1.5, 2.0
# Raw normalised scores: no smoothing and no peak hold, so they compare frame by frame.
RAW_SCORES = {"smoothingFrames": 1, "holdFrames": 0}
SECONDS = 2
# model.Detector's arguments: the default shape, and a narrow two-layer trunk with odd dilations.
SHAPES = [{}, {"width": 16, "trunk_dilations": (1, 3), "head_dilation": 5}]


def tiny_pack(folder, tools, detector, rng):
    names = pack.file_names("smoke")
    out = {key: os.path.join(folder, name) for key, name in names.items()}
    segments = [rng.normal(0, 4, (150, net.N_MELS)).astype(np.float32) for _ in range(4)]
    files = {
        "acoustic": images.acoustic_model(detector),
        "keyphrase": images.keyphrase_model(detector, "hey computer", RAW_SCORES),
        "znorm": images.znorm_population(detector, MU, SIGMA, len(segments), segments, RAW_SCORES),
    }
    for key, data in files.items():
        with open(out[key], "wb") as f:
            f.write(data)
    pack.store_impostor_evidence(os.path.join(tools, "kwov-evidence"), out)
    pack.run_packer(os.path.join(tools, "kwov-pack"), out, pack.CONSTRAINTS)
    pack.write_configuration(os.path.join(folder, "smoke.xml"), folder, out["constraints"], 1033, 7, names)
    return out


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def check_parameter_names():
    """The default network has the parameters, by name and size, that earlier runs saved (detector.pt)."""
    conv = {"weight": (64, 64, 3), "bias": (64,)}
    expected = {"trunk.conv1.weight": (64, 40, 3), "trunk.conv1.bias": (64,), "head.out.weight": (1, 64),
                "head.out.bias": (1,)}
    for name in [f"trunk.convs.{i}" for i in range(4)] + ["head.conv"]:
        expected.update({f"{name}.{k}": v for k, v in conv.items()})
    got = {k: tuple(v.shape) for k, v in net.Detector().state_dict().items()}
    check(got == expected, f"the default network's parameters changed: {got}")


def check_shape(tools, shape):
    """Builds and scores a tiny pack of an untrained detector of this shape; the largest difference."""
    torch.manual_seed(7)
    rng = np.random.default_rng(7)
    detector = net.Detector(**shape).eval()

    with tempfile.TemporaryDirectory() as folder:
        out = tiny_pack(folder, tools, detector, rng)
        check(read(out["fwblob"])[:4] == b"KWOV", "kwov-pack wrote no package")

        # Speech-like noise: enough level for the front end, fixed by the seed.
        samples = np.clip(rng.normal(0, 3000, SECONDS * 16000), -32767, 32767).astype(np.int16)
        wav = os.path.join(folder, "noise.wav")
        wavio.write(wav, samples)
        feats = os.path.join(folder, "noise.f32")
        subprocess.run([os.path.join(tools, "kwov-features"), "--acoustic", out["acoustic"], wav, feats], check=True)
        x = torch.from_numpy(features.load(feats).T.copy()).unsqueeze(0)
        with torch.no_grad():
            expected = ((detector(x)[0].numpy() - MU) / SIGMA).astype(np.float32)

        engine = kwov_engine.Engine(os.path.join(tools, "libKovraWovSDK.so"))
        acoustic, znorm, keyphrase = read(out["acoustic"]), read(out["znorm"]), read(out["keyphrase"])
        scores, _ = engine.scores(acoustic, znorm, keyphrase, samples, pack.CONSTRAINTS)
        check(len(scores) >= len(expected) > 0, f"{len(scores)} engine scores for {len(expected)} feature frames")
        check(np.all(np.isfinite(scores)), "engine scores not finite")
        worst = float(np.max(np.abs(scores[:len(expected)] - expected)))
        check(worst < 1e-3 * max(1.0, float(np.max(np.abs(expected)))),
              f"engine and PyTorch scores differ by up to {worst}")

        package_scores, _ = engine.scores(None, None, read(out["fwblob"]), samples)
        check(np.allclose(package_scores[:len(expected)], scores[:len(expected)], atol=1e-4),
              "the package scores otherwise than its images")
    return len(expected), worst


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tools", required=True, help="folder with kwov-features, kwov-evidence, kwov-pack, libKovraWovSDK.so")
    a = p.parse_args()
    torch.set_num_threads(1)
    check_parameter_names()
    for shape in SHAPES:
        frames, worst = check_shape(a.tools, shape)
        d = net.Detector(**shape)
        print(f"smoke test passed for width {d.width}, trunk dilations {','.join(map(str, d.trunk_dilations))}, "
              f"head dilation {d.head_dilation}: {frames} frames, engine and PyTorch agree within {worst:.2e}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
