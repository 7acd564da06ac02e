/*
 * Checks the embedded shutter sound and the player that uses it. ShutterSound fetches the resource
 * bytes and ParseWave turns them into a WaveSound; one test also has Python's wave module read the
 * same bytes from a temporary file. The player tests call play, wait for idle through WaitIdle,
 * and only then read framesPlayed. The last test changes single header bytes to see which waves
 * ParseWave refuses.
 */
#include "platform/system/resources.h"
#include "platform/system/sound.h"
#include "tests/media/external_tools.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

std::span<const uint8_t> ShutterSound()
{
    return sys::FindResource("WAVE", 130);
}

bool WaitIdle(const sys::SoundPlayer& player)
{
    // Polls every 5 ms for up to 20 s; returning false lets the caller's ASSERT fail instead of
    // the test hanging on a player that never goes idle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!player.idle()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(ShutterSoundTest, IsAnEmbeddedThirdOfASecondOfStereoPcm)
{
    const std::span<const uint8_t> wave = ShutterSound();
    ASSERT_FALSE(wave.empty());
    sys::WaveSound sound;
    ASSERT_TRUE(sys::ParseWave(wave, sound));
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.sampleRate, 48000);
    EXPECT_EQ(sound.bitsPerSample, 16);
    // 16000 frames of 2 channels at 2 bytes each is 64000 bytes, a third of a second at 48000 Hz.
    EXPECT_EQ(sound.samples.size(), 16000u * 4);

    if (!media_test::HaveTool("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    testing_support::TempDir dir;
    ASSERT_TRUE(testing_support::WriteFileBytes(
        dir.file("shutter.wav"), std::string(reinterpret_cast<const char*>(wave.data()), wave.size())));
    const std::string seen = media_test::RunCommand("python3 -c \"import sys, wave; w = wave.open(sys.argv[1]); "
                                                    "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), "
                                                    "w.getnframes(), w.getcomptype())\" "
        + media_test::Quote(dir.file("shutter.wav")) + " 2>&1");
    // getsampwidth reports bytes, so 16 bits shows as 2; NONE means uncompressed.
    EXPECT_EQ(seen, "2 48000 2 16000 NONE\n");
}

TEST(SoundPlayerTest, PlaysEveryFrameThroughAnAlsaDevice)
{
    sys::SoundPlayer player("null");
    player.play(ShutterSound());
    ASSERT_TRUE(WaitIdle(player));
    // No frames played after going idle means the device did not open, so the test is skipped
    // rather than failed.
    if (player.framesPlayed() == 0) {
        GTEST_SKIP() << "ALSA's null device is not configured here";
    }
    EXPECT_EQ(player.framesPlayed(), 16000u);
}

TEST(SoundPlayerTest, WithoutADeviceStaysSilentAndReturns)
{
    sys::SoundPlayer player("hw:CARD=ZuvaNoSuchCard");
    player.play(ShutterSound());
    player.play(ShutterSound());
    ASSERT_TRUE(WaitIdle(player));
    EXPECT_EQ(player.framesPlayed(), 0u);
    // The program's own player, on whatever this machine has.
    sys::PlayResourceSound("WAVE", 130);
    sys::PlayResourceSound("WAVE", 999);
}

TEST(SoundPlayerTest, ReadsOnlyPcmWavesItCanPlay)
{
    const std::span<const uint8_t> good = ShutterSound();
    ASSERT_GE(good.size(), 44u);
    struct Case {
        const char* what;
        size_t offset; // a byte of the good file to change
        uint8_t value;
        size_t keep; // bytes kept
    };
    // Offsets 20, 22 and 34 are the format tag, channel count and bits per sample of the standard
    // 44-byte header; the last case writes back the byte already there, so only the truncation to
    // 40 bytes makes it fail.
    const Case cases[] = {
        {"not RIFF", 0, 'X', good.size()},
        {"not PCM", 20, 3, good.size()},
        {"8 bits", 34, 8, good.size()},
        {"six channels", 22, 6, good.size()},
        {"cut before its data", 0, 'R', 40},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.keep));
        bytes[c.offset] = c.value;
        sys::WaveSound sound;
        EXPECT_FALSE(sys::ParseWave(bytes, sound)) << c.what;
    }
    // A data chunk longer than the file holds plays what is there.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 44 + 4000);
    sys::WaveSound sound;
    ASSERT_TRUE(sys::ParseWave(cut, sound));
    // The data chunk still claims 64000 bytes, but only the 4000 after the header are present.
    EXPECT_EQ(sound.samples.size(), 4000u);
}

} // namespace
