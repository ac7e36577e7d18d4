// The native register of one instruction set's build, included first inside that build's
// namespace, with KWOV_KERNEL_LANES defined there: the floats of one register (4 with SSE on the
// baseline, 8 with AVX2, where FMA contraction makes each multiply-add one instruction).
// Only the kernels' own code may be compiled in these files: no library headers, whose inline
// functions would be emitted with the wider instructions and could be picked by the linker for
// everyone.

constexpr uint32_t kLanes = KWOV_KERNEL_LANES;
typedef float Vec __attribute__((vector_size(4 * kLanes)));
typedef float VecUnaligned __attribute__((vector_size(4 * kLanes), aligned(4)));

static inline Vec Load(const float* p) { return *reinterpret_cast<const VecUnaligned*>(p); }
static inline void Store(float* p, Vec v) { *reinterpret_cast<VecUnaligned*>(p) = v; }
#if KWOV_KERNEL_LANES == 8
static inline Vec Broadcast(float v) { return Vec{v, v, v, v, v, v, v, v}; }
#else
static inline Vec Broadcast(float v) { return Vec{v, v, v, v}; }
#endif
