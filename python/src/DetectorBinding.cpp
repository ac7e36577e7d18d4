/*
 * Exposes a streaming detector to Python as the class Detector. Audio comes in pieces as float or
 * 16-bit samples, passes through a resampler when its rate is not Kwd::kSampleRate, and goes on to
 * StreamDetector, whose detections return as a list of tuples. The resampler and the detector
 * carry state from one piece to the next, so pieces must arrive in order, and finish must follow
 * the last one to get what is still held back. The detection work runs with the GIL released.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "Bindings.h"
#include "StreamDetector.h"
#include "host/audio/AudioInput.h"
#include "host/audio/Resampler.h"

namespace py = pybind11;

namespace KovraPython {

namespace {

// One detector, its optional resampler and the lock that makes it safe to share between threads.
class DetectorHandle {
public:
    DetectorHandle(const std::string& configuration, uint16_t language, const std::string& model,
                   std::optional<double> threshold, std::optional<int> logLevel, const std::string& library,
                   const py::object& pythonLogger)
        : detector(configuration, language, model, threshold, logLevel, library, LinesFor(pythonLogger)) {}

    // Picks one of three ways by rate: kSampleRate goes straight to the detector, the rate of the
    // current resampler continues with it, and another rate gets a new resampler. If neither is
    // kSampleRate, two calls at 44100 share one resampler and a third at 48000 replaces it.
    std::vector<Kwd::Detection> Feed(std::span<const float> samples, int rate) {
        const std::lock_guard guard(lock);
        if (rate == Kwd::kSampleRate) {
            // A later call at another rate then starts with a fresh resampler instead of joining
            // onto audio from before this call.
            resampler.reset();
            return detector.Process(samples);
        }
        if (!resampler || resampler->Rate() != rate) {
            // Runs only when a resampler is about to be made, so a rate already in use is not
            // checked again. It stands before the assignment, so if it throws, the current
            // resampler remains.
            Kwd::CheckAudioFormat("the audio", 1, rate);
            resampler = std::make_unique<Kwd::Resampler>("the audio", rate);
        }
        // The false says that more audio may follow; Finish passes true with no samples to draw
        // out the rest.
        resampler->Process(samples, false, resampled);
        return detector.Process(resampled);
    }

    std::vector<Kwd::Detection> FeedInt16(std::span<const int16_t> samples, int rate) {
        // The rule libsndfile and kwd's raw reader use for 16-bit samples.
        converted.resize(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            // Maps the 16-bit range to -1.0 up to just under 1.0: -32768 gives -1.0, 16384 gives
            // 0.5 and 32767 gives about 0.99997.
            converted[i] = static_cast<float>(samples[i]) / 32768.0f;
        }
        return Feed(converted, rate);
    }

    // Ends the stream in two steps: the resampler's remainder goes through the detector first, and
    // only then is the detector finished, since that remainder is still part of the audio. Without
    // a resampler only the second step applies.
    std::vector<Kwd::Detection> Finish() {
        const std::lock_guard guard(lock);
        std::vector<Kwd::Detection> found;
        if (resampler) {
            resampler->Process({}, true, resampled);
            resampler.reset();
            found = detector.Process(resampled);
        }
        std::vector<Kwd::Detection> last = detector.Finish();
        // Detections from the remainder come before those of the detector's own finish, in the
        // order they were produced.
        found.insert(found.end(), last.begin(), last.end());
        return found;
    }

    // Unlike Finish, this discards what the resampler still holds instead of passing it to the
    // detector.
    void Reset() {
        const std::lock_guard guard(lock);
        resampler.reset();
        detector.Reset();
    }

    std::vector<float> Scores() {
        const std::lock_guard guard(lock);
        return detector.Scores();
    }

    StreamDetector& Detector() { return detector; }

private:
    std::mutex lock;
    StreamDetector detector;
    // Null before the first audio that needs resampling, and again after Finish, Reset or a call
    // at kSampleRate. Finish uses it to tell whether a remainder has to be drawn out.
    std::unique_ptr<Kwd::Resampler> resampler;
    std::vector<float> converted;
    std::vector<float> resampled;
};

// Python code may unpack these tuples by position, so the order of the fields is part of the
// interface. No detections give an empty list, not None. The GIL must be held.
py::list ToPython(const std::vector<Kwd::Detection>& found) {
    py::list detections;
    for (const Kwd::Detection& detection : found) {
        detections.append(py::make_tuple(detection.startSeconds, detection.endSeconds, detection.score,
                                         detection.threshold, detection.language, detection.keywordId,
                                         detection.userMatched));
    }
    return detections;
}

}  // namespace

void BindDetector(py::module_& module) {
    py::class_<DetectorHandle>(module, "Detector")
        .def(py::init<const std::string&, uint16_t, const std::string&, std::optional<double>, std::optional<int>,
                      const std::string&, const py::object&>(),
             py::arg("configuration"), py::arg("language"), py::arg("model"), py::arg("threshold"),
             py::arg("log_level"), py::arg("library"), py::arg("logger"))
        .def(
            "process_f32",
            [](DetectorHandle& self, const py::array_t<float, py::array::c_style>& samples, int rate) {
                // The argument keeps the array alive for the whole call, so this view remains
                // valid while the GIL is released.
                const std::span<const float> view(samples.data(), static_cast<size_t>(samples.size()));
                std::vector<Kwd::Detection> found;
                {
                    // The inner block ends before ToPython, which needs the GIL back to create its
                    // list.
                    const py::gil_scoped_release release;
                    found = self.Feed(view, rate);
                }
                return ToPython(found);
            },
            py::arg("samples"), py::arg("rate"))
        .def(
            "process_i16",
            [](DetectorHandle& self, const py::array_t<int16_t, py::array::c_style>& samples, int rate) {
                const std::span<const int16_t> view(samples.data(), static_cast<size_t>(samples.size()));
                std::vector<Kwd::Detection> found;
                {
                    const py::gil_scoped_release release;
                    found = self.FeedInt16(view, rate);
                }
                return ToPython(found);
            },
            py::arg("samples"), py::arg("rate"))
        .def(
            "feed_in_chunks",
            [](DetectorHandle& self, const py::array_t<float, py::array::c_style>& samples, size_t chunk) {
                // The benchmark's baseline: the same road in chunks, with no Python between them.
                const std::span<const float> view(samples.data(), static_cast<size_t>(samples.size()));
                size_t found = 0;
                // Released up to the return, which is possible because the result is a plain
                // number; pybind11 converts it after the GIL is back.
                const py::gil_scoped_release release;
                // The last piece may be shorter: 2500 samples with a chunk of 1000 are fed as
                // 1000, 1000 and 500. Only the number of detections is kept, and the stream is not
                // finished here.
                for (size_t begin = 0; begin < view.size(); begin += chunk) {
                    found +=
                        self.Feed(view.subspan(begin, std::min(chunk, view.size() - begin)), Kwd::kSampleRate).size();
                }
                return found;
            },
            py::arg("samples"), py::arg("chunk"))
        .def("finish",
             [](DetectorHandle& self) {
                 std::vector<Kwd::Detection> found;
                 {
                     const py::gil_scoped_release release;
                     found = self.Finish();
                 }
                 return ToPython(found);
             })
        .def("reset", &DetectorHandle::Reset, py::call_guard<py::gil_scoped_release>())
        .def("scores",
             [](DetectorHandle& self) {
                 std::vector<float> scores;
                 {
                     const py::gil_scoped_release release;
                     scores = self.Scores();
                 }
                 // Without a base object py::array_t copies the data, so the array outlives the
                 // local vector.
                 return py::array_t<float>(static_cast<py::ssize_t>(scores.size()), scores.data());
             })
        .def_property_readonly("threshold", [](DetectorHandle& self) { return self.Detector().Threshold(); })
        .def_property_readonly("user_model", [](DetectorHandle& self) { return self.Detector().UserModel(); })
        .def_property_readonly("language", [](DetectorHandle& self) { return self.Detector().Language(); })
        .def_property_readonly("seconds", [](DetectorHandle& self) { return self.Detector().SecondsFed(); });
}

}  // namespace KovraPython
