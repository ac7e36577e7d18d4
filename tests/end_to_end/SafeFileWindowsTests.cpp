// The model save on Windows: saves ended by TerminateProcess at random points leave the old or a
// whole new model, and the next save removes the temporary files they left. The saving process
// is this test program itself, started again to run only SaveChild.SavesUntilEnded.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "host/SafeFile.h"

namespace {

constexpr const char* kPathVariable = "KWD_TEST_SAVE_LOOP";

std::string Read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void Save(const std::string& path, const std::string& bytes) {
    Kwd::ReplaceFileSafely(path,
                           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string Model(char fill, size_t size) { return "KWOV" + std::string(size, fill); }

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Run only as the child: saves two models in turn until the parent ends it.
TEST(SaveChild, SavesUntilEnded) {
    const char* path = std::getenv(kPathVariable);
    if (path == nullptr) {
        GTEST_SKIP() << "only run by SafeFileWindows.SavesEndedAtRandomPoints...";
    }
    const std::string first = Model('a', 256 * 1024);
    const std::string second = Model('b', 200 * 1024);
    for (unsigned i = 0;; ++i) {
        Save(path, i % 2 == 0 ? first : second);
    }
}

TEST(SafeFileWindows, SavesEndedAtRandomPointsLeaveAWholeModelAndNoTemporaryAfterTheNextSave) {
    char self[MAX_PATH] = "";
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kwd-save-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "me.kwov").string();
    const std::string old = Model('o', 256 * 1024);
    Save(path, old);
    ASSERT_TRUE(SetEnvironmentVariableA(kPathVariable, path.c_str()));
    std::mt19937 random(24);
    std::uniform_int_distribution<int> delay(0, 60);
    size_t leftBehind = 0;
    for (int kill = 0; kill < 12; ++kill) {
        std::string command = std::string("\"") + self + "\" --gtest_filter=SaveChild.SavesUntilEnded";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(
            CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
        Sleep(static_cast<DWORD>(200 + delay(random)));
        TerminateProcess(child.hProcess, 9);
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        const std::string now = Read(path);
        EXPECT_TRUE(now == old || now == Model('a', 256 * 1024) || now == Model('b', 200 * 1024))
            << "a model of " << now.size() << " bytes";
        leftBehind = std::max(leftBehind, Names(folder).size() - 1);
    }
    SetEnvironmentVariableA(kPathVariable, nullptr);
    std::cout << "[          ] at most " << leftBehind << " temporary file(s) left by ended saves\n";
    // One planted by a process that never ran here, one of this process: only the first goes.
    const std::string gone = (folder / ".me.kwov.4000000000-0.tmp").string();
    const std::string own = Kwd::TemporaryNameFor(path, 63);
    std::ofstream(gone) << "KWOV-voice";
    std::ofstream(own) << "KWOV-mine";
    Save(path, old);
    EXPECT_EQ(Read(path), old);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(own));
    std::filesystem::remove(own);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"me.kwov"});
    std::filesystem::remove_all(folder);
}

}  // namespace
