/*
 * Holds the help texts of kwd: ToolHelp gives the general page and CommandHelp the page of one
 * subcommand. Both insert the same block of common options, so an option shared by the subcommands
 * is described once. The subcommand pages go through WithCommon, which places that block just
 * before the example. Defaults, limits and exit codes are plain text here and have to be kept in
 * step with the code that applies them.
 */
#include "host/Usage.h"

namespace Kwd {

namespace {

// The options every subcommand takes.
constexpr const char* kCommonOptions = R"(
Common options:
  --config FILE       adapter configuration; its relative paths are read against its own folder
                      (default: packs/configuration.xml, every shipped language)
  --pack NAME|DIR     the pack NAME (en-US, de-DE) of the installation or repository, or a pack
                      folder DIR holding DIR/<name>.xml
  --lang ID|TAG       the language: 1033 or en-US (default), 1031 or de-DE
  --log-level N       show adapter messages up to level N (1 errors .. 5 details), whatever
                      the registry's LoggerLevel says; 5 also shows what the audio libraries
                      print while listen and record open the input device
  --log-file FILE     also write the adapter's messages to FILE (when the registry's LogToFile
                      asks for a file and none is given: kwd.log in the current folder)
  --json              JSON on standard output, for scripts (detect and listen: one object a line
                      per detection, then a summary object)
  --quiet             nothing on standard output; the exit code answers
  --no-progress       no progress bar, even on a terminal
  --help              this text
  --version           kwd's version
)";

// A subcommand's text with the common options before its example line.
std::string WithCommon(const std::string& text) {
    // The last "\nExample:" marks the place, so the word may also occur earlier in a text. Every
    // text passed in needs that line: without it rfind returns npos and the second substr throws
    // std::out_of_range. The match starts at the newline directly before "Example:", and the
    // common block begins and ends with a newline of its own, which leaves one blank line on
    // either side of it.
    const size_t example = text.rfind("\nExample:");
    return text.substr(0, example) + kCommonOptions + text.substr(example);
}

}  // namespace

// Joins its parts directly instead of calling WithCommon, because the exit codes belong between
// the common options and the example. The std::string around the first literal is needed, as two
// character pointers cannot be added. Subcommand options are summarised here and described again
// in CommandHelp, so a changed default, such as 3 for --min-takes, has to be edited in both.
std::string ToolHelp() {
    return std::string(R"(kwd - wake on voice from audio files, through the keyword detector adapter

Usage: kwd <subcommand> [options] [files]

Subcommands:
  capabilities        keyword, languages and audio format the adapter offers
  verify TAKE         does one recording contain the key phrase
  enroll TAKE...      train a user model from recordings into --model FILE
  arm                 build the arming block (user model from --model, else predefined)
  detect AUDIO...     arm, listen to each AUDIO (- for standard input) with the simulated hardware
                      detector, print each detection as it happens
  listen              the same on the input device, until Ctrl-C or --seconds
  record FILE         record a take from the input device into the WAV file FILE (for enroll)
  devices             the input devices, with the names --device takes
  demo                the whole road on the shipped samples: enroll, verify, arm, detect

Options:
  --model FILE        the user model file (the host's model stream)
  --out FILE          arm: also write the arming block to FILE
  --threshold SCORE   detect, listen, demo: judge by SCORE instead of the arming block's threshold
  --min-takes N       enroll: takes that must contain the phrase (default 3)
  --force             enroll: replace a --model file that is not a user model; record: replace
                      a user model file
  --raw               read headerless samples: --rate R (default 16000), --format s16|f32
                      (default s16), --channels N (default 1)
  --truth FILE.csv    detect, listen: score the detections against start,end times of the phrase
  --scores FILE.csv   detect, listen: write every frame's score
  --realtime          detect: read the input no faster than a microphone would hear it
  --device NAME       listen, record: the input device whose name contains NAME (default: the
                      default one; kwd devices lists them)
  --seconds N         listen: stop after N seconds; record: record N seconds (default 3, at most
                      300)
)") + kCommonOptions +
           R"(
Exit codes: 0 success, 1 key phrase not detected, enrollment refused or expectations missed,
2 usage error, 3 bad input (missing, non-audio or out-of-bounds file, unreadable configuration,
damaged pack or model file, output that cannot be written), 4 adapter or detector failure,
5 adapter library or device not usable.

Example: kwd detect --model me.kwov tools/samples/en-US/stream.wav
)";
}

