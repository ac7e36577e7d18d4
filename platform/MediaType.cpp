// IMFMediaType over an attribute store, and the wave-format initialiser. The accessors for value
// types nothing here sets (64-bit integers, doubles, objects) and the allocating getters answer
// E_NOTIMPL: neither the library, kwd nor the tests call them.

#include "AttributeStore.h"
#include "ComObject.h"

#include "platform/MediaType.h"

#include <new>

namespace Platform {
namespace {

// Attribute calls go straight to store_, which also does their null checks. QueryInterface answers
// for IMFAttributes as well as IMFMediaType, with the same pointer for both.
class MediaType final : public ComObject<MediaType, IMFMediaType, E_POINTER, IID_IMFAttributes, IID_IMFMediaType> {
public:
    HRESULT STDMETHODCALLTYPE GetItemType(REFGUID k, MF_ATTRIBUTE_TYPE* t) override { return store_.GetItemType(k, t); }
    HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID k, UINT32* v) override { return store_.GetUINT32(k, v); }
    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID, UINT64*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDouble(REFGUID, double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID k, GUID* v) override { return store_.GetGUID(k, v); }
    HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID, UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetString(REFGUID k, LPWSTR b, UINT32 s, UINT32* n) override {
        return store_.GetString(k, b, s, n);
    }
    HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID, LPWSTR*, UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID, UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBlob(REFGUID k, UINT8* b, UINT32 s, UINT32* n) override {
        return store_.GetBlob(k, b, s, n);
    }
    HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID, UINT8**, UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID, REFIID, LPVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID k) override { return store_.DeleteItem(k); }
    HRESULT STDMETHODCALLTYPE DeleteAllItems() override { return store_.DeleteAllItems(); }
    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID k, UINT32 v) override { return store_.SetUINT32(k, v); }
    HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID, UINT64) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDouble(REFGUID, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID k, REFGUID v) override { return store_.SetGUID(k, v); }
    HRESULT STDMETHODCALLTYPE SetString(REFGUID k, LPCWSTR v) override { return store_.SetString(k, v); }
    HRESULT STDMETHODCALLTYPE SetBlob(REFGUID k, const UINT8* b, UINT32 s) override { return store_.SetBlob(k, b, s); }
    HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID, IUnknown*) override { return E_NOTIMPL; }
    // Locking succeeds without taking a lock, so LockStore and UnlockStore around a group of calls
    // do not keep other threads out.
    HRESULT STDMETHODCALLTYPE LockStore() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnlockStore() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCount(UINT32* n) override { return store_.GetCount(n); }
    HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes* d) override { return store_.CopyAllItems(d); }

    HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) override {
        // Checked here because the store would answer E_POINTER for a null pointer, not
        // E_INVALIDARG.
        if (pguidMajorType == nullptr) return E_INVALIDARG;
        return store_.GetGUID(MF_MT_MAJOR_TYPE, pguidMajorType);
    }

    // Compression is inferred from MF_MT_ALL_SAMPLES_INDEPENDENT alone: a missing, zero or wrongly
    // typed value means compressed. A media type with no attributes therefore reports TRUE.
    HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* pfCompressed) override {
        if (pfCompressed == nullptr) return E_INVALIDARG;
        UINT32 independent = 0;
        *pfCompressed =
            SUCCEEDED(store_.GetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, &independent)) && independent != 0 ? FALSE : TRUE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRepresentation(GUID, LPVOID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID, LPVOID) override { return E_NOTIMPL; }

private:
    AttributeStore store_;
};

// The format tag becomes the first field of the GUID and the rest is shared.
// WAVE_FORMAT_IEEE_FLOAT is 3, so Data1 becomes 3, which is MFAudioFormat_Float.
GUID AudioSubtype(WORD formatTag) {
    GUID subtype = MFAudioFormat_PCM;  // audio subtypes differ from each other only in Data1
    subtype.Data1 = formatTag;
    return subtype;
}

}  // namespace
}  // namespace Platform

