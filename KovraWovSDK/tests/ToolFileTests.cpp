// The command-line tools read model images from files and hand the engine a pointer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "images/ImageFrame.h"
#include "images/Models.h"
#include "TestModels.h"
#include "WavReader.h"

namespace Kwov {
namespace {

// A model file cut short still declares its whole size: the engine must refuse it without
// reading past what the tool read (AddressSanitizer would see the overread).
TEST(ToolFiles, ACutShortImageIsRefusedWithoutReadingPastTheFile) {
    const std::vector<uint8_t> whole = SerializeAcousticModel(Fixtures::RandomAcoustic(5));
    const auto path =
        std::filesystem::temp_directory_path() / ("kwov-cut-" + std::to_string(std::random_device{}()) + ".bin");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(whole.data()), std::streamsize(whole.size() / 2));
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Tools::ReadFile(path.string(), bytes));
    std::filesystem::remove(path);
    EXPECT_GE(bytes.size(), whole.size());
    AcousticModel model;
    EXPECT_EQ(ParseAcousticModel(bytes.data(), model), InvalidImage);
}

}  // namespace
}  // namespace Kwov
