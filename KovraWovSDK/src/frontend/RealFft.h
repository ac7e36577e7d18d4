#pragma once

// A real FFT of one size (kissfft, no scaling), as the power of each bin: what both front ends
// take from it.

#include <cstdint>
#include <memory>

namespace Kwov {

class RealFft {
public:
    // Throws std::bad_alloc when kissfft cannot set itself up.
    explicit RealFft(uint32_t size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // in: size samples; power: size / 2 + 1 values, |X_k|².
    void Power(const float* in, float* power);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace Kwov
