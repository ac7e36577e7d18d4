// The WAV reader of builds without libsndfile (the Windows kwd), run here on its own.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "end_to_end/KwdTestFiles.h"
#include "host/audio/AudioInput.h"
#include "host/base/KwdError.h"

namespace {

// Builds small WAV files in memory, saves each to a scratch folder and runs Kwd::ReadAudioFile on
// it. Sample helpers make the payloads, Chunk and Riff wrap them with their sizes, and the fixture
// returns either the decoded audio or the text of the refusal. Numbers are written lowest byte
// first on any host, so 16000 in two bytes is 80 3E.
std::string Little(uint32_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The size field leaves out the pad byte: "odd" is stored with size 3 but takes four bytes,
// keeping the next chunk on an even offset.
std::string Chunk(const std::string& tag, const std::string& payload) {
    return tag + Little(static_cast<uint32_t>(payload.size()), 4) + payload +
           (payload.size() % 2 ? std::string(1, '\0') : "");
}

std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool extensible = false) {
    const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
    std::string payload = Little(extensible ? 0xFFFE : tag, 2) + Little(channels, 2) + Little(rate, 4) +
                          Little(rate * block, 4) + Little(block, 2) + Little(bits, 2);
    // After cbSize come 2 + 4 + 2 + 14 = 22 bytes. The length 14 must be passed because the GUID
    // tail starts with zero bytes, where a C string would end.
    if (extensible) {
        // cbSize 22, valid bits, channel mask, then the sub-format GUID whose first two bytes are the tag.
        payload += Little(22, 2) + Little(bits, 2) + Little(0, 4) + Little(tag, 2) +
                   std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    return Chunk("fmt ", payload);
}

std::string Riff(const std::string& chunks) {
    return "RIFF" + Little(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

std::string Pcm16(const std::vector<int16_t>& samples) {
    std::string bytes;
    for (const int16_t sample : samples) {
        bytes += Little(static_cast<uint16_t>(sample), 2);
    }
    return bytes;
}

std::string Float32(const std::vector<float>& samples) {
    std::string bytes;
    for (const float sample : samples) {
        uint32_t word = 0;
        // Copies the bits; a cast would convert the value and turn 0.25 into 0.
        std::memcpy(&word, &sample, 4);
        bytes += Little(word, 4);
    }
    return bytes;
}

class WavFileReader : public ::testing::Test {
protected:
    Kwd::Audio Read(const std::string& bytes) { return Kwd::ReadAudioFile(scratch.Write("in.wav", bytes)); }

    std::string Refusal(const std::string& bytes) {
        try {
            Read(bytes);
        } catch (const Kwd::KwdError& error) {
            EXPECT_EQ(error.exitCode, Kwd::ExitBadInput);
            return error.what();
        }
        // ADD_FAILURE, unlike FAIL, can be used in a function that returns a value.
        ADD_FAILURE() << "accepted";
        return "";
    }

    ScratchFolder scratch;
};

TEST_F(WavFileReader, SixteenBitPcmScaledToUnitRange) {
    const Kwd::Audio audio = Read(Riff(Format(1, 1, 16000, 16) + Chunk("data", Pcm16({16384, -32768, 0}))));
    EXPECT_EQ(audio.samples, (std::vector<float>{0.5f, -1.0f, 0.0f}));
}

TEST_F(WavFileReader, FloatStereoBehindAnOddSizedChunkIsMixed) {
    // Each pair is averaged: (0.25 + 0.75) / 2 = 0.5 and (-1 + 0) / 2 = -0.5. A reader that forgot
    // the pad byte after "odd" would look for the fmt chunk one byte early.
    const std::string wav =
        Riff(Chunk("LIST", "odd") + Format(3, 2, 16000, 32) + Chunk("data", Float32({0.25f, 0.75f, -1.0f, 0.0f})));
    EXPECT_EQ(Read(wav).samples, (std::vector<float>{0.5f, -0.5f}));
}

TEST_F(WavFileReader, ExtensibleFormatReadsItsSubFormat) {
    const Kwd::Audio audio = Read(Riff(Format(1, 1, 16000, 16, true) + Chunk("data", Pcm16({8192}))));
    EXPECT_EQ(audio.samples, (std::vector<float>{0.25f}));
}

TEST_F(WavFileReader, RefusesWhatItCannotRead) {
    EXPECT_NE(Refusal("hey computer").find("no RIFF WAVE header"), std::string::npos);
    EXPECT_NE(Refusal(Riff(Format(1, 1, 16000, 16))).find("no fmt or data chunk"), std::string::npos);
    EXPECT_NE(Refusal(Riff(Format(1, 1, 16000, 24) + Chunk("data", "abc"))).find("format 1 with 24 bits"),
              std::string::npos);
    EXPECT_NE(Refusal(Riff(Format(1, 1, 44100, 16) + Chunk("data", Pcm16({1, 2})))).find("16000 Hz audio only"),
              std::string::npos);
    EXPECT_NE(Refusal(Riff(Format(1, 1, 16000, 16) + Chunk("data", ""))).find("holds no audio"), std::string::npos);
}

TEST_F(WavFileReader, DataChunkClaimingMoreThanTheFileIsCut) {
    // Written by hand because Chunk would store the true size, 4 bytes, instead of the claimed
    // 1000000.
    std::string wav = Riff(Format(1, 1, 16000, 16) + "data" + Little(1000000, 4) + Pcm16({100, 200}));
    EXPECT_EQ(Read(wav).samples.size(), 2u);
}

}  // namespace
