/*
 * Sends matrix-vector products to the AVX2 and FMA build or the baseline build through one
 * function pointer. The processor is asked once, on first use, and UseKernelPath can switch the
 * pointer later.
 */
#include "Kernels.h"

#include <atomic>

#include "kernels/KernelBuilds.h"

namespace Kwov {
namespace {

using MatVecFn = void (*)(const float*, const float*, const float*, float*, uint32_t, uint32_t);

bool ProcessorHasAvx2Fma() {
    __builtin_cpu_init();
    // The library also checks that the operating system saves the wide registers.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

struct Dispatch {
    // Must stay declared before matVec, whose initialiser reads it.
    bool avx2Fma = ProcessorHasAvx2Fma();
    std::atomic<MatVecFn> matVec{avx2Fma ? &Kernels::Avx2Fma::MatVec : &Kernels::Baseline::MatVec};
};

Dispatch& TheDispatch() {
    static Dispatch dispatch;
    return dispatch;
}

}  // namespace

void MatVec(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t cols) {
    // Relaxed order is enough: the pointer leads to code, and no other data is published with it.
    TheDispatch().matVec.load(std::memory_order_relaxed)(w, x, bias, y, rows, cols);
}

bool KernelPathSupported(KernelPath path) { return path == KernelPath::Baseline || TheDispatch().avx2Fma; }

KernelPath ActiveKernelPath() {
    return TheDispatch().matVec.load() == &Kernels::Avx2Fma::MatVec ? KernelPath::Avx2Fma : KernelPath::Baseline;
}

// A refused path leaves the current kernel in place.
bool UseKernelPath(KernelPath path) {
    if (!KernelPathSupported(path)) return false;
    TheDispatch().matVec.store(path == KernelPath::Avx2Fma ? &Kernels::Avx2Fma::MatVec : &Kernels::Baseline::MatVec);
    return true;
}

const char* KernelPathName(KernelPath path) { return path == KernelPath::Avx2Fma ? "avx2+fma" : "baseline"; }

}  // namespace Kwov
