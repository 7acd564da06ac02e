// Playing short sounds (the shutter click) without making the caller wait.
//
// A sound is a RIFF WAVE file in memory, 16-bit PCM. play() hands it to the
// player's thread and returns at once; a sound still playing is cut off by
// the next one. Where there is no sound device, or it is busy, the sound is
// dropped silently: a sound never fails or blocks what asked for it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace sys {

struct WaveSound {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::span<const uint8_t> samples; // interleaved frames
};

// Reads the "fmt " and "data" chunks of a RIFF WAVE. False unless it is PCM
// with 16 bits per sample and one or two channels.
bool ParseWave(std::span<const uint8_t> bytes, WaveSound& sound);

// One player per output device. The thread is started by the first sound and
// stopped and joined by the destructor, which cuts a sound short.
class SoundPlayer {
public:
    // device: an ALSA device name ("default", or "null" for tests).
    explicit SoundPlayer(std::string device = "default");
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // wave must stay valid until it has played (resources live as long as
    // the process). A wave that cannot be read is ignored.
    void play(std::span<const uint8_t> wave);

    // For tests: true once nothing is waiting or playing; the frames handed
    // to the device so far.
    bool idle() const;
    uint64_t framesPlayed() const;

private:
    void run();
    void playOne(const WaveSound& sound);
    bool interrupted() const; // a newer sound or the end; with lock_ held

    const std::string device_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    WaveSound pending_;
    bool hasPending_ = false;
    bool playing_ = false;
    bool stopping_ = false;
    uint64_t framesPlayed_ = 0;
    std::thread thread_;
};

// Plays the program's resource (type, id) on the default device, as the
// shutter sound is played ("WAVE", 130).
void PlayResourceSound(const std::string& type, int id);

} // namespace sys
