#pragma once
// A growable in-memory IStream, as CreateStreamOnHGlobal(nullptr, ...) gives on Windows.
// Clones share the bytes and keep their own position.

#include "ComObject.h"

#include "platform/Stream.h"

#include <memory>
#include <vector>

namespace Platform {

// QueryInterface answers E_INVALIDARG, not E_POINTER, for a null out-pointer, as the Windows
// memory stream does.
class MemoryStream final : public ComObject<MemoryStream, IStream, E_INVALIDARG, IID_ISequentialStream, IID_IStream> {
public:
    MemoryStream();

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                     ULARGE_INTEGER* pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override;

private:
    explicit MemoryStream(std::shared_ptr<std::vector<BYTE>> bytes, ULONGLONG position);
    HRESULT MoveTo(LONGLONG move, DWORD origin);

    std::shared_ptr<std::vector<BYTE>> bytes_;
    ULONGLONG position_ = 0;
};

}  // namespace Platform
