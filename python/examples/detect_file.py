"""Finds the key phrase in audio files, as kwd detect does, and enrols a user on the way if asked.

    python python/examples/detect_file.py tools/samples/en-US/stream.wav
    python python/examples/detect_file.py --enroll tools/samples/en-US/enrol-{1,2,3}.wav --model me.kwov \
        tools/samples/en-US/stream.wav
"""

import argparse

import kovra_wov


def main():
    parser = argparse.ArgumentParser(description="Wake on voice in audio files.")
    parser.add_argument("files", nargs="+")
    parser.add_argument("--pack", default="en-US")
    parser.add_argument("--model", help="a user model file to detect with (written first with --enroll)")
    parser.add_argument("--enroll", nargs="+", metavar="TAKE", help="enrolment takes for a new user model")
    parser.add_argument("--threshold", type=float)
    arguments = parser.parse_args()

    if arguments.enroll:
        takes = [kovra_wov.read_audio(take) for take in arguments.enroll]
        model = kovra_wov.enroll(takes, pack=arguments.pack)
        for index, why in model.refused.items():
            print(f"take {arguments.enroll[index]} left out: {why}")
        if arguments.model:
            model.save(arguments.model)
        print(f"Enrolled {len(model.used)} take(s): user model of {len(model.data)} bytes"
              + (f" saved to {arguments.model}." if arguments.model else "."))
    detector = kovra_wov.Detector(pack=arguments.pack, model=arguments.model, threshold=arguments.threshold)
    kind = "user" if detector.user_model else "predefined"
    for path in arguments.files:
        audio = kovra_wov.read_audio(path)
        # 80 ms at a time, as audio would arrive from a device.
        found = []
        for begin in range(0, len(audio), 1280):
            found += detector.process(audio[begin:begin + 1280])
        found += detector.finish()
        print(f"{path}: {len(found)} detection(s) with the {kind} model, threshold {detector.threshold:.2f}")
        for detection in found:
            print(f"  {detection.start:7.2f} - {detection.end:7.2f} s  score {detection.score:6.2f}")


if __name__ == "__main__":
    main()
