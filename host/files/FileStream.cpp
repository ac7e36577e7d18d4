#include "host/files/FileStream.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "host/base/KwdError.h"
#include "host/files/SafeFile.h"

namespace Kwd {

namespace {
// Streams larger than this are refused: a user model is far smaller than 4 GiB.
constexpr uint64_t kLargestStream = std::numeric_limits<uint32_t>::max();
}  // namespace

FileStream* FileStream::Open(const std::string& path) {
    FileStream* stream = new FileStream(path);
    std::error_code error;
    if (!path.empty() && std::filesystem::exists(path, error)) {
        std::ifstream file(path, std::ios::binary);
        if (!file || std::filesystem::is_directory(path, error)) {
            stream->Release();
            throw KwdError(ExitBadInput, "cannot read the model file " + path);
        }
        stream->content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad()) {
            stream->Release();
            throw KwdError(ExitBadInput, "cannot read the model file " + path);
        }
        stream->committed = stream->content;
        stream->onDisk = stream->content;
    }
    return stream;
}

void FileStream::Save() {
    if (path.empty() || committed == onDisk) {
        return;
    }
    ReplaceFileSafely(path, committed);
    onDisk = committed;
}

HRESULT FileStream::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream)) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG FileStream::AddRef() { return ++references; }

ULONG FileStream::Release() {
    const ULONG left = --references;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT FileStream::Read(void* buffer, ULONG size, ULONG* read) {
    if (buffer == nullptr && size > 0) {
        return STG_E_INVALIDPOINTER;
    }
    const uint64_t available = position < content.size() ? content.size() - position : 0;
    const ULONG count = static_cast<ULONG>(std::min<uint64_t>(size, available));
    if (count > 0) {
        std::memcpy(buffer, content.data() + position, count);
    }
    position += count;
    if (read != nullptr) {
        *read = count;
    }
    // As COM streams do: a short read at the end is S_FALSE.
    return count == size ? S_OK : S_FALSE;
}

HRESULT FileStream::Write(const void* buffer, ULONG size, ULONG* written) {
    if (buffer == nullptr && size > 0) {
        return STG_E_INVALIDPOINTER;
    }
    if (written != nullptr) {
        *written = 0;
    }
    if (position + size > kLargestStream) {
        return STG_E_MEDIUMFULL;
    }
    if (position + size > content.size()) {
        content.resize(static_cast<size_t>(position + size));
    }
    if (size > 0) {
        std::memcpy(content.data() + position, buffer, size);
    }
    position += size;
    if (written != nullptr) {
        *written = size;
    }
    return S_OK;
}

HRESULT FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    int64_t base = 0;
    HRESULT result = S_OK;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<int64_t>(position);
        break;
    case STREAM_SEEK_END:
        base = static_cast<int64_t>(content.size());
        break;
    default:
        result = STG_E_SEEKERROR;
        break;
    }
    int64_t target = 0;
    if (SUCCEEDED(result) && (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)) {
        result = STG_E_SEEKERROR;
    }
    if (SUCCEEDED(result)) {
        position = static_cast<uint64_t>(target);
    }
    // As on Windows, a failed seek leaves the position where it was and reports it all the same.
    if (newPosition != nullptr) {
        newPosition->QuadPart = position;
    }
    return result;
}

HRESULT FileStream::SetSize(ULARGE_INTEGER newSize) {
    if (newSize.QuadPart > kLargestStream) {
        return STG_E_MEDIUMFULL;
    }
    content.resize(static_cast<size_t>(newSize.QuadPart));
    return S_OK;
}

HRESULT FileStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }

HRESULT FileStream::Commit(DWORD) {
    committed = content;
    return S_OK;
}

HRESULT FileStream::Revert() {
    content = committed;
    return S_OK;
}

HRESULT FileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT FileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT FileStream::Stat(STATSTG* statistics, DWORD) {
    if (statistics == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    std::memset(statistics, 0, sizeof *statistics);
    statistics->type = STGTY_STREAM;
    statistics->cbSize.QuadPart = content.size();
    return S_OK;
}

HRESULT FileStream::Clone(IStream** clone) {
    if (clone != nullptr) {
        *clone = nullptr;
    }
    return E_NOTIMPL;
}

}  // namespace Kwd
