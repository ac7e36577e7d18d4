#include "AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>

// glibc's own allocator entry points: the counting functions below take the place of malloc
// and friends for the whole process, the engine library and Eigen's aligned buffers included.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace Kwov::Bench {
namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

[[maybe_unused]] void* Count(void* p) {
    if (p == nullptr) return p;
    const size_t n = malloc_usable_size(p);
    const size_t live = g_live.fetch_add(n) + n;
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

[[maybe_unused]] void Uncount(void* p) {
    if (p != nullptr) g_live.fetch_sub(malloc_usable_size(p));
}

}  // namespace

size_t LiveBytes() { return g_live.load(); }
size_t PeakBytes() { return g_peak.load(); }
void ResetPeak() { g_peak.store(g_live.load()); }

}  // namespace Kwov::Bench

// AddressSanitizer brings its own allocator; there the counts stay 0.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {

void* malloc(size_t n) { return Kwov::Bench::Count(__libc_malloc(n)); }
void* calloc(size_t n, size_t size) { return Kwov::Bench::Count(__libc_calloc(n, size)); }
void free(void* p) {
    Kwov::Bench::Uncount(p);
    __libc_free(p);
}
void* realloc(void* p, size_t n) {
    Kwov::Bench::Uncount(p);
    return Kwov::Bench::Count(__libc_realloc(p, n));
}
void* memalign(size_t alignment, size_t n) { return Kwov::Bench::Count(__libc_memalign(alignment, n)); }
void* aligned_alloc(size_t alignment, size_t n) { return Kwov::Bench::Count(__libc_memalign(alignment, n)); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    *out = Kwov::Bench::Count(__libc_memalign(alignment, n));
    return *out == nullptr ? 12 : 0;
}
}
#endif
