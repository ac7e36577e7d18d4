#pragma once
// Reference counting and QueryInterface for the platform's COM objects. `Self` is the concrete
// class and `Interface` the one interface it implements; QueryInterface answers for IUnknown and
// for `Iids` (`Interface` and the interfaces it derives from), and `NullAnswer` for a null
// out-pointer, which is not the same for every Windows object.

#include "platform/Unknown.h"

#include <atomic>

namespace Platform {

template <typename Self, typename Interface, HRESULT NullAnswer, const IID&... Iids>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr) return NullAnswer;
        if (riid == IID_IUnknown || ((riid == Iids) || ...)) {
            *ppvObject = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete static_cast<Self*>(this);
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

}  // namespace Platform
