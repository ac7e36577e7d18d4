// _kovra: the C++ half of the kovra_wov package.

#include <pybind11/pybind11.h>

#include "Bindings.h"
#include "PythonLog.h"
#include "host/HresultNames.h"
#include "host/KwdError.h"

namespace py = pybind11;

namespace KovraPython {

Kwd::ConsoleLogger::Sink LinesFor(const py::object& pythonLogger) {
    if (pythonLogger.is_none()) {
        return [](int, const std::string&) {};
    }
    return SinkTo(pythonLogger);
}

}  // namespace KovraPython

PYBIND11_MODULE(_kovra, module) {
    module.doc() = "The keyword detector's adapter, engine and simulated hardware detector.";
    // kwd's failures, with kwd's messages; exit_code says what kind (3 bad input, 4 adapter...).
    static py::exception<Kwd::KwdError> error(module, "Error", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const Kwd::KwdError& failure) {
            py::object instance = py::handle(error.ptr())(failure.what());
            instance.attr("exit_code") = static_cast<int>(failure.exitCode);
            PyErr_SetObject(error.ptr(), instance.ptr());
        }
    });
    // pybind11 before 2.12 reads NumPy 2 arrays wrongly; the package refuses that pairing on import.
    module.attr("PYBIND11_VERSION") = py::make_tuple(PYBIND11_VERSION_MAJOR, PYBIND11_VERSION_MINOR);
    module.def(
        "hresult_name", [](int64_t code) { return Kwd::HresultName(static_cast<HRESULT>(code)); },
        "An HRESULT as kwd prints it: \"E_INVALIDARG (0x80070057)\".");
    KovraPython::BindDetector(module);
    KovraPython::BindEnrolment(module);
    KovraPython::BindAdapter(module);
}
