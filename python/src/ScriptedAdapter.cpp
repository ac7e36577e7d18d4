/*
 * Passes a script's raw values to the adapter's five operations and returns the HRESULT with
 * whatever outputs came back. Four of the operations wrap the optional model bytes in a temporary
 * COM stream, turn the other arguments into the pointers the adapter expects, make the call and
 * copy the results into plain structs. A failed HRESULT is returned as a value and not thrown.
 * Memory and interfaces handed out by the adapter are released here, so callers own nothing but
 * ordinary C++ values.
 */
#include "ScriptedAdapter.h"

#include <mfapi.h>
#include <mfidl.h>
#include <objbase.h>

#include <algorithm>
#include <cstring>

#include "host/Host.h"
#include "host/HresultNames.h"
#include "host/KwdError.h"
#include "host/MediaBuffer.h"

namespace KovraPython {

namespace {

// A COM memory stream holding `content`, positioned at its start; null without content.
class MemoryStream {
public:
    // An absent value and an empty one differ: without content the stream stays null, while empty
    // content gives a real stream of length 0.
    explicit MemoryStream(const std::optional<Bytes>& content) {
        if (!content) {
            return;
        }
        // TRUE ties the memory block to the stream, so the last Release frees both.
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
            throw Kwd::KwdError(Kwd::ExitAdapter, "cannot create a memory stream");
        }
        ULONG written = 0;
        if (!content->empty() &&
            (FAILED(stream->Write(content->data(), static_cast<ULONG>(content->size()), &written)) ||
             written != content->size())) {
            // The destructor does not run when a constructor throws, so the stream has to be
            // released by hand here.
            stream->Release();
            throw Kwd::KwdError(Kwd::ExitAdapter, "cannot fill a memory stream");
        }
        LARGE_INTEGER start{};
        // Writing left the position at the end. Without this rewind a reader that starts at the
        // current position would find no data.
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
    }
    ~MemoryStream() {
        if (stream != nullptr) {
            stream->Release();
        }
    }
    // A copy would hold the same pointer without its own reference, and the two destructors would
    // release it twice.
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // The pointer is lent without AddRef and is valid only while this object lives.
    IStream* Get() const { return stream; }

    // Reads the stream from its start, wherever the adapter left the position. No value means
    // there was no stream; an empty vector means that it held nothing or could not be read.
    std::optional<Bytes> Content() const {
        if (stream == nullptr) {
            return std::nullopt;
        }
        STATSTG statistics{};
        Bytes content;
        if (FAILED(stream->Stat(&statistics, STATFLAG_NONAME))) {
            return content;
        }
        content.resize(static_cast<size_t>(statistics.cbSize.QuadPart));
        LARGE_INTEGER start{};
        ULONG read = 0;
        if (content.empty() || FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
            FAILED(stream->Read(content.data(), static_cast<ULONG>(content.size()), &read))) {
            content.resize(0);
        } else {
            // Read may succeed with fewer bytes than asked for, so the vector is cut to what
            // arrived.
            content.resize(read);
        }
        return content;
    }

private:
    IStream* stream = nullptr;
};

// A missing attribute reads as 0, so a script cannot tell it from one that is set to 0.
uint32_t ReadUint32(IMFMediaType* type, const GUID& key) {
    UINT32 value = 0;
    return SUCCEEDED(type->GetUINT32(key, &value)) ? value : 0;
}

}  // namespace

ScriptedAdapter::ScriptedAdapter(const std::string& configurationPath, std::optional<int> logLevel,
                                 const std::string& adapterLibrary, Kwd::ConsoleLogger::Sink lines)
    : logger(logLevel, ""), library(adapterLibrary) {
    // The sink is set before Create, so lines logged while the adapter is being made already reach
    // the script. The members are declared as logger, library, adapter and are destroyed in
    // reverse, so the adapter goes before the library and logger it was made with.
    logger.SetSink(std::move(lines));
    adapter = library.Create(&logger, configurationPath, std::string("kwd ") + Kwd::kVersion, Kwd::kPatternType);
}

