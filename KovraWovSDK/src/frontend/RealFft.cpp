#include "frontend/RealFft.h"

#include <kiss_fftr.h>

#include <new>
#include <type_traits>
#include <vector>

namespace Kwov {

struct RealFft::State {
    // kissfft's set-up is owned from its allocation on, so a failure of the next one frees it.
    struct Free {
        void operator()(kiss_fftr_cfg state) const { kiss_fftr_free(state); }
    };

    explicit State(uint32_t size) : cfg(kiss_fftr_alloc(int(size), 0, nullptr, nullptr)), out(size / 2 + 1) {
        if (cfg == nullptr) throw std::bad_alloc();
    }
    std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, Free> cfg;
    std::vector<kiss_fft_cpx> out;
};

RealFft::RealFft(uint32_t size) : state_(std::make_unique<State>(size)) {}

RealFft::~RealFft() = default;

void RealFft::Power(const float* in, float* power) {
    kiss_fftr(state_->cfg.get(), in, state_->out.data());
    for (size_t k = 0; k < state_->out.size(); ++k)
        power[k] = state_->out[k].r * state_->out[k].r + state_->out[k].i * state_->out[k].i;
}

}  // namespace Kwov
