/*
 * Wraps a real memory stream so that a case can make single calls fail, move fewer bytes or report
 * made-up numbers. Fail, Report and Answer store a script per kind of call; Begin counts each such
 * call and hands back the scripted failure, if one is due, before the real stream is touched. Read
 * and Write then apply the scripted count and answer, while a made-up end position shows in both
 * Seek and Stat. A script stays in force until it is overwritten.
 */
#include "support/FaultyStream.h"

#include <algorithm>
#include <stdexcept>

IStream* CreateMemoryStream(const std::vector<uint8_t>& content) {
    IStream* stream = nullptr;
    // TRUE ties the memory to the stream, so the last Release frees both.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || stream == nullptr) {
        throw std::runtime_error("CreateStreamOnHGlobal failed");
    }
    ULONG written = 0;
    if (!content.empty() && (FAILED(stream->Write(content.data(), static_cast<ULONG>(content.size()), &written)) ||
                             written != content.size())) {
        // The caller never gets the pointer when this throws, so the reference has to be dropped
        // here.
        stream->Release();
        throw std::runtime_error("cannot fill the memory stream");
    }
    // Writing left the position behind the last byte; without the move back, a first Read would
    // find nothing.
    const LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

std::vector<uint8_t> ReadWholeStream(IStream* stream) {
    const LARGE_INTEGER noMove{};
    ULARGE_INTEGER end{};
    // A move of zero from the end yields the size; the second seek goes back so that the read
    // below covers everything.
    if (FAILED(stream->Seek(noMove, STREAM_SEEK_END, &end)) || FAILED(stream->Seek(noMove, STREAM_SEEK_SET, nullptr))) {
        throw std::runtime_error("cannot seek the stream");
    }
    std::vector<uint8_t> content(static_cast<size_t>(end.QuadPart));
    ULONG read = 0;
    if (!content.empty() &&
        (FAILED(stream->Read(content.data(), static_cast<ULONG>(content.size()), &read)) || read != content.size())) {
        throw std::runtime_error("cannot read the stream");
    }
    return content;
}

FaultyStream* FaultyStream::Create(const std::vector<uint8_t>& content) {
    return new FaultyStream(CreateMemoryStream(content));
}

// Takes over the reference that CreateMemoryStream returned; the destructor gives it back.
FaultyStream::FaultyStream(IStream* inner) : inner(inner) {}

FaultyStream::~FaultyStream() { inner->Release(); }

// Calls are numbered from the stream's creation, not from here: with nth = 2 set after one Read,
// the very next Read fails.
void FaultyStream::Fail(Call call, HRESULT result, unsigned nth) {
    scripts[Index(call)].failure = result;
    scripts[Index(call)].failureAt = nth;
}

void FaultyStream::Report(Call call, ULONG count, HRESULT result) {
    scripts[Index(call)].count = count;
    scripts[Index(call)].answer = result;
}

// Leaves a count set by Report in place, whereas a later Report replaces this answer. Only Read
// and Write look at it.
void FaultyStream::Answer(Call call, HRESULT result) { scripts[Index(call)].answer = result; }

// Goes to the inner stream directly, so it neither changes the call counts nor runs into a script.
std::vector<uint8_t> FaultyStream::Content() const { return ReadWholeStream(inner); }

std::optional<HRESULT> FaultyStream::Begin(Call call) {
    // Incremented first, so the first call is number 1 and 0 stays free to mean every call. Failed
    // calls count too.
    const unsigned number = ++calls[Index(call)];
    const Script& script = scripts[Index(call)];
    if (script.failure && (script.failureAt == 0 || script.failureAt == number)) {
        return script.failure;
    }
    return std::nullopt;
}

