/*
 * Checks media types from MFCreateMediaType, both as a plain attribute store and as filled by
 * MFInitMediaTypeFromWaveFormatEx. The fixture hands each test an empty type, and the tests then
 * set attributes, directly or from a wave format, and read them back by key. Expected values are
 * the Windows results, so the case where Wine differs is skipped there. Initialising and copying
 * both replace whatever the target held, which lets one type serve several rows of a table.
 */
#include "RunningUnderWine.h"

#include <mfapi.h>
#include <mferror.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Owns one reference to type_ for the length of a test. TearDown expects that reference to be the
// last, so a test must release whatever it gained through QueryInterface.
class MediaTypeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MFCreateMediaType(&type_), S_OK); }
    void TearDown() override { EXPECT_EQ(type_->Release(), 0u); }

    UINT32 Get32(REFGUID key) {
        // The odd start value keeps a failed read from passing as a plausible attribute.
        UINT32 value = 0xDEADBEEF;
        EXPECT_EQ(type_->GetUINT32(key, &value), S_OK);
        return value;
    }

    GUID GetGuid(REFGUID key) {
        GUID value{};
        EXPECT_EQ(type_->GetGUID(key, &value), S_OK);
        return value;
    }

    IMFMediaType* type_ = nullptr;
};

struct WaveCase {
    const char* name;
    WAVEFORMATEX format;
    const GUID* subtype;
};

TEST_F(MediaTypeTest, WaveFormatReadsBackAsOnWindows) {
    // The derived fields have to agree with each other: 2 channels of 32 bits make a block of 8
    // bytes, and 48000 blocks a second make 384000 bytes.
    const WaveCase cases[] = {
        {"pcm 16 kHz mono", {WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0}, &MFAudioFormat_PCM},
        {"float 48 kHz stereo", {WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 384000, 8, 32, 0}, &MFAudioFormat_Float},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second row initialises the same object again, so values left over from the first
        // would show up here.
        ASSERT_EQ(MFInitMediaTypeFromWaveFormatEx(type_, &c.format, sizeof c.format), S_OK);
        EXPECT_EQ(GetGuid(MF_MT_MAJOR_TYPE), MFMediaType_Audio);
        EXPECT_EQ(GetGuid(MF_MT_SUBTYPE), *c.subtype);
        EXPECT_EQ(Get32(MF_MT_AUDIO_NUM_CHANNELS), c.format.nChannels);
        EXPECT_EQ(Get32(MF_MT_AUDIO_SAMPLES_PER_SECOND), c.format.nSamplesPerSec);
        EXPECT_EQ(Get32(MF_MT_AUDIO_BITS_PER_SAMPLE), c.format.wBitsPerSample);
        EXPECT_EQ(Get32(MF_MT_AUDIO_BLOCK_ALIGNMENT), c.format.nBlockAlign);
        EXPECT_EQ(Get32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND), c.format.nAvgBytesPerSec);
        EXPECT_EQ(Get32(MF_MT_ALL_SAMPLES_INDEPENDENT), 1u);
        // The major type is also reachable through its own method, which must agree with the
        // attribute.
        GUID major{};
        EXPECT_EQ(type_->GetMajorType(&major), S_OK);
        EXPECT_EQ(major, MFMediaType_Audio);
        BOOL compressed = TRUE;
        EXPECT_EQ(type_->IsCompressedFormat(&compressed), S_OK);
        EXPECT_EQ(compressed, FALSE);
    }
}

TEST_F(MediaTypeTest, InitialisingReplacesEarlierAttributes) {
    // A made-up key that no wave format sets: it disappears only if initialising clears the store
    // first, not if it merely overwrites its own keys.
    const GUID stray = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    ASSERT_EQ(type_->SetUINT32(stray, 5), S_OK);
    ASSERT_EQ(type_->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 6), S_OK);
    const WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0};
    ASSERT_EQ(MFInitMediaTypeFromWaveFormatEx(type_, &format, sizeof format), S_OK);
    UINT32 value = 0;
    EXPECT_EQ(type_->GetUINT32(stray, &value), MF_E_ATTRIBUTENOTFOUND);
    EXPECT_EQ(Get32(MF_MT_AUDIO_NUM_CHANNELS), 1u);
}

// One call with its expected result. The size is what the call is told, whatever the record really
// holds, so a row can claim too few bytes.
struct ArgumentCase {
    const char* name;
    bool nullType;
    bool nullFormat;
    WORD tag;
    WORD extraBytes;  // cbSize
    UINT32 size;
    HRESULT result;
    bool wineRefuses;  // Wine takes no 16-byte PCMWAVEFORMAT
};

