#include "MemoryStream.h"

#include <algorithm>
#include <limits>
#include <new>

namespace Platform {

namespace {

// A global-memory stream is limited to what a 32-bit size can hold.
constexpr ULONGLONG MaximumSize = std::numeric_limits<DWORD>::max();

}  // namespace

MemoryStream::MemoryStream() : bytes_(std::make_shared<std::vector<BYTE>>()) {}

MemoryStream::MemoryStream(std::shared_ptr<std::vector<BYTE>> bytes, ULONGLONG position)
    : bytes_(std::move(bytes)), position_(position) {}

HRESULT STDMETHODCALLTYPE MemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
    const ULONGLONG size = bytes_->size();
    // Reading at or past the end succeeds with fewer bytes, as on Windows.
    const ULONG count = position_ >= size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, size - position_));
    if (count > 0) {
        std::copy_n(bytes_->data() + position_, count, static_cast<BYTE*>(pv));
        position_ += count;
    }
    if (pcbRead != nullptr) *pcbRead = count;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten != nullptr) *pcbWritten = 0;
    if (cb == 0) return S_OK;  // an empty write needs no buffer, and past the end it does not grow the stream
    if (pv == nullptr) return STG_E_INVALIDPOINTER;
    const ULONGLONG end = position_ + cb;
    if (end > MaximumSize) return STG_E_MEDIUMFULL;
    try {
        if (end > bytes_->size()) bytes_->resize(end);  // a gap left by seeking past the end reads as zeros
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    std::copy_n(static_cast<const BYTE*>(pv), cb, bytes_->data() + position_);
    position_ = end;
    if (pcbWritten != nullptr) *pcbWritten = cb;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    const HRESULT hr = MoveTo(dlibMove.QuadPart, dwOrigin);
    // A failed seek leaves the position where it was, and reports it all the same.
    if (plibNewPosition != nullptr) plibNewPosition->QuadPart = position_;
    return hr;
}

HRESULT MemoryStream::MoveTo(LONGLONG move, DWORD origin) {
    LONGLONG base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(position_);
        break;
    case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(bytes_->size());
        break;
    default:
        return STG_E_SEEKERROR;
    }
    LONGLONG target = 0;
    if (__builtin_add_overflow(base, move, &target) || target < 0 || static_cast<ULONGLONG>(target) > MaximumSize)
        return STG_E_SEEKERROR;
    position_ = static_cast<ULONGLONG>(target);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::SetSize(ULARGE_INTEGER libNewSize) {
    if (libNewSize.QuadPart > MaximumSize) return STG_E_MEDIUMFULL;
    try {
        bytes_->resize(libNewSize.QuadPart);
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                               ULARGE_INTEGER* pcbWritten) {
    if (pstm == nullptr) return STG_E_INVALIDPOINTER;
    const ULONGLONG size = bytes_->size();
    const ULONGLONG available = position_ >= size ? 0 : size - position_;
    const ULONG count = static_cast<ULONG>(std::min(cb.QuadPart, available));
    // Copy out first, so that copying a stream into its own clone reads the bytes as they were.
    std::vector<BYTE> chunk;
    try {
        if (count > 0) chunk.assign(bytes_->data() + position_, bytes_->data() + position_ + count);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ULONG written = 0;
    const HRESULT hr = pstm->Write(chunk.data(), count, &written);
    position_ += count;
    if (pcbRead != nullptr) pcbRead->QuadPart = count;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = written;
    return hr;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Commit(DWORD) {
    return S_OK;  // memory streams are direct: nothing is pending
}

HRESULT STDMETHODCALLTYPE MemoryStream::Revert() { return S_OK; }

HRESULT STDMETHODCALLTYPE MemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT STDMETHODCALLTYPE MemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return STG_E_INVALIDFUNCTION;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Stat(STATSTG* pstatstg, DWORD) {
    if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
    *pstatstg = STATSTG{};
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = bytes_->size();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryStream::Clone(IStream** ppstm) {
    if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
    *ppstm = new (std::nothrow) MemoryStream(bytes_, position_);
    return *ppstm == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace Platform

extern "C" HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL, LPSTREAM* ppstm) {
    if (ppstm == nullptr) return E_INVALIDARG;
    *ppstm = nullptr;
    if (hGlobal != nullptr) return E_NOTIMPL;  // there is no global memory to wrap here
    *ppstm = new (std::nothrow) Platform::MemoryStream();
    return *ppstm == nullptr ? E_OUTOFMEMORY : S_OK;
}