HRESULT STDMETHODCALLTYPE FaultyStream::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream)) {
        *ppvObject = static_cast<IStream*>(this);
        // The caller receives a reference of its own and has to release it.
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FaultyStream::AddRef() { return ++references; }

ULONG STDMETHODCALLTYPE FaultyStream::Release() {
    // The count is copied because the member no longer exists after the delete.
    const ULONG left = --references;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT STDMETHODCALLTYPE FaultyStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    // Recorded before the script is consulted, so a Read that is made to fail still shows its
    // request.
    lastReadRequest = cb;
    if (const auto failure = Begin(Call::Read)) {
        if (pcbRead != nullptr) {
            *pcbRead = 0;
        }
        return *failure;
    }
    const Script& script = scripts[Index(Call::Read)];
    ULONG moved = 0;
    // The smaller value keeps the real read within the caller's buffer even if the script claims
    // more. With a count of 10 and cb of 4, at most 4 bytes are moved but 10 are reported; with a
    // count of 2, at most 2 are moved and 2 reported.
    HRESULT result = inner->Read(pv, script.count ? std::min(cb, *script.count) : cb, &moved);
    if (script.count) {
        moved = *script.count;
    }
    if (script.answer) {
        result = *script.answer;
    }
    if (pcbRead != nullptr) {
        *pcbRead = moved;
    }
    return result;
}

HRESULT STDMETHODCALLTYPE FaultyStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (const auto failure = Begin(Call::Write)) {
        if (pcbWritten != nullptr) {
            *pcbWritten = 0;
        }
        return *failure;
    }
    const Script& script = scripts[Index(Call::Write)];
    ULONG moved = 0;
    // Same scheme as Read: the inner stream receives at most cb bytes, whatever count is reported
    // afterwards.
    HRESULT result = inner->Write(pv, script.count ? std::min(cb, *script.count) : cb, &moved);
    if (script.count) {
        moved = *script.count;
    }
    if (script.answer) {
        result = *script.answer;
    }
    if (pcbWritten != nullptr) {
        *pcbWritten = moved;
    }
    return result;
}

HRESULT STDMETHODCALLTYPE FaultyStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    if (const auto failure = Begin(Call::Seek)) {
        return *failure;
    }
    const HRESULT result = inner->Seek(dlibMove, dwOrigin, plibNewPosition);
    // Only the reported number changes; the real position stays where the inner stream put it. The
    // scripted value is given as it is, without adding dlibMove.
    if (SUCCEEDED(result) && dwOrigin == STREAM_SEEK_END && endPosition && plibNewPosition != nullptr) {
        plibNewPosition->QuadPart = *endPosition;
    }
    return result;
}

HRESULT STDMETHODCALLTYPE FaultyStream::SetSize(ULARGE_INTEGER libNewSize) {
    if (const auto failure = Begin(Call::SetSize)) {
        return *failure;
    }
    return inner->SetSize(libNewSize);
}

HRESULT STDMETHODCALLTYPE FaultyStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                               ULARGE_INTEGER* pcbWritten) {
    // Runs wholly on the inner stream, so the reads it causes are not counted and no script
    // applies.
    return inner->CopyTo(pstm, cb, pcbRead, pcbWritten);
}

HRESULT STDMETHODCALLTYPE FaultyStream::Commit(DWORD grfCommitFlags) {
    if (const auto failure = Begin(Call::Commit)) {
        return *failure;
    }
    return inner->Commit(grfCommitFlags);
}

HRESULT STDMETHODCALLTYPE FaultyStream::Revert() {
    if (const auto failure = Begin(Call::Revert)) {
        return *failure;
    }
    return inner->Revert();
}

HRESULT STDMETHODCALLTYPE FaultyStream::LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) {
    return inner->LockRegion(libOffset, cb, dwLockType);
}

HRESULT STDMETHODCALLTYPE FaultyStream::UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) {
    return inner->UnlockRegion(libOffset, cb, dwLockType);
}

HRESULT STDMETHODCALLTYPE FaultyStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
    const HRESULT result = inner->Stat(pstatstg, grfStatFlag);
    // Keeps the size given here in line with what Seek reports from the end.
    if (SUCCEEDED(result) && endPosition && pstatstg != nullptr) {
        pstatstg->cbSize.QuadPart = *endPosition;
    }
    return result;
}

// The clone comes from the inner stream and carries no scripts or counts.
HRESULT STDMETHODCALLTYPE FaultyStream::Clone(IStream** ppstm) { return inner->Clone(ppstm); }
