// Playing short sounds (the shutter click) without making the caller wait.
//
// A sound is a RIFF WAVE file in memory, 16-bit PCM. play() hands it to the
// player's thread and returns at once; a sound still playing is cut off by
// the next one. Where there is no sound device, or it is busy, the sound is
// dropped silently: a sound never fails or blocks what asked for it.
#pragma once

#include "platform/system/thread_annotations.h"

#include <cstddef>
#include <cstdint>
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
    void play(std::span<const uint8_t> wave) EXCLUDES(lock_);

    // For tests: true once nothing is waiting or playing; the frames handed
    // to the device so far.
    bool idle() const EXCLUDES(lock_);
    uint64_t framesPlayed() const EXCLUDES(lock_);

private:
    void run() EXCLUDES(lock_);
    void playOne(const WaveSound& sound) EXCLUDES(lock_);
    bool interrupted() const REQUIRES(lock_); // a newer sound or the end

    const std::string device_;
    mutable Mutex lock_;
    CondVar wake_;
    WaveSound pending_ GUARDED_BY(lock_);
    bool hasPending_ GUARDED_BY(lock_) = false;
    bool playing_ GUARDED_BY(lock_) = false;
    bool stopping_ GUARDED_BY(lock_) = false;
    uint64_t framesPlayed_ GUARDED_BY(lock_) = 0;
    std::thread thread_ GUARDED_BY(lock_);
};

// Plays the program's resource (type, id) on the default device, as the
// shutter sound is played ("WAVE", 130).
void PlayResourceSound(const std::string& type, int id);

} // namespace sys
