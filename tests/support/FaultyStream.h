#pragma once

#include <objbase.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// An IStream over a real CreateStreamOnHGlobal stream whose answers a case can script: a failing
// call, a short (or long) transfer count, a success code other than S_OK, or a made-up stream size.
// Unscripted calls go straight through to the real stream.
class FaultyStream final : public IStream {
public:
    enum class Call { Seek, Read, Write, SetSize, Commit, Revert };

    // A new stream holding `content`, with one reference (Release it, or hold it in a StreamHolder).
    static FaultyStream* Create(const std::vector<uint8_t>& content = {});

    // The n-th call of that kind (1-based; 0: every call) answers `result` without reaching the real stream.
    void Fail(Call call, HRESULT result, unsigned nth = 0);
    // Read or Write: the real stream moves at most `count` bytes, `count` is reported as moved, and the
    // call answers `result`.
    void Report(Call call, ULONG count, HRESULT result = S_OK);
    // Read: the real read happens, then the call answers `result` (such as S_FALSE).
    void Answer(Call call, HRESULT result);
    // Seek from the end reports this position instead of the real one (a stream of 4 GiB or more).
    void ReportEndPosition(ULONGLONG position) { endPosition = position; }

    // How often each kind of call was made, and the last count asked of Read.
    unsigned Calls(Call call) const { return calls[Index(call)]; }
    ULONG LastReadRequest() const { return lastReadRequest; }

    // The real stream's whole content; moves its position.
    std::vector<uint8_t> Content() const;
    IStream* Inner() const { return inner; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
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
    struct Script {
        std::optional<HRESULT> failure;
        unsigned failureAt = 0;
        std::optional<ULONG> count;
        std::optional<HRESULT> answer;
    };
    static constexpr size_t callKinds = 6;
    static size_t Index(Call call) { return static_cast<size_t>(call); }

    explicit FaultyStream(IStream* inner);
    ~FaultyStream();
    // Counts the call; the scripted failure if this call is to fail.
    std::optional<HRESULT> Begin(Call call);

    IStream* inner;
    ULONG references = 1;
    std::array<Script, callKinds> scripts{};
    std::array<unsigned, callKinds> calls{};
    std::optional<ULONGLONG> endPosition;
    ULONG lastReadRequest = 0;
};

// Holds one reference to a COM stream for the length of a case.
class StreamHolder {
public:
    explicit StreamHolder(IStream* stream) : stream(stream) {}
    ~StreamHolder() {
        if (stream != nullptr) {
            stream->Release();
        }
    }
    StreamHolder(const StreamHolder&) = delete;
    StreamHolder& operator=(const StreamHolder&) = delete;
    IStream* get() const { return stream; }

private:
    IStream* stream;
};

// A real memory stream holding `content`, positioned at its start.
IStream* CreateMemoryStream(const std::vector<uint8_t>& content = {});
// The whole content of any stream; moves its position.
std::vector<uint8_t> ReadWholeStream(IStream* stream);
