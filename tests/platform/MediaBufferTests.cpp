/*
 * Checks a buffer from MFCreateMemoryBuffer as a caller sees it: the capacity is fixed at
 * creation, while the current length starts at zero and is set separately from writing the data.
 * Locks that succeed are paired with Unlock, and each test ends with a Release that must return
 * zero, so a leaked reference fails it.
 */
#include <mfapi.h>

#include <gtest/gtest.h>

namespace {

TEST(MediaBufferTest, LockGivesTheDataAndBothLengths) {
    IMFMediaBuffer* buffer = nullptr;
    ASSERT_EQ(MFCreateMemoryBuffer(64, &buffer), S_OK);
    BYTE* data = nullptr;
    DWORD maxLength = 0, currentLength = 99;
    ASSERT_EQ(buffer->Lock(&data, &maxLength, &currentLength), S_OK);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(maxLength, 64u);
    EXPECT_EQ(currentLength, 0u);
    // The last byte of the capacity is writable while the current length is still 0; the second
    // lock looks for it again.
    data[63] = 0x5A;
    EXPECT_EQ(buffer->Unlock(), S_OK);

    EXPECT_EQ(buffer->SetCurrentLength(64), S_OK);
    EXPECT_EQ(buffer->SetCurrentLength(65), E_INVALIDARG);
    DWORD length = 0;
    EXPECT_EQ(buffer->GetCurrentLength(&length), S_OK);
    EXPECT_EQ(length, 64u) << "a rejected length must not be taken";
    EXPECT_EQ(buffer->GetMaxLength(&length), S_OK);
    EXPECT_EQ(length, 64u);

    BYTE* again = nullptr;
    // The maximum length output is optional, and locking again must give the same memory.
    ASSERT_EQ(buffer->Lock(&again, nullptr, &currentLength), S_OK);
    EXPECT_EQ(again, data);
    EXPECT_EQ(again[63], 0x5A);
    EXPECT_EQ(currentLength, 64u);
    EXPECT_EQ(buffer->Unlock(), S_OK);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST(MediaBufferTest, EmptyBufferLocksToAValidPointer) {
    IMFMediaBuffer* buffer = nullptr;
    ASSERT_EQ(MFCreateMemoryBuffer(0, &buffer), S_OK);
    BYTE* data = nullptr;
    DWORD maxLength = 1;
    ASSERT_EQ(buffer->Lock(&data, &maxLength, nullptr), S_OK);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(maxLength, 0u);
    EXPECT_EQ(buffer->SetCurrentLength(1), E_INVALIDARG);
    EXPECT_EQ(buffer->Unlock(), S_OK);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST(MediaBufferTest, NullPointersAreRejected) {
    EXPECT_EQ(MFCreateMemoryBuffer(4, nullptr), E_POINTER);
    IMFMediaBuffer* buffer = nullptr;
    ASSERT_EQ(MFCreateMemoryBuffer(4, &buffer), S_OK);
    EXPECT_EQ(buffer->Lock(nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(buffer->GetCurrentLength(nullptr), E_INVALIDARG);
    EXPECT_EQ(buffer->GetMaxLength(nullptr), E_INVALIDARG);
    void* object = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IMFMediaType, &object), E_NOINTERFACE);
    ASSERT_EQ(buffer->QueryInterface(IID_IMFMediaBuffer, &object), S_OK);
    // Gives back the reference that QueryInterface added, leaving the creator's one.
    EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
}

}  // namespace
