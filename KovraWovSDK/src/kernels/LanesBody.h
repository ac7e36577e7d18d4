// The registers of one instruction set's build, included first inside that build's namespace,
// with KWOV_KERNEL_LANES defined there: the floats of its widest register (4 with SSE on the
// baseline, 8 with AVX2, 16 with AVX-512; FMA contraction makes each multiply-add of the wider
// two one instruction). The AVX-512 build also has 8-float registers, for rows beside whole
// 16-float blocks. Only the kernels' own code may be compiled in these files: no library
// headers, whose inline functions would be emitted with the wider instructions and could be
// picked by the linker for everyone.

constexpr uint32_t kLanes = KWOV_KERNEL_LANES;

// One register of Lanes floats (vector sizes cannot depend on a template's parameter, so each
// width is spelled out).
template <uint32_t Lanes>
struct Register;
#define KWOV_REGISTER(LANES, ...)                                                          \
    template <>                                                                            \
    struct Register<LANES> {                                                               \
        static constexpr uint32_t kFloats = LANES;                                         \
        typedef float Vec __attribute__((vector_size(4 * LANES)));                         \
        typedef float Unaligned __attribute__((vector_size(4 * LANES), aligned(4)));       \
        static Vec Load(const float* p) { return *reinterpret_cast<const Unaligned*>(p); } \
        static void Store(float* p, Vec v) { *reinterpret_cast<Unaligned*>(p) = v; }       \
        /* Every lane v as it is (an addition to zero would turn -0 into +0). */           \
        static Vec Broadcast(float v) { return Vec{__VA_ARGS__}; }                         \
    };
KWOV_REGISTER(4, v, v, v, v)
#if KWOV_KERNEL_LANES >= 8
KWOV_REGISTER(8, v, v, v, v, v, v, v, v)
#endif
#if KWOV_KERNEL_LANES == 16
KWOV_REGISTER(16, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v)
#endif
#undef KWOV_REGISTER
using Wide = Register<kLanes>;
// The narrower register for rows beside whole wide blocks, where the build has one.
constexpr bool kHasNarrow = kLanes == 16;
using Narrow = Register<kHasNarrow ? 8 : kLanes>;
