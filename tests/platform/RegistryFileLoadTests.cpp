/*
 * Checks that the registry store fills itself from an export file named in an environment
 * variable. The test writes the file, sets the variable, and opens a key while capturing stderr,
 * where the bad line must be reported. It then reads the values back through that key.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Runs before anything in this process touches the registry, so the store loads the file here.
TEST(RegistryFileLoadTest, StoreIsFilledFromTheFileNamedInTheEnvironment) {
    const std::string path = ::testing::TempDir() + "kovra_platform_load_test.reg";
    {
        std::ofstream file(path, std::ios::binary);
        file << "Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovra\\KeywordDetectorAdapter]\r\n"
                "\"LoggerLevel\"=dword:00000005\r\n"
                "\"LogToFile\"=nonsense\r\n"
                "\"SDKLoggerLevel\"=\"ab\"\r\n";
    }
    // Must come before the open below, which is the call that triggers the load.
    ASSERT_EQ(setenv("KOVRA_REGISTRY_FILE", path.c_str(), 1), 0);

    ::testing::internal::CaptureStderr();
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kovra\\KeywordDetectorAdapter", 0,
                                         KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
    const std::string reported = ::testing::internal::GetCapturedStderr();
    // The file can go now: the values read below come from the store.
    std::remove(path.c_str());
    ASSERT_EQ(opened, ERROR_SUCCESS);
    EXPECT_EQ(reported.find(path + ":5: "), 0u) << reported;
    EXPECT_EQ(reported.find('\n'), reported.size() - 1) << "one line for the one bad line";

    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, L"LoggerLevel", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    // The query overwrites size, so the capacity is set again before the next read.
    size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, L"LogToFile", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_FILE_NOT_FOUND);
    size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, L"SDKLoggerLevel", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_MORE_DATA);
    // "ab" and its terminator are three 16-bit units, 6 bytes, too many for a DWORD.
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

}  // namespace
