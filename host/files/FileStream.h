#pragma once

// The host's model-data stream, kept in a file. The adapter reads and writes an in-memory copy;
// what it commits is saved by the host (Save) only once the operation has succeeded, through a
// temporary file and a rename, so a failed or interrupted enrolment never leaves a damaged model.

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Kwd {

class FileStream final : public IStream {
public:
    // A stream over `path`: its content if the file exists, else empty. Throws KwdError when the
    // file exists but cannot be read. An empty path gives a stream that is never saved.
    static FileStream* Open(const std::string& path);

    const std::vector<uint8_t>& Content() const { return content; }
    bool HasUncommittedChanges() const { return content != committed; }
    // Writes the committed content to the file when it differs from what the file held.
    // Throws KwdError when the file cannot be written; the old file then stays as it was.
    void Save();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG size, ULONG* written) override;

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* statistics, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override;

private:
    explicit FileStream(std::string path) : path(std::move(path)) {}
    ~FileStream() = default;

    std::string path;
    std::vector<uint8_t> content;    // what the adapter sees
    std::vector<uint8_t> committed;  // what the adapter last committed
    std::vector<uint8_t> onDisk;     // what the file holds
    uint64_t position = 0;
    std::atomic<ULONG> references{1};
};

}  // namespace Kwd