// The nothrow form gives null when memory runs out, so no exception leaves this C function. On
// success the caller owns the single reference.
extern "C" HRESULT WINAPI MFCreateMediaType(IMFMediaType** ppMFType) {
    if (ppMFType == nullptr) return E_INVALIDARG;
    *ppMFType = new (std::nothrow) Platform::MediaType();
    return *ppMFType == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Every check on the wave format comes before DeleteAllItems, so a rejected format leaves the
// media type as it was. A setter that fails later leaves it partly filled.
extern "C" HRESULT WINAPI MFInitMediaTypeFromWaveFormatEx(IMFMediaType* pMFType, const WAVEFORMATEX* pWaveFormat,
                                                          UINT32 cbBufSize) {
    if (pMFType == nullptr || pWaveFormat == nullptr) return E_POINTER;
    // PCM may come as the 16-byte PCMWAVEFORMAT without cbSize; anything else needs the whole record and its extra
    // bytes.
    const bool pcm = pWaveFormat->wFormatTag == WAVE_FORMAT_PCM;
    // The short record is 16 bytes and the full one 18: a 16-byte buffer passes for PCM but not
    // for float.
    if (cbBufSize < (pcm ? sizeof(PCMWAVEFORMAT) : sizeof(WAVEFORMATEX))) return E_INVALIDARG;
    // cbSize lies past the end of the 16-byte record, so it is read only when the buffer reaches
    // that far.
    const UINT32 extraBytes = cbBufSize >= sizeof(WAVEFORMATEX) ? pWaveFormat->cbSize : 0;
    // The extra bytes must lie wholly inside the buffer: with cbSize 22, 40 bytes are enough (18 +
    // 22) and 39 are refused.
    if (extraBytes > 0 && sizeof(WAVEFORMATEX) + static_cast<UINT64>(extraBytes) > cbBufSize) return E_INVALIDARG;
    // An extensible record names its real subtype in a GUID among the extra bytes, which
    // AudioSubtype cannot derive from the tag.
    if (pWaveFormat->wFormatTag == WAVE_FORMAT_EXTENSIBLE) return E_NOTIMPL;

    HRESULT hr = pMFType->DeleteAllItems();
    // Works on hr by reference: after the first failure the remaining calls do nothing, and that
    // first error is what the function returns.
    const auto set32 = [&](REFGUID key, UINT32 value) {
        if (SUCCEEDED(hr)) hr = pMFType->SetUINT32(key, value);
    };
    if (SUCCEEDED(hr)) hr = pMFType->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr)) hr = pMFType->SetGUID(MF_MT_SUBTYPE, Platform::AudioSubtype(pWaveFormat->wFormatTag));
    set32(MF_MT_AUDIO_PREFER_WAVEFORMATEX, 1);
    set32(MF_MT_AUDIO_NUM_CHANNELS, pWaveFormat->nChannels);
    set32(MF_MT_AUDIO_SAMPLES_PER_SECOND, pWaveFormat->nSamplesPerSec);
    set32(MF_MT_AUDIO_BLOCK_ALIGNMENT, pWaveFormat->nBlockAlign);
    set32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, pWaveFormat->nAvgBytesPerSec);
    // A bit depth of 0 leaves the attribute absent, so a reader gets MF_E_ATTRIBUTENOTFOUND from
    // the store rather than a zero.
    if (pWaveFormat->wBitsPerSample != 0) set32(MF_MT_AUDIO_BITS_PER_SAMPLE, pWaveFormat->wBitsPerSample);
    // IsCompressedFormat reads this mark. Other tags do not get it and so count as compressed.
    if (pcm || pWaveFormat->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) set32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
    // The extra bytes start right behind the 18-byte record, which is where pWaveFormat + 1
    // points. Without any, MF_MT_USER_DATA stays unset.
    if (SUCCEEDED(hr) && extraBytes > 0)
        hr = pMFType->SetBlob(MF_MT_USER_DATA, reinterpret_cast<const UINT8*>(pWaveFormat + 1), extraBytes);
    return hr;
}
