/*
 * Replaces the global allocation functions with malloc and free plus a shared countdown that makes
 * one chosen allocation fail. A FailingAllocation object arms the countdown when built and disarms
 * it when destroyed; allocations in between count it down. The state is global, so two objects
 * alive at once would overwrite each other's count.
 */
#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace Kwov::Fixtures {
namespace {

std::atomic<size_t> g_countdown{0};  // 0: no allocation is to fail
std::atomic<bool> g_failed{false};

// With nth = 3, successive calls see 3, 2 and 1, and the third fails. The count then rests at 0,
// so later allocations succeed and it cannot wrap. A failed exchange reloads left, so concurrent
// allocations take different numbers.
bool ThisOneFails() {
    size_t left = g_countdown.load();
    while (left != 0 && !g_countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) {
        g_failed = true;
        return true;
    }
    return false;
}

void* Allocate(std::size_t size) {
    if (ThisOneFails()) throw std::bad_alloc();
    // malloc(0) may return null, which would pass for a lack of memory.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

FailingAllocation::FailingAllocation(size_t nth) {
    // Cleared before arming, so a failure on another thread cannot be wiped out.
    g_failed = false;
    g_countdown = nth;
}

FailingAllocation::~FailingAllocation() { g_countdown = 0; }

bool FailingAllocation::Failed() const { return g_failed.load(); }

}  // namespace Kwov::Fixtures

void* operator new(std::size_t size) { return Kwov::Fixtures::Allocate(size); }
void* operator new[](std::size_t size) { return Kwov::Fixtures::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Kwov::Fixtures::Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Kwov::Fixtures::Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