TEST_F(MediaTypeTest, ArgumentsAreValidated) {
    // WAVEFORMATEX takes 18 bytes, or 16 without cbSize, a form accepted for PCM but not for
    // float. Extra bytes must fit the given size: 18 + 4 exceeds 18 and fails, 18 + 2 fits 20. The
    // last row has to stay last and succeed, because the check after the loop reads the user data
    // it leaves behind.
    const ArgumentCase cases[] = {
        {"null media type", true, false, WAVE_FORMAT_PCM, 0, 18, E_POINTER, false},
        {"null format", false, true, WAVE_FORMAT_PCM, 0, 18, E_POINTER, false},
        {"shorter than WAVEFORMAT", false, false, WAVE_FORMAT_PCM, 0, 14, E_INVALIDARG, false},
        {"zero size", false, false, WAVE_FORMAT_PCM, 0, 0, E_INVALIDARG, false},
        {"PCMWAVEFORMAT without cbSize", false, false, WAVE_FORMAT_PCM, 0, 16, S_OK, true},
        {"float without cbSize", false, false, WAVE_FORMAT_IEEE_FLOAT, 0, 16, E_INVALIDARG, false},
        {"cbSize beyond the buffer", false, false, WAVE_FORMAT_IEEE_FLOAT, 4, 18, E_INVALIDARG, false},
        {"cbSize within the buffer", false, false, WAVE_FORMAT_IEEE_FLOAT, 2, 20, S_OK, false},
    };
    struct {
        WAVEFORMATEX format;
        BYTE extra[2];
    } record{};
    // Without padding, the extra bytes sit directly behind the format at offset 18, where the call
    // looks for them.
    static_assert(sizeof record == 20);
    for (const ArgumentCase& c : cases) {
        if (c.wineRefuses && PlatformTest::RunningUnderWine()) continue;
        SCOPED_TRACE(c.name);
        // Refilled for each row since the tag and cbSize change; the other fields describe 32-bit
        // mono, 4 bytes a block and 64000 a second.
        record.format = {c.tag, 1, 16000, 64000, 4, 32, c.extraBytes};
        record.extra[0] = 0xAB;
        record.extra[1] = 0xCD;
        EXPECT_EQ(MFInitMediaTypeFromWaveFormatEx(c.nullType ? nullptr : type_, c.nullFormat ? nullptr : &record.format,
                                                  c.size),
                  c.result);
    }
    // Twice as large as needed, so the reported size of 2 comes from the stored data and not from
    // the buffer.
    BYTE userData[4] = {};
    UINT32 userSize = 0;
    EXPECT_EQ(type_->GetBlob(MF_MT_USER_DATA, userData, sizeof userData, &userSize), S_OK);
    EXPECT_EQ(userSize, 2u) << "the bytes after WAVEFORMATEX travel as user data";
    EXPECT_EQ(userData[1], 0xCD);
}

TEST_F(MediaTypeTest, AttributeErrorsAreTheWindowsCodes) {
    UINT32 value32 = 0;
    GUID guid{};
    EXPECT_EQ(type_->GetUINT32(MF_MT_SUBTYPE, &value32), MF_E_ATTRIBUTENOTFOUND);
    // The type is still empty, so the missing major type gives the same code as any missing
    // attribute.
    EXPECT_EQ(type_->GetMajorType(&guid), MF_E_ATTRIBUTENOTFOUND);
    ASSERT_EQ(type_->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM), S_OK);
    // A key that exists with another value type is told apart from one that is absent.
    EXPECT_EQ(type_->GetUINT32(MF_MT_SUBTYPE, &value32), MF_E_INVALIDTYPE);
    MF_ATTRIBUTE_TYPE kind{};
    EXPECT_EQ(type_->GetItemType(MF_MT_SUBTYPE, &kind), S_OK);
    EXPECT_EQ(kind, MF_ATTRIBUTE_GUID);

    // The store ties no value type to a key: this one held a blob in the test above and takes a
    // string here.
    ASSERT_EQ(type_->SetString(MF_MT_USER_DATA, L"abc"), S_OK);
    WCHAR text[4] = {};
    UINT32 length = 0;
    // Three characters leave no room for the terminator. The call needs 4, yet the length it
    // reports is 3, without the terminator.
    EXPECT_EQ(type_->GetString(MF_MT_USER_DATA, text, 3, &length), E_NOT_SUFFICIENT_BUFFER);
    EXPECT_EQ(type_->GetString(MF_MT_USER_DATA, text, 4, &length), S_OK);
    EXPECT_EQ(std::wstring(text), L"abc");
    EXPECT_EQ(length, 3u);

    UINT32 count = 0;
    EXPECT_EQ(type_->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(type_->DeleteItem(MF_MT_SUBTYPE), S_OK);
    // Deleting an absent key succeeds and changes nothing, so the count drops from 2 to 1 only
    // once.
    EXPECT_EQ(type_->DeleteItem(MF_MT_SUBTYPE), S_OK);
    EXPECT_EQ(type_->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
}

TEST_F(MediaTypeTest, CopyAllItemsReplacesTheTarget) {
    IMFMediaType* copy = nullptr;
    ASSERT_EQ(MFCreateMediaType(&copy), S_OK);
    // A value the source does not have, so the 2 read later can only come from the copy.
    ASSERT_EQ(copy->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 9), S_OK);
    const WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 8000, 32000, 4, 16, 0};
    ASSERT_EQ(MFInitMediaTypeFromWaveFormatEx(type_, &format, sizeof format), S_OK);
    ASSERT_EQ(type_->CopyAllItems(copy), S_OK);
    // The two counts start out different, so calls that wrote nothing could not make them look
    // equal.
    UINT32 channels = 0, ours = 0, theirs = 1;
    EXPECT_EQ(copy->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels), S_OK);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(type_->GetCount(&ours), S_OK);
    EXPECT_EQ(copy->GetCount(&theirs), S_OK);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(copy->Release(), 0u);
}

TEST_F(MediaTypeTest, InterfacesAndNullCreation) {
    EXPECT_EQ(MFCreateMediaType(nullptr), E_INVALIDARG);
    for (const IID* iid : {&IID_IUnknown, &IID_IMFAttributes, &IID_IMFMediaType}) {
        void* object = nullptr;
        ASSERT_EQ(type_->QueryInterface(*iid, &object), S_OK);
        // Each successful query adds one reference; handing it back has to bring the count to the
        // fixture's single one.
        EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
    }
    // Starts out non-null, so the null found afterwards proves that the failed query cleared it.
    void* object = &object;
    EXPECT_EQ(type_->QueryInterface(IID_IMFMediaBuffer, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

}  // namespace