// Names are compared exactly, including case, and no two branches can match the same one, so their
// order is free. A new subcommand needs a branch here and a line in ToolHelp's list. In the raw
// strings a closing parenthesis followed directly by a double quote would end the text early.
std::string CommandHelp(const std::string& command) {
    if (command == "capabilities") {
        // No options of its own: the common options follow straight after the description.
        return WithCommon(R"(Usage: kwd capabilities [options]

Shows whether user models are supported, the keyword identifiers, the configured languages and
the audio format the adapter announces.

Example: kwd capabilities --json
)");
    }
    if (command == "verify") {
        // The reasons listed match those JudgeTake builds in host/TakeVerdict.cpp: score against
        // threshold, quality against limit, or one of UnusableTake's three causes. A new cause
        // there should be named here too. An accepted take can show both the score and the
        // quality.
        return WithCommon(R"(Usage: kwd verify [options] TAKE

Asks the adapter whether the recording TAKE (at most 300 s; - for standard input) contains the
key phrase (VerifyUserKeyword), and prints the verdict with its reason: the best score the
detector gives the take with the predefined model against the threshold, or the recording
quality against the language's limit, or why the take is unusable (too short, silent, clipped).
Exit code 0 when it does, 1 when it does not, 4 when the adapter failed.
  --raw, --rate R, --format s16|f32, --channels N   headerless input

Example: kwd verify tools/samples/en-US/verify.wav
)");
    }
    if (command == "enroll") {
        // --model is mandatory in this usage line, while arm, detect and listen show it in
        // brackets and fall back to the predefined model. --force here lifts the protection of
        // files that are not user models, the reverse of what it does for record.
        return WithCommon(R"(Usage: kwd enroll --model FILE [options] TAKE...

Verifies each take first (VerifyUserKeyword) and names those without the key phrase; trains a
user model from the takes that have it (ComputeAndAddUserModelData) and stores it in FILE.
Refused (exit code 1) when fewer than --min-takes takes pass. FILE is replaced only when the
enrollment succeeded, and never when it exists and is not a user model (unless --force).
  --min-takes N       takes that must contain the phrase (default 3)
  --force             replace FILE even when it is not a user model
  --raw, --rate R, --format s16|f32, --channels N   headerless takes

Example: kwd enroll --model me.kwov tools/samples/en-US/enrol-1.wav tools/samples/en-US/enrol-2.wav tools/samples/en-US/enrol-3.wav
)");
    }
    if (command == "arm") {
        // The output file is called BLOCK here to keep it apart from the model's FILE; ToolHelp
        // lists the same option as --out FILE.
        return WithCommon(R"(Usage: kwd arm [--model FILE] [--out BLOCK] [options]

Builds the arming block (BuildArmingPatternData) with the user model of FILE, or the
language's predefined model without --model, checks that the simulated detector accepts it,
and writes it to BLOCK when --out is given.

Example: kwd arm --model me.kwov --out armed.bin
)");
    }
    if (command == "detect") {
        // The meaning of exit code 0 depends on --truth: without it one detection is enough, with
        // it a single missed phrase or false alarm gives 1. The page for listen refers here for
        // --threshold, --truth and --scores, so a change to these three must also hold for live
        // input. --realtime is described for detect alone, as a device already delivers audio at
        // its own pace.
        return WithCommon(R"(Usage: kwd detect [--model FILE] [options] AUDIO...

Arms the simulated hardware detector (user model of FILE, else the predefined model), runs it
over each AUDIO in 10 ms blocks (- reads standard input) and passes every detection to
ParseDetectionResultData; prints each the moment the detector fires: time, keyword, language,
the model armed, the score that passed the threshold and the threshold. Exit code 0 when
something was detected (with --truth: every phrase found and no false alarm), 1 otherwise.
  --threshold SCORE   judge by SCORE instead of the arming block's threshold
  --truth FILE.csv    start,end of each phrase (file,start,end for several inputs): prints found,
                      missed, false alarms, false alarms per hour and each hit's latency (from
                      the phrase's end to the moment kwd had the hit)
  --scores FILE.csv   every frame's score: file,seconds,score,threshold
  --realtime          read each AUDIO no faster than a microphone would hear it (latency end to
                      end)
  --raw, --rate R, --format s16|f32, --channels N   headerless input

Example: kwd detect tools/samples/en-US/stream.wav
)");
    }
    if (command == "listen") {
        // Without --seconds only Ctrl-C or a failing device ends the listening. The exit code 5
        // given for an unplugged device is the one ToolHelp's table assigns to a device that is
        // not usable.
        return WithCommon(R"(Usage: kwd listen [--model FILE] [--device NAME] [--seconds N] [options]

Arms the simulated hardware detector and listens to the input device (the default one, or the
first whose name contains NAME), printing each detection as it happens, until Ctrl-C or N
seconds; then prints a summary. A device that fails meanwhile (unplugged) ends the listening:
the summary of what was heard comes first, then the failure (exit 5). --threshold, --truth and
--scores as for detect.

Example: kwd listen --model me.kwov
)");
    }
    if (command == "record") {
        // The default of 3 seconds and the maximum of 300 also stand in ToolHelp. --force is
        // described in the opposite sense to enroll: there it allows replacing a file that is not
        // a model, here one that is, so that a recording does not wipe out an enrolled voice by
        // accident.
        return WithCommon(R"(Usage: kwd record FILE [--seconds N] [--device NAME] [--force] [options]

Records N seconds (default 3, at most 300; Ctrl-C ends sooner and keeps what was heard) from the
input device (the default one, or the first whose name contains NAME) into FILE, a WAV file of
16-bit samples at 16 kHz, mono: a take for enroll. Says the peak level, and warns on standard
error when the take is very quiet or clipped. FILE is replaced only once the take is complete,
and never when it is a user model (unless --force).
  --seconds N         the take's length in seconds (default 3)
  --device NAME       the input device whose name contains NAME
  --force             replace FILE even when it is a user model

Example: kwd record take1.wav
)");
    }
    if (command == "devices") {
        // The rule that the first device containing the text wins is repeated under listen and
        // record. A short NAME can match several devices, and their order then decides.
        return WithCommon(R"(Usage: kwd devices [options]

Lists the input devices listen and record can hear (PortAudio on Linux, the Windows audio
capture API on Windows), the default one marked, with the name --device takes: the first device
whose name contains the text given is used.

Example: kwd devices
)");
    }
    if (command == "demo") {
        // --model names an output here, the place where the new model is kept, unlike in arm,
        // detect and listen, which read it. Exit code 1 covers both a missed phrase and an extra
        // detection, as for detect with --truth.
        return WithCommon(R"(Usage: kwd demo [--model FILE] [--lang ID|TAG] [options]

Enrolls a user from the three shipped sample takes of the language (tools/samples/<tag>/),
verifies the fourth, arms with the new user model and listens to the sample stream, then
prints the detections with their times next to where the phrase really ends. The model is kept
in FILE when --model is given. Exit code 1 when a phrase was missed or something else was
detected.
  --threshold SCORE   judge the stream by SCORE instead of the arming block's threshold

Example: kwd demo
)");
    }
    // An unknown name yields an empty text, not an exception, so the caller can tell it from a
    // real page by testing for empty.
    return "";
}

}  // namespace Kwd
