/*
 * Binds five module functions to Python: verifying a take, enrolling from several, loading and
 * saving a user model, and reading an audio file. Verify and enroll follow one path. They copy the
 * NumPy samples while the GIL is held, build a host with its log sink, release the GIL for
 * conversion and adapter work, then build Python objects once the GIL is back. No state is kept
 * between calls, since each of these calls makes its own host.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Bindings.h"
#include "Enrolment.h"
#include "host/AudioInput.h"
#include "host/Host.h"

namespace py = pybind11;

namespace KovraPython {

namespace {

using FloatArray = py::array_t<float, py::array::c_style>;

// The c_style flag guarantees contiguous rows, so one pointer range covers the array. A 2 by 3
// array comes out as six floats, row after row.
std::vector<float> Samples(const FloatArray& samples) {
    return std::vector<float>(samples.data(), samples.data() + samples.size());
}

// A take at any rate as the adapter hears it: 16 kHz, at most 5 minutes, not empty.
std::vector<float> ToAdapter(const std::string& name, std::vector<float> samples, int rate) {
    return Kwd::ToAdapterFormat(name, std::move(samples), 1, rate).samples;
}

}  // namespace

void BindEnrolment(py::module_& module) {
    module.def(
        "verify",
        [](const std::string& configuration, uint16_t language, std::optional<int> logLevel, const std::string& library,
           const py::object& logger, const FloatArray& take, int rate) {
            // The samples are copied here because the array belongs to Python and must not be
            // touched after the GIL is released.
            std::vector<float> samples = Samples(take);
            Kwd::Host host(configuration, language, logLevel, library, LinesFor(logger));
            Verification verdict;
            {
                // Nothing in this scope may use a Python object. The log sink takes the GIL back
                // by itself for each line.
                const py::gil_scoped_release release;
                verdict = VerifyTake(host, ToAdapter("the take", std::move(samples), rate), "the take");
            }
            return py::make_tuple(verdict.detected, verdict.score, verdict.threshold);
        },
        py::arg("configuration"), py::arg("language"), py::arg("log_level"), py::arg("library"), py::arg("logger"),
        py::arg("take"), py::arg("rate"));
    module.def(
        "enroll",
        [](const std::string& configuration, uint16_t language, std::optional<int> logLevel, const std::string& library,
           const py::object& logger, const std::vector<FloatArray>& takes, int rate, int minTakes) {
            std::vector<std::vector<float>> samples;
            for (const FloatArray& take : takes) {
                samples.push_back(Samples(take));
            }
            Kwd::Host host(configuration, language, logLevel, library, LinesFor(logger));
            Enrolment enrolment;
            {
                const py::gil_scoped_release release;
                for (size_t i = 0; i < samples.size(); ++i) {
                    // Takes are numbered from 1 in messages, so index 0 is reported as "take 1".
                    samples[i] = ToAdapter("take " + std::to_string(i + 1), std::move(samples[i]), rate);
                }
                enrolment = EnrollTakes(host, samples, minTakes);
            }
            // Passing the length keeps zero bytes inside the model, where a plain C string would
            // end.
            const py::bytes model(reinterpret_cast<const char*>(enrolment.model.data()), enrolment.model.size());
            return py::make_tuple(model, enrolment.used, enrolment.refused);
        },
        py::arg("configuration"), py::arg("language"), py::arg("log_level"), py::arg("library"), py::arg("logger"),
        py::arg("takes"), py::arg("rate"), py::arg("min_takes"));
    module.def(
        "load_user_model",
        [](const std::string& path) {
            const std::vector<uint8_t> model = LoadUserModel(path);
            return py::bytes(reinterpret_cast<const char*>(model.data()), model.size());
        },
        py::arg("path"));
    module.def(
        "save_user_model",
        [](const std::string& path, const py::bytes& model) {
            // The view only borrows the bytes object's memory, so the next line copies it into a
            // vector.
            const std::string_view view(model);
            SaveUserModel(path, std::vector<uint8_t>(view.begin(), view.end()));
        },
        py::arg("path"), py::arg("model"));
    module.def(
        "read_audio",
        [](const std::string& path) {
            std::vector<float> samples;
            {
                const py::gil_scoped_release release;
                const std::unique_ptr<Kwd::AudioStream> audio = Kwd::OpenAudio(path);
                std::vector<float> block;
                while (audio->Next(block)) {
                    samples.insert(samples.end(), block.begin(), block.end());
                }
            }
            // Without a base object the array copies the data, so the local vector may die on
            // return.
            return py::array_t<float>(static_cast<py::ssize_t>(samples.size()), samples.data());
        },
        py::arg("path"), "A whole audio file as kwd reads it: mono float32 at 16 kHz.");
}

}  // namespace KovraPython
