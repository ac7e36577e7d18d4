/*
 * Exposes one adapter to Python as the class Adapter. An operation copies its Python arguments
 * into plain C++ containers while the GIL is held, runs through AdapterHandle::Run with the GIL
 * released and the handle's mutex held, then builds Python objects from the answer once the GIL is
 * back. Nothing inside Run may touch a Python object without taking the GIL again. The logged
 * lines stay in the handle, so Python reads them after the call that produced them.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>

#include "Bindings.h"
#include "ScriptedAdapter.h"

namespace py = pybind11;

namespace KovraPython {

namespace {

using FloatArray = py::array_t<float, py::array::c_style>;

// None stays nullopt, which is distinct from b"": that gives an empty vector. The result is a
// copy, so it can be read after the GIL is released.
std::optional<Bytes> ToBytes(const std::optional<py::bytes>& given) {
    if (!given) {
        return std::nullopt;
    }
    // The view borrows the bytes object's own memory and takes its length from the object, so zero
    // bytes inside the data are kept.
    const std::string_view view(*given);
    return Bytes(view.begin(), view.end());
}

// Creates Python objects, so the GIL must be held: call it after Run has returned, not inside the
// operation.
py::object ToPython(const std::optional<Bytes>& bytes) {
    if (!bytes) {
        return py::none();
    }
    return py::bytes(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Copies the recording flat. The c_style flag makes pybind11 supply a contiguous array in C order,
// which is what lets data() plus size() span it all: a 2 by 3 array gives 6 floats, row by row.
std::optional<std::vector<float>> Samples(const std::optional<FloatArray>& recording) {
    if (!recording) {
        return std::nullopt;
    }
    return std::vector<float>(recording->data(), recording->data() + recording->size());
}

// One adapter and the lock that keeps its operations from overlapping.
class AdapterHandle {
public:
    AdapterHandle(const std::string& configuration, std::optional<int> logLevel, const std::string& library,
                  const py::object& logger)
        : adapter(configuration, logLevel, library, LinesFor(logger)) {}

    // Runs one operation with the lock held and the GIL released; the lines it heard are kept
    // for the error message.
    template <typename Operation>
    auto Run(Operation operation) {
        // The GIL goes before the mutex is taken. A thread that waited for the mutex while holding
        // the GIL would deadlock with a running operation that needs the GIL, for instance to
        // reach a Python logger. Destruction runs in reverse, so the mutex is free before this
        // thread waits for the GIL.
        const py::gil_scoped_release release;
        const std::lock_guard guard(lock);
        // The logger lives as long as the adapter, so lines from the previous operation are
        // dropped first.
        adapter.Logger().Forget();
        auto answer = operation(adapter);
        heard = adapter.Logger().Heard();
        failure = adapter.Logger().FirstFailure();
        return answer;
    }

    // Both are replaced when an operation returns; one that throws leaves them as they were.
    std::vector<std::string> heard;
    std::string failure;

private:
    std::mutex lock;
    ScriptedAdapter adapter;
};

}  // namespace

// An HRESULT comes first in the result tuples, so a failure code reaches Python as a value and the
// caller must look at it before using the rest. The py::arg names are part of the Python
// interface: renaming one breaks keyword calls.
void BindAdapter(py::module_& module) {
    py::class_<AdapterHandle>(module, "Adapter")
        .def(py::init<const std::string&, std::optional<int>, const std::string&, const py::object&>(),
             py::arg("configuration"), py::arg("log_level"), py::arg("library"), py::arg("logger"))
        .def_readonly("heard", &AdapterHandle::heard, "Every line the last operation logged, whatever the level.")
        .def_readonly("failure", &AdapterHandle::failure, "The last operation's first level 1 or 2 line.")
        .def("capabilities",
             [](AdapterHandle& self) {
                 const CapabilitiesResult answer =
                     self.Run([](ScriptedAdapter& adapter) { return adapter.Capabilities(); });
                 py::dict media;
                 media["format_tag"] = answer.formatTag;
                 media["channels"] = answer.channels;
                 media["samples_per_second"] = answer.samplesPerSecond;
                 media["average_bytes_per_second"] = answer.averageBytesPerSecond;
                 media["block_alignment"] = answer.blockAlignment;
                 media["bits_per_sample"] = answer.bitsPerSample;
                 return py::make_tuple(answer.hresult, answer.supportsUserModels, answer.keywords, answer.languages,
                                       media);
             })
        .def(
            "verify_user_keyword",
            [](AdapterHandle& self, const std::optional<py::bytes>& stream, int32_t keywordId, uint16_t language,
               int32_t keywordBytePos, const std::optional<FloatArray>& recording) {
                const std::optional<Bytes> content = ToBytes(stream);
                const std::optional<std::vector<float>> samples = Samples(recording);
                // Capturing by reference is enough because Run calls the operation before it
                // returns, while these locals still exist.
                const StreamResult answer = self.Run([&](ScriptedAdapter& adapter) {
                    return adapter.VerifyUserKeyword(content, keywordId, language, keywordBytePos, samples);
                });
                return py::make_tuple(answer.hresult, ToPython(answer.stream));
            },
            py::arg("stream"), py::arg("keyword_id"), py::arg("language"), py::arg("keyword_byte_pos"),
            py::arg("recording"))
        .def(
            "compute_and_add_user_model_data",
            [](AdapterHandle& self, const std::optional<py::bytes>& stream, int32_t keywordId, uint16_t language,
               const std::vector<int32_t>& keywordBytePos,
               const std::optional<std::vector<std::optional<FloatArray>>>& recordings) {
                const std::optional<Bytes> content = ToBytes(stream);
                // There are two levels of absence: no list at all, and a list in which single
                // recordings are missing.
                std::optional<std::vector<std::optional<std::vector<float>>>> samples;
                if (recordings) {
                    // Without this an empty Python list would look the same as None.
                    samples.emplace();
                    for (const std::optional<FloatArray>& recording : *recordings) {
                        // A None entry is pushed as nullopt rather than skipped, so indices stay
                        // those of the Python list: [a, None, b] gives three entries, the second
                        // without samples.
                        samples->push_back(Samples(recording));
                    }
                }
                const StreamResult answer = self.Run([&](ScriptedAdapter& adapter) {
                    return adapter.ComputeAndAddUserModelData(content, keywordId, language, keywordBytePos, samples);
                });
                return py::make_tuple(answer.hresult, ToPython(answer.stream));
            },
            py::arg("stream"), py::arg("keyword_id"), py::arg("language"), py::arg("keyword_byte_pos"),
            py::arg("recordings"))
        .def(
            "build_arming_pattern_data",
            [](AdapterHandle& self, const std::optional<py::bytes>& stream,
               const std::vector<std::pair<int32_t, uint16_t>>& selectors) {
                // The selectors are already C++ pairs here; pybind11 answers TypeError for a
                // second number outside 0 to 65535, such as 65536.
                const std::optional<Bytes> content = ToBytes(stream);
                const ArmingResult answer = self.Run(
                    [&](ScriptedAdapter& adapter) { return adapter.BuildArmingPatternData(content, selectors); });
                return py::make_tuple(answer.hresult, ToPython(answer.pattern));
            },
            py::arg("stream"), py::arg("selectors"))
        .def(
            "parse_detection_result_data",
            [](AdapterHandle& self, const std::optional<py::bytes>& stream, const py::bytes& block) {
                const std::optional<Bytes> content = ToBytes(stream);
                // The block is not optional in the signature, so pybind11 refuses None and ToBytes
                // returns a value; that is why the result is dereferenced below without a test.
                const std::optional<Bytes> result = ToBytes(block);
                const ParseResult answer = self.Run(
                    [&](ScriptedAdapter& adapter) { return adapter.ParseDetectionResultData(content, *result); });
                return py::make_tuple(answer.hresult, answer.keywordId, answer.language, answer.userMatched,
                                      answer.keywordStart, answer.keywordEnd);
            },
            py::arg("stream"), py::arg("block"));
}

}  // namespace KovraPython
