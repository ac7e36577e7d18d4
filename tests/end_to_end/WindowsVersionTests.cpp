// The shipped Windows binaries (build/windows/ship, stripped) carry a version resource that
// Windows itself reads back (GetFileVersionInfo, as Explorer and installers do), and the stripped
// adapter still loads, finding its engine beside it; run under Wine.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The ship folder beside the test's own bin folder.
std::string Folder() {
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder = folder.substr(0, folder.find_last_of("\\/"));
    return folder.substr(0, folder.find_last_of("\\/") + 1) + "ship\\";
}

std::string StringValue(const std::vector<char>& info, const char* name) {
    char* value = nullptr;
    UINT size = 0;
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &size) || value == nullptr) {
        return "";
    }
    return std::string(value);
}

class VersionResource : public ::testing::TestWithParam<const char*> {};

TEST_P(VersionResource, NamesTheFileAndTheProductVersion) {
    const std::string path = Folder() + GetParam();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << path << ": no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(KOVRA_VERSION_MAJOR << 16 | KOVRA_VERSION_MINOR));
    EXPECT_EQ(StringValue(info, "OriginalFilename"), GetParam());
    EXPECT_EQ(StringValue(info, "ProductVersion"), KOVRA_VERSION ".0");
    EXPECT_FALSE(StringValue(info, "FileDescription").empty());
}

TEST(ShippedAdapter, LoadsStrippedWithItsEngineBesideIt) {
    const std::string path = Folder() + "KovraVoVorImplMultiPA.dll";
    HMODULE adapter = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(adapter, nullptr) << path << ": error " << GetLastError();
    EXPECT_NE(GetModuleHandleA("KovraWovSDK.dll"), nullptr);
    FreeLibrary(adapter);
}

INSTANTIATE_TEST_SUITE_P(Shipped, VersionResource,
                         ::testing::Values("KovraVoVorImplMultiPA.dll", "KovraWovSDK.dll", "kwd.exe"));

}  // namespace
