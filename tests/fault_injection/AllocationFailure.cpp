/*
 * Sends the replaced operator new forms and CoTaskMemAlloc through Allocate, which asks
 * FailThisOne whether to refuse the request. While counting is on, each request takes the next
 * number, and the one equal to failAt gets null, which AllocateOrThrow turns into std::bad_alloc.
 * Start opens such a window and Stop closes it. The three atomics are shared by the whole process,
 * so windows must not overlap.
 */
#include "fault_injection/AllocationFailure.h"

#include <objbase.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialized, so allocations made by static constructors before main already find
// counting off.
std::atomic<bool> counting{false};
std::atomic<uint64_t> seen{0};
std::atomic<uint64_t> failAt{0};

// Whether this allocation is the one to fail.
bool FailThisOne() {
    if (!counting.load(std::memory_order_relaxed)) {
        return false;
    }
    // fetch_add gives the old value, so numbers start at 1 and a failAt of 0 never matches. With
    // failAt 3, requests 1 and 2 pass, 3 fails and 4 passes.
    const uint64_t number = seen.fetch_add(1) + 1;
    return number == failAt.load();
}

void* Allocate(std::size_t size, std::size_t alignment = 0) {
    if (FailThisOne()) {
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failed allocation.
    if (size == 0) {
        size = 1;
    }
    if (alignment > alignof(std::max_align_t)) {
        // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64
        // * 64 = 128.
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    return std::malloc(size);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    void* block = Allocate(size, alignment);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

namespace AllocationFailure {

void Start(uint64_t failAtNumber) {
    seen = 0;
    failAt = failAtNumber;
    // Set last, so that no request is numbered against the previous window's values.
    counting = true;
}

uint64_t Stop() {
    counting = false;
    return seen.load();
}

}  // namespace AllocationFailure

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
// Skips AllocateOrThrow, as an exception leaving a noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(alignment));
}

// free takes blocks from both malloc and aligned_alloc, so the delete forms can ignore size and
// alignment.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

// Takes the place of the platform layer's task allocator for the whole process.
extern "C" __attribute__((visibility("default"))) LPVOID WINAPI CoTaskMemAlloc(SIZE_T size) { return Allocate(size); }
