/*
 * Routes each kernel call to the build for one instruction set. The first use of the shared
 * dispatch state probes the processor and picks the widest supported path; from then on a call
 * costs an atomic load and an indirect call. UseKernelPath can replace the choice later, but only
 * with a path the processor supports.
 */
#include "kernels/Kernels.h"

#include <atomic>

#include "kernels/KernelBuilds.h"

namespace Kwov {
namespace {

using ConvFrameFn = void (*)(const float*, const FrameInputs&, const float*, float*, uint32_t);
using ConvColumnsFn = void (*)(const float*, const float*, const float*, float*, uint32_t, uint32_t, uint32_t);

// The two kernels of one build, kept together so that a path selects both from the same
// instruction set.
struct Build {
    ConvFrameFn convFrame;
    ConvColumnsFn convColumns;
};

Build BuildFor(KernelPath path) {
    switch (path) {
    case KernelPath::Avx512:
        return {&Kernels::Avx512::ConvFrame, &Kernels::Avx512::ConvColumns};
    case KernelPath::Avx2Fma:
        return {&Kernels::Avx2Fma::ConvFrame, &Kernels::Avx2Fma::ConvColumns};
    case KernelPath::Baseline:
        break;
    }
    return {&Kernels::Baseline::ConvFrame, &Kernels::Baseline::ConvColumns};
}

// The library also checks that the operating system saves the wide registers.
bool ProcessorHas(KernelPath path) {
    // Must come before the feature queries if they can run ahead of the static constructors;
    // repeating it does no harm.
    __builtin_cpu_init();
    const bool avx2Fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    switch (path) {
    case KernelPath::Avx512:
        // AVX2 and FMA are required as well, because that build is compiled with FMA enabled.
        return avx2Fma && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    case KernelPath::Avx2Fma:
        return avx2Fma;
    case KernelPath::Baseline:
        break;
    }
    return true;
}

KernelPath WidestPath() {
    // Ordered widest first, as the first supported path wins.
    for (const KernelPath path : {KernelPath::Avx512, KernelPath::Avx2Fma})
        if (ProcessorHas(path)) return path;
    return KernelPath::Baseline;
}

// The order of the members matters: path is initialised before the two function pointers, whose
// initialisers read it.
struct Dispatch {
    bool avx2Fma = ProcessorHas(KernelPath::Avx2Fma);
    bool avx512 = ProcessorHas(KernelPath::Avx512);
    std::atomic<KernelPath> path{WidestPath()};
    std::atomic<ConvFrameFn> convFrame{BuildFor(path).convFrame};
    std::atomic<ConvColumnsFn> convColumns{BuildFor(path).convColumns};
};

Dispatch& TheDispatch() {
    // Constructed once, on the first call, even when several threads arrive together.
    static Dispatch dispatch;
    return dispatch;
}

}  // namespace

void MatVec(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t cols) {
    // A matrix product is a frame with a single segment of cols values, no ReLU and no residual.
    // The address of the parameter x serves as the one-entry segment list, valid until the call
    // returns.
    ConvFrame(w, FrameInputs{&x, 1, cols, false}, bias, y, rows);
}

void ConvFrame(const float* w, const FrameInputs& in, const float* bias, float* y, uint32_t rows) {
    // Relaxed order is enough, since the pointer leads to code and no other data is published
    // through it.
    TheDispatch().convFrame.load(std::memory_order_relaxed)(w, in, bias, y, rows);
}

void ConvColumns(const float* w, const float* x, const float* bias, float* y, uint32_t rows, uint32_t depth,
                 uint32_t n) {
    TheDispatch().convColumns.load(std::memory_order_relaxed)(w, x, bias, y, rows, depth, n);
}

bool KernelPathSupported(KernelPath path) {
    switch (path) {
    case KernelPath::Avx512:
        return TheDispatch().avx512;
    case KernelPath::Avx2Fma:
        return TheDispatch().avx2Fma;
    case KernelPath::Baseline:
        break;
    }
    return true;
}

KernelPath ActiveKernelPath() { return TheDispatch().path.load(); }

bool UseKernelPath(KernelPath path) {
    // Refusing here, before anything is stored, keeps unsupported instructions from ever being
    // reached through the pointers.
    if (!KernelPathSupported(path)) return false;
    const Build build = BuildFor(path);
    // Three separate stores, not one atomic change: a thread calling kernels meanwhile may get one
    // from the old build and the other from the new. Switch while no kernels run if results must
    // come from a single build.
    TheDispatch().path.store(path);
    TheDispatch().convFrame.store(build.convFrame);
    TheDispatch().convColumns.store(build.convColumns);
    return true;
}

// The names are string literals, so the caller never frees them.
const char* KernelPathName(KernelPath path) {
    switch (path) {
    case KernelPath::Avx512:
        return "avx-512";
    case KernelPath::Avx2Fma:
        return "avx2+fma";
    case KernelPath::Baseline:
        break;
    }
    return "baseline";
}

}  // namespace Kwov
