#pragma once

// Fails an allocation on purpose: while an object of this class lives, the nth allocation
// through operator new (1: the next one) throws std::bad_alloc. The executable that links this
// replaces the global operator new; on Linux that also serves the engine library, while a
// Windows DLL keeps its own, so tests check Failed() and skip when nothing failed.

#include <cstddef>

namespace Kwov::Fixtures {

class FailingAllocation {
public:
    explicit FailingAllocation(size_t nth);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the allocation was reached and failed.
    bool Failed() const;
};

}  // namespace Kwov::Fixtures
