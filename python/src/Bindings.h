#pragma once

// The parts of the extension module _kovra, each bound in a file of its own.

#include <pybind11/pybind11.h>

#include "host/ConsoleLogger.h"

namespace KovraPython {

void BindDetector(pybind11::module_& module);
void BindEnrolment(pybind11::module_& module);
void BindAdapter(pybind11::module_& module);

// The lines for `pythonLogger` (a logging.Logger), or for nowhere when it is None.
Kwd::ConsoleLogger::Sink LinesFor(const pybind11::object& pythonLogger);

}  // namespace KovraPython
