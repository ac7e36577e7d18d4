#include "kernels/Kernels.h"

#include <atomic>

#include "kernels/KernelBuilds.h"

namespace Kwov {
namespace {

using ConvFrameFn = void (*)(const float*, const FrameInputs&, const float*, float*, uint32_t);
using ConvColumnsFn = void (*)(const float*, const float*, const float*, float*, uint32_t, uint32_t, uint32_t);

bool ProcessorHasAvx2Fma() {
    __builtin_cpu_init();
    // The library also checks that the operating system saves the wide registers.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

struct Dispatch {
    bool avx2Fma = ProcessorHasAvx2Fma();
    std::atomic<ConvFrameFn> convFrame{avx2Fma ? &Kernels::Avx2Fma::ConvFrame : &Kernels::Baseline::ConvFrame};
    std::atomic<ConvColumnsFn> convColumns{avx2Fma ? &Kernels::Avx2Fma::ConvColumns : &Kernels::Baseline::ConvColumns};
};

Dispatch& TheDispatch() {
    static Dispatch dispatch;
    return dispatch;
}

}  // namespace

void MatVec(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t cols) {
    ConvFrame(w, FrameInputs{&x, 1, cols, false}, bias, y, rows);
}

void ConvFrame(const float* w, const FrameInputs& in, const float* bias, float* y, uint32_t rows) {
    TheDispatch().convFrame.load(std::memory_order_relaxed)(w, in, bias, y, rows);
}

void ConvColumns(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t depth,
                 uint32_t n) {
    TheDispatch().convColumns.load(std::memory_order_relaxed)(w, x, bias, y, rows, depth, n);
}

bool KernelPathSupported(KernelPath path) { return path == KernelPath::Baseline || TheDispatch().avx2Fma; }

KernelPath ActiveKernelPath() {
    return TheDispatch().convFrame.load() == &Kernels::Avx2Fma::ConvFrame ? KernelPath::Avx2Fma : KernelPath::Baseline;
}

bool UseKernelPath(KernelPath path) {
    if (!KernelPathSupported(path)) return false;
    const bool wide = path == KernelPath::Avx2Fma;
    TheDispatch().convFrame.store(wide ? &Kernels::Avx2Fma::ConvFrame : &Kernels::Baseline::ConvFrame);
    TheDispatch().convColumns.store(wide ? &Kernels::Avx2Fma::ConvColumns : &Kernels::Baseline::ConvColumns);
    return true;
}

const char* KernelPathName(KernelPath path) { return path == KernelPath::Avx2Fma ? "avx2+fma" : "baseline"; }

}  // namespace Kwov
