#include "PythonLog.h"

#include <memory>

namespace KovraPython {

namespace py = pybind11;

int PythonLevel(int level) {
    switch (level) {
    case 1:
        return 40;
    case 2:
    case 3:
        return 30;
    case 4:
        return 20;
    default:
        return 10;
    }
}

Kwd::ConsoleLogger::Sink SinkTo(py::object logger) {
    // Released with the GIL held: the sink may be dropped from a thread that does not hold it.
    auto held = std::shared_ptr<py::object>(new py::object(std::move(logger)), [](py::object* object) {
        py::gil_scoped_acquire gil;
        delete object;
    });
    return [held](int level, const std::string& text) {
        py::gil_scoped_acquire gil;
        try {
            held->attr("log")(PythonLevel(level), text);
        } catch (py::error_already_set& error) {
            // A logging handler that fails must not unwind through the adapter.
            error.discard_as_unraisable("kovra_wov log handler");
        }
    };
}

}  // namespace KovraPython
