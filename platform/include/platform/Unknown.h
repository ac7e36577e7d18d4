/*
 * Declares the interface at the base of the COM types here: QueryInterface finds other interfaces,
 * and AddRef and Release count references. It has no virtual destructor, so objects are given up
 * through Release, not delete.
 */
#pragma once
// The root COM interface and the method-declaration macros that go with it.

#include "platform/ErrorCodes.h"
#include "platform/WindowsTypes.h"

#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0

extern "C" const IID IID_IUnknown;

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
using LPUNKNOWN = IUnknown*;
