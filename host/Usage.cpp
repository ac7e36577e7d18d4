#include "host/Usage.h"

namespace kwd {

std::string ToolHelp() {
    return R"(kwd - wake on voice from audio files, through the keyword detector adapter

Usage: kwd <subcommand> [options] [files]

Subcommands:
  capabilities        keyword, languages and audio format the adapter offers
  verify TAKE         does one recording contain the key phrase
  enroll TAKE...      train a user model from recordings into --model FILE
  arm                 build the arming block (user model from --model, else predefined)
  detect AUDIO        arm, listen to AUDIO with the simulated hardware detector, list detections
  demo                the whole road on the shipped samples: enrol, verify, arm, detect

Options:
  --config FILE       adapter configuration (default: the shipped pack packs/en-US/en-US.xml)
  --lang ID           Windows language identifier (default 1033)
  --model FILE        the user model file (the host's model stream)
  --out FILE          arm: also write the arming block to FILE
  --log-level N       show adapter messages up to level N (1 errors .. 5 details), whatever
                      the registry's LoggerLevel says
  --log-file FILE     also write the adapter's messages to FILE (when the registry's LogToFile
                      asks for a file and none is given: kwd.log in the current folder)
  --json              one JSON document on standard output, for scripts
  --no-progress       no progress bar, even on a terminal
  --help              this text; kwd <subcommand> --help for one subcommand
  --version           kwd's version

Exit codes: 0 success, 1 key phrase not detected or demo expectations missed, 2 usage error,
3 bad input (missing or non-audio file, unreadable configuration, damaged model file),
4 adapter or detector failure, 5 adapter library not loadable.

Example: kwd detect --model me.kwov tools/samples/stream.wav
)";
}

std::string CommandHelp(const std::string& command) {
    if (command == "capabilities") {
        return R"(Usage: kwd capabilities [--config FILE] [--json]

Shows whether user models are supported, the keyword identifiers, the configured languages and
the audio format the adapter announces.

Example: kwd capabilities --json
)";
    }
    if (command == "verify") {
        return R"(Usage: kwd verify [--config FILE] [--lang ID] [--json] TAKE

Asks the adapter whether the recording TAKE contains the key phrase (VerifyUserKeyword).
Exit code 0 when it does, 1 when it does not.

Example: kwd verify tools/samples/verify.wav
)";
    }
    if (command == "enroll") {
        return R"(Usage: kwd enroll --model FILE [--config FILE] [--lang ID] [--json] TAKE...

Trains a user model from the recordings (ComputeAndAddUserModelData) and stores it in FILE.
FILE is replaced only when the enrolment succeeded; on failure it stays as it was.

Example: kwd enroll --model me.kwov tools/samples/enrol-1.wav tools/samples/enrol-2.wav tools/samples/enrol-3.wav
)";
    }
    if (command == "arm") {
        return R"(Usage: kwd arm [--model FILE] [--out BLOCK] [--config FILE] [--lang ID] [--json]

Builds the arming block (BuildArmingPatternData) with the user model of FILE, or the
language's predefined model without --model, checks that the simulated detector accepts it,
and writes it to BLOCK when --out is given.

Example: kwd arm --model me.kwov --out armed.bin
)";
    }
    if (command == "detect") {
        return R"(Usage: kwd detect [--model FILE] [--config FILE] [--lang ID] [--json] AUDIO

Arms the simulated hardware detector (user model of FILE, else the predefined model), runs it
over AUDIO in 10 ms frames and passes every detection to ParseDetectionResultData; prints the
time, keyword, language, user match and score of each.

Example: kwd detect tools/samples/stream.wav
)";
    }
    if (command == "demo") {
        return R"(Usage: kwd demo [--model FILE] [--json]

Enrols a user from the three shipped sample takes, verifies the fourth, arms with the new user
model and listens to the sample stream, then prints the detections with their times next to
where the phrase really ends. The model is kept in FILE when --model is given.
Exit code 1 when a phrase was missed or something else was detected.

Example: kwd demo
)";
    }
    return "";
}

}  // namespace kwd
