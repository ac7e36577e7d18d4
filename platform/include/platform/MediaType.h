#pragma once
// Media Foundation media types: an attribute store describing a stream format.

#include "platform/MediaAttributes.h"
#include "platform/WaveFormat.h"

extern "C" {
extern const IID IID_IMFMediaType;

extern const GUID MFMediaType_Audio;
extern const GUID MFAudioFormat_PCM;
extern const GUID MFAudioFormat_Float;

extern const GUID MF_MT_MAJOR_TYPE;
extern const GUID MF_MT_SUBTYPE;
extern const GUID MF_MT_ALL_SAMPLES_INDEPENDENT;
extern const GUID MF_MT_AUDIO_NUM_CHANNELS;
extern const GUID MF_MT_AUDIO_SAMPLES_PER_SECOND;
extern const GUID MF_MT_AUDIO_AVG_BYTES_PER_SECOND;
extern const GUID MF_MT_AUDIO_BLOCK_ALIGNMENT;
extern const GUID MF_MT_AUDIO_BITS_PER_SAMPLE;
extern const GUID MF_MT_AUDIO_PREFER_WAVEFORMATEX;
extern const GUID MF_MT_USER_DATA;
}

// Not supported here: GetRepresentation, FreeRepresentation and IsEqual answer E_NOTIMPL.
struct IMFMediaType : IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* pfCompressed) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType* pIMediaType, DWORD* pdwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRepresentation(GUID guidRepresentation, LPVOID* ppvRepresentation) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreeRepresentation(GUID guidRepresentation, LPVOID pvRepresentation) = 0;
};

extern "C" {
HRESULT WINAPI MFCreateMediaType(IMFMediaType** ppMFType);
// Replaces every attribute of pMFType with those describing the format. WAVE_FORMAT_EXTENSIBLE is not supported.
HRESULT WINAPI MFInitMediaTypeFromWaveFormatEx(IMFMediaType* pMFType, const WAVEFORMATEX* pWaveFormat,
                                               UINT32 cbBufSize);
}
