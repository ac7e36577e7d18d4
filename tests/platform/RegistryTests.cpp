/*
 * Exercises the registry calls against one scratch key under HKEY_LOCAL_MACHINE: opening,
 * creating, reading, writing, deleting, access rights and use from several threads. The fixture
 * creates the key before a test and removes its whole tree afterwards, so tests do not see each
 * other's values. Writes mostly go through the fixture's long-lived handle, while ReadDword opens
 * a fresh one, which shows that the data lives in the store and not in a handle.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const wchar_t* TestKey = L"SOFTWARE\\Kovra\\PlatformTest";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { key_ = CreateKey(TestKey); }

    // Both calls must succeed, which binds the tests: they may empty TestKey but not delete it,
    // and they may not close key_. The handle is closed first, so the tree is deleted with no
    // fixture handle left on it.
    void TearDown() override {
        EXPECT_EQ(RegCloseKey(key_), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, TestKey), ERROR_SUCCESS);
    }

    // The caller owns the returned handle and must close it. A failed create is recorded but does
    // not stop the test, and the result may then be null.
    static HKEY CreateKey(const wchar_t* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }

    void SetDword(const wchar_t* name, DWORD value) {
        // ASSERT returns from this helper only; the calling test goes on after a failed write.
        ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
    }

    void SetText(const wchar_t* name, const wchar_t* text) {
        // Counts the terminator, so "5" is passed as two units. The unit here is the platform's
        // WCHAR, so the stored size is listed in TextCase and not taken from this number.
        const auto bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(WCHAR));
        ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes), ERROR_SUCCESS);
    }

    // The read the configuration reader makes: a fresh 0x101 handle and a 4-byte buffer.
    static LSTATUS ReadDword(const wchar_t* name, DWORD* value, DWORD* size) {
        HKEY key = nullptr;
        const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, TestKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
        // Leaves value and size as the caller set them.
        if (opened != ERROR_SUCCESS) return opened;
        *size = sizeof(DWORD);
        // On input size is the capacity, 4; on output it is the size of the stored data, which can
        // be larger than 4 when the status is ERROR_MORE_DATA.
        const LSTATUS status = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), size);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        return status;
    }

    // Full-access handle to TestKey, open from SetUp to TearDown.
    HKEY key_ = nullptr;
};

TEST_F(RegistryTest, MissingKeyAndMissingValueAreFileNotFound) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kovra\\PlatformTest\\Absent", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    DWORD value = 0, size = 0;
    EXPECT_EQ(ReadDword(L"LoggerLevel", &value, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key_, L"LoggerLevel"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TestKey, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DwordReadsBackWithTypeAndSize) {
    SetDword(L"LoggerLevel", 0xFFFFFFFF);
    DWORD value = 0, size = 0;
    ASSERT_EQ(ReadDword(L"LoggerLevel", &value, &size), ERROR_SUCCESS);
    // With all bits set, the value read as signed must be -1, so no bit may be lost on the way.
    EXPECT_EQ(static_cast<LONG>(value), -1);
    EXPECT_EQ(size, 4u);
    DWORD type = REG_NONE;
    size = 0;
    EXPECT_EQ(RegQueryValueExW(key_, L"LoggerLevel", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u) << "without a buffer only the size is reported";
    // A buffer without a size is refused, since the call has no other way to learn its capacity.
    EXPECT_EQ(RegQueryValueExW(key_, L"LoggerLevel", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, TooSmallBufferGivesMoreDataAndTheNeededSize) {
    const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(RegSetValueExW(key_, L"Blob", 0, REG_BINARY, eight, sizeof eight), ERROR_SUCCESS);
    DWORD value = 0, size = 0;
    // Eight stored bytes do not fit into four, and size must come back as 8 so that a caller could
    // retry with enough room.
    EXPECT_EQ(ReadDword(L"Blob", &value, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
}

// A text and what is expected of it. dwordRead is the status of reading it into a 4-byte buffer,
// which has room for one unit and the terminator.
struct TextCase {
    const wchar_t* text;
    DWORD storedBytes;  // UTF-16LE with the terminating zero, as Windows stores it
    LSTATUS dwordRead;
};

TEST_F(RegistryTest, TextIsStoredAsUtf16WithItsTerminator) {
    // The stored size is two bytes for each UTF-16 unit, terminator included: "ab" gives (2 + 1) *
    // 2 = 6. The last text is one character but two units, so it gives 6 as well.
    const TextCase cases[] = {
        {L"", 2, ERROR_SUCCESS},
        {L"5", 4, ERROR_SUCCESS},
        {L"ab", 6, ERROR_MORE_DATA},
        {L"\u00e9t\u00e9", 8, ERROR_MORE_DATA},
        {L"\U0001F600", 6, ERROR_MORE_DATA},  // one surrogate pair
    };
    for (const TextCase& c : cases) {
        // The length is in wchar_t units, so the last case shows 2 or 1 depending on the width of
        // wchar_t.
        SCOPED_TRACE(::testing::Message() << "length " << std::wcslen(c.text));
        SetText(L"Text", c.text);
        DWORD type = REG_NONE, size = 0;
        ASSERT_EQ(RegQueryValueExW(key_, L"Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(size, c.storedBytes);
        DWORD value = 0;
        EXPECT_EQ(ReadDword(L"Text", &value, &size), c.dwordRead);
        EXPECT_EQ(size, c.storedBytes);
    }
    SetText(L"Text", L"5");
    DWORD value = 0, size = 0;
    ASSERT_EQ(ReadDword(L"Text", &value, &size), ERROR_SUCCESS);
    // The stored bytes are 35 00 00 00, which a little-endian DWORD reads as 0x35.
    EXPECT_EQ(value, 0x35u) << "'5' then a zero, as 16-bit units";
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCase) {
    HKEY sub = CreateKey(L"SOFTWARE\\Kovra\\PlatformTest\\Sub");
    ASSERT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    HKEY same = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\KOVRA\\platformtest\\sUB", 0, KEY_READ, &same),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);

    SetDword(L"LogToFile", 2);
    // Must replace the value written above and not add a second one.
    SetDword(L"LOGTOFILE", 3);
    DWORD value = 0, size = 0;
    ASSERT_EQ(ReadDword(L"logtofile", &value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 3u) << "both writes name one value";

    DWORD disposition = 0;
    sub = CreateKey(L"SOFTWARE\\KOVRA\\PLATFORMTEST\\SUB", &disposition);
    // Creating a key under another spelling has to open the one made at the start of the test.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
}

TEST_F(RegistryTest, CreateMakesNestedKeysAndReportsDisposition) {
    DWORD disposition = 0;
    // A and B do not exist yet and are made on the way to C.
    HKEY deep = CreateKey(L"SOFTWARE\\Kovra\\PlatformTest\\A\\B\\C", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(RegCloseKey(deep), ERROR_SUCCESS);
    HKEY middle = nullptr;
    EXPECT_EQ(RegOpenKeyExW(key_, L"A\\B", 0, KEY_READ, &middle), ERROR_SUCCESS) << "relative to an open key";
    EXPECT_EQ(RegCloseKey(middle), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeleteTreeRemovesTheSubtree) {
    // Kept open across the deletion, to see what a handle to a vanished key answers.
    HKEY deep = CreateKey(L"SOFTWARE\\Kovra\\PlatformTest\\A\\B");
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(deep, L"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    SetDword(L"Kept", 7);

    EXPECT_EQ(RegDeleteTreeW(key_, L"A"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(key_, L"A", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(key_, L"A"), ERROR_FILE_NOT_FOUND);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(deep, L"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_KEY_DELETED)
        << "a handle to a deleted key must not reach a later key of the same name";
    // The handle outlives its key and still has to be closed, which must succeed.
    EXPECT_EQ(RegCloseKey(deep), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(L"Kept", &value, &size), ERROR_SUCCESS);

    // Values and subkeys go but the key itself stays, so the reopen below works and TearDown still
    // finds a tree to delete.
    EXPECT_EQ(RegDeleteTreeW(key_, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(L"Kept", &value, &size), ERROR_FILE_NOT_FOUND) << "a null subkey empties the key";
    HKEY still = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TestKey, 0, KEY_READ, &still), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(still), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeleteValue) {
    SetDword(L"SDKLoggerLevel", 6);
    EXPECT_EQ(RegDeleteValueW(key_, L"sdkloggerlevel"), ERROR_SUCCESS);
    DWORD value = 0, size = 0;
    EXPECT_EQ(ReadDword(L"SDKLoggerLevel", &value, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, HandlesAreCheckedOnCloseAndUse) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TestKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A second close must be noticed and not counted as success.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"X", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // Closing a predefined root succeeds and must leave it usable, as TearDown deletes through it
    // afterwards.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AccessRightsOfTheHandleAreEnforced) {
    SetDword(L"LoggerLevel", 1);
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TestKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &readOnly),
              ERROR_SUCCESS);
    const DWORD two = 2;
    EXPECT_EQ(RegSetValueExW(readOnly, L"LoggerLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);

    HKEY writeOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TestKey, 0, KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
    DWORD size = 0;
    // Asking just for the size needs KEY_QUERY_VALUE too.
    EXPECT_EQ(RegQueryValueExW(writeOnly, L"LoggerLevel", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(writeOnly), ERROR_SUCCESS);
}

// Four threads work on the same key, but each has its own value name. A thread must therefore read
// back exactly the number it has just written, whatever the others do meanwhile.
TEST_F(RegistryTest, ConcurrentReadersAndWritersShareOneStore) {
    std::vector<std::thread> threads;
    for (DWORD t = 0; t < 4; ++t) {
        // t is captured by copy, because the loop changes it while the threads run.
        threads.emplace_back([t] {
            const std::wstring name = L"Value" + std::to_wstring(t);
            for (DWORD i = 0; i < 500; ++i) {
                HKEY key = nullptr;
                // A failing ASSERT leaves the lambda, ending this thread's loop but not the
                // others.
                ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TestKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
                ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4),
                          ERROR_SUCCESS);
                DWORD value = 0, size = 4;
                ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                          ERROR_SUCCESS);
                ASSERT_EQ(value, i);
                ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
            }
        });
    }
    // The threads must end before the vector is destroyed, since destroying a joinable thread
    // terminates the process, and before TearDown deletes their key.
    for (std::thread& thread : threads) thread.join();
}

}  // namespace
