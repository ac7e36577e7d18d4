#pragma once

// The adapter's log lines handed to a Python logger, each at the Python level of its own.

#include <pybind11/pybind11.h>

#include "host/ConsoleLogger.h"

namespace KovraPython {

// Adapter levels 1..5 as Python's: ERROR, WARNING, WARNING, INFO, DEBUG.
int PythonLevel(int level);

// A sink that takes the GIL and calls `logger.log(level, text)`; the operations run without it.
Kwd::ConsoleLogger::Sink SinkTo(pybind11::object logger);

}  // namespace KovraPython