CapabilitiesResult ScriptedAdapter::Capabilities() {
    CapabilitiesResult answer;
    BOOL supportsUserModels = FALSE;
    int32_t* keywords = nullptr;
    uint32_t keywordCount = 0;
    uint16_t* languages = nullptr;
    uint32_t languageCount = 0;
    IMFMediaType* mediaType = nullptr;
    answer.hresult =
        adapter->GetCapabilities(&supportsUserModels, &keywords, &keywordCount, &languages, &languageCount, &mediaType);
    if (SUCCEEDED(answer.hresult)) {
        answer.supportsUserModels = supportsUserModels != FALSE;
        // A null array counts as empty whatever its count says, which keeps the pointer range
        // valid.
        answer.keywords.assign(keywords, keywords + (keywords != nullptr ? keywordCount : 0));
        answer.languages.assign(languages, languages + (languages != nullptr ? languageCount : 0));
    }
    // Freed outside the success branch, so arrays handed out along with a failure are not leaked.
    // CoTaskMemFree accepts null.
    CoTaskMemFree(keywords);
    CoTaskMemFree(languages);
    // The media type is read and released even after a failed HRESULT, as long as a pointer was
    // handed out.
    if (mediaType != nullptr) {
        GUID subtype{};
        if (SUCCEEDED(mediaType->GetGUID(MF_MT_SUBTYPE, &subtype))) {
            answer.formatTag = subtype.Data1;  // an audio subtype's first field is its format tag
        }
        answer.channels = ReadUint32(mediaType, MF_MT_AUDIO_NUM_CHANNELS);
        answer.samplesPerSecond = ReadUint32(mediaType, MF_MT_AUDIO_SAMPLES_PER_SECOND);
        answer.averageBytesPerSecond = ReadUint32(mediaType, MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
        answer.blockAlignment = ReadUint32(mediaType, MF_MT_AUDIO_BLOCK_ALIGNMENT);
        answer.bitsPerSample = ReadUint32(mediaType, MF_MT_AUDIO_BITS_PER_SAMPLE);
        mediaType->Release();
    }
    return answer;
}

StreamResult ScriptedAdapter::VerifyUserKeyword(const std::optional<Bytes>& stream, int32_t keywordId,
                                                uint16_t language, int32_t keywordBytePos,
                                                const std::optional<std::vector<float>>& recording) {
    const MemoryStream model(stream);
    // The optional keeps the buffer alive through the call. Without a recording the adapter gets a
    // null pointer.
    std::optional<Kwd::MediaBuffer> buffer;
    if (recording) {
        buffer.emplace(*recording);
    }
    StreamResult answer;
    answer.hresult =
        adapter->VerifyUserKeyword(model.Get(), keywordId, language, keywordBytePos, buffer ? buffer->Get() : nullptr);
    // The content is taken after success and failure alike, so a script can see what a failed call
    // left in the stream.
    answer.stream = model.Content();
    return answer;
}

StreamResult ScriptedAdapter::ComputeAndAddUserModelData(
    const std::optional<Bytes>& stream, int32_t keywordId, uint16_t language,
    const std::vector<int32_t>& keywordBytePos,
    const std::optional<std::vector<std::optional<std::vector<float>>>>& recordings) {
    const MemoryStream model(stream);
    std::vector<Kwd::MediaBuffer> buffers;
    std::vector<IMFMediaBuffer*> pointers;
    if (recordings) {
        // Reserving keeps the vector from moving earlier buffers while their pointers are already
        // collected.
        buffers.reserve(recordings->size());
        for (const auto& recording : *recordings) {
            if (recording) {
                buffers.emplace_back(*recording);
                pointers.push_back(buffers.back().Get());
            } else {
                // An absent recording keeps its slot as a null pointer, so that later recordings
                // stay aligned with their positions.
                pointers.push_back(nullptr);
            }
        }
    }
    // The adapter reads one position per recording; missing ones are 0.
    std::vector<int32_t> positions(keywordBytePos);
    // Only ever lengthens the list: three recordings with positions {5} give {5, 0, 0}, while four
    // positions for two recordings all stay.
    positions.resize(std::max(positions.size(), pointers.size()), 0);
    KeywordDetectorAdapterImplementation::KeywordSelector selector{};
    selector.KeywordId = keywordId;
    selector.LangId = language;
    StreamResult answer;
    answer.hresult = adapter->ComputeAndAddUserModelData(model.Get(), selector, positions.data(),
                                                         recordings ? pointers.data() : nullptr,
                                                         static_cast<uint32_t>(pointers.size()));
    answer.stream = model.Content();
    return answer;
}

ArmingResult ScriptedAdapter::BuildArmingPatternData(const std::optional<Bytes>& stream,
                                                     const std::vector<std::pair<int32_t, uint16_t>>& selectors) {
    const MemoryStream model(stream);
    std::vector<KeywordDetectorAdapterImplementation::KeywordSelector> records(selectors.size());
    for (size_t i = 0; i < selectors.size(); ++i) {
        records[i].KeywordId = selectors[i].first;
        records[i].LangId = selectors[i].second;
    }
    SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
    ArmingResult answer;
    // An empty selector list is passed as null with count 0.
    answer.hresult = adapter->BuildArmingPatternData(model.Get(), records.empty() ? nullptr : records.data(),
                                                     static_cast<uint32_t>(records.size()), &pattern);
    if (pattern != nullptr) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pattern);
        // The length comes from the pattern's own Size field, and the copy starts at the header,
        // so the header is part of the result.
        answer.pattern.assign(bytes, bytes + pattern->Size);
        CoTaskMemFree(pattern);
    }
    return answer;
}

ParseResult ScriptedAdapter::ParseDetectionResultData(const std::optional<Bytes>& stream, const Bytes& block) {
    const MemoryStream model(stream);
    // The adapter reads the block's first 60 bytes whatever its Size field says: a shorter block
    // is padded with zeros so that no read goes past what the script gave.
    Bytes padded(block);
    // A 10-byte block grows to 64 bytes with 54 zeros behind it; a 100-byte block keeps its
    // length.
    padded.resize(std::max<size_t>(padded.size(), 64), 0);
    ParseResult answer;
    BOOL userMatched = FALSE;
    // The outputs are written straight into the answer, whose fields start at 0. The match flag
    // needs a local because BOOL is an integer type and not a C++ bool.
    answer.hresult = adapter->ParseDetectionResultData(
        model.Get(), reinterpret_cast<const SOUNDDETECTOR_PATTERNHEADER*>(padded.data()), &answer.keywordId,
        &answer.language, &userMatched, &answer.keywordStart, &answer.keywordEnd);
    answer.userMatched = userMatched != FALSE;
    return answer;
}

}  // namespace KovraPython
