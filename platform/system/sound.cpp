/*
 * Parses in-memory WAVE sounds and plays them on a single thread per SoundPlayer. play() stores
 * the newest sound in pending_ and starts the thread on first use; run() waits on wake_, takes the
 * pending sound and hands it to playOne, which writes it to ALSA in chunks and checks between
 * chunks whether a newer sound or the destructor asks it to stop. The destructor sets stopping_,
 * wakes the thread and joins it.
 */
#include "platform/system/sound.h"

#include "platform/system/debug.h"
#include "platform/system/resources.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>

namespace sys {
namespace {

uint32_t Le32(const uint8_t* p)
{
    // The top byte is widened to uint32_t before the shift by 24, so a byte of 0x80 or more cannot
    // land in the sign bit of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// ALSA reports a missing card on standard error by default; a machine
// without sound is normal here, not worth a line.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) { }

// Written at a time, so that a newer sound or the end interrupts soon.
constexpr snd_pcm_uframes_t kChunkFrames = 1024;
// Sound queued in the device at most, which is also how long the last
// chunk takes to drain.
constexpr unsigned kLatencyUs = 100000;

} // namespace

bool ParseWave(std::span<const uint8_t> bytes, WaveSound& sound)
{
    // Needs the 12-byte RIFF header: "RIFF", a 4-byte size that is not checked, then "WAVE".
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0
        || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool haveFormat = false;
    uint16_t formatTag = 0;
    size_t at = 12;
    // Each chunk is a 4-byte id and a 4-byte little-endian size, then the body; the loop stops
    // when not even a chunk header fits.
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const size_t size = Le32(chunk + 4);
        const size_t available = bytes.size() - at - 8;
        // A format chunk that is too short or runs past the end is stepped over like any other
        // chunk; its tag, channels and rate sit at offsets 8, 10 and 12, and bits per sample at
        // 22.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size <= available) {
            formatTag = Le16(chunk + 8);
            sound.channels = Le16(chunk + 10);
            sound.sampleRate = static_cast<int>(Le32(chunk + 12));
            sound.bitsPerSample = Le16(chunk + 22);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format must come before the data; tag 1 is plain PCM.
            if (!haveFormat || formatTag != 1 || sound.bitsPerSample != 16 || sound.channels < 1 || sound.channels > 2
                || sound.sampleRate <= 0) {
                return false;
            }
            const size_t frameBytes = static_cast<size_t>(sound.channels) * 2;
            // A data chunk longer than the bytes left is cut to what is there, then rounded down
            // to whole frames: 1001 bytes of stereo (4-byte frames) give 1000.
            const size_t length = std::min(size, available) / frameBytes * frameBytes;
            sound.samples = bytes.subspan(at + 8, length);
            return true;
        }
        // Odd sizes carry a pad byte: a 9-byte chunk moves at on by 8 + 9 + 1 = 18.
        at += 8 + size + (size & 1);
    }
    return false;
}

SoundPlayer::SoundPlayer(std::string device)
    : device_(std::move(device))
{
    static std::once_flag quiet;
    // ALSA's error handler is process-wide, so it is set once for all players.
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsa); });
}

SoundPlayer::~SoundPlayer()
{
    {
        MutexLock guard(lock_);
        // Set under the lock so that run's wait and playOne's per-chunk check see it; play ignores
        // sounds from then on.
        stopping_ = true;
    }
    wake_.notifyAll();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SoundPlayer::play(std::span<const uint8_t> wave)
{
    WaveSound sound;
    if (!ParseWave(wave, sound)) {
        DebugPrintf("sound: not a 16-bit PCM WAVE sound (%zu bytes); not played", wave.size());
        return;
    }
    {
        MutexLock guard(lock_);
        if (stopping_) {
            return;
        }
        // Replaces a sound still waiting, so only the latest is kept; one already playing sees
        // hasPending_ and stops before its next chunk.
        pending_ = sound;
        hasPending_ = true;
        if (!thread_.joinable()) {
            thread_ = std::thread(&SoundPlayer::run, this);
        }
    }
    wake_.notifyAll();
}

bool SoundPlayer::idle() const
{
    MutexLock guard(lock_);
    return !hasPending_ && !playing_;
}

uint64_t SoundPlayer::framesPlayed() const
{
    MutexLock guard(lock_);
    return framesPlayed_;
}

bool SoundPlayer::interrupted() const
{
    return stopping_ || hasPending_;
}

void SoundPlayer::run()
{
    for (;;) {
        WaveSound sound;
        {
            MutexLock guard(lock_);
            // Looping guards against spurious wakeups.
            while (!stopping_ && !hasPending_) {
                wake_.wait(guard);
            }
            if (stopping_) {
                return;
            }
            sound = pending_;
            hasPending_ = false;
            // playing_ stays true while the lock is released for playOne, so idle() is false
            // throughout playback.
            playing_ = true;
        }
        playOne(sound);
        MutexLock guard(lock_);
        playing_ = false;
    }
}

void SoundPlayer::playOne(const WaveSound& sound)
{
    snd_pcm_t* pcm = nullptr;
    // Opened without waiting: a device held by another program drops the
    // sound instead of holding up the next one.
    if (const int error = snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); error < 0) {
        DebugPrintf("sound: playback device %s: %s; not played", device_.c_str(), snd_strerror(error));
        return;
    }
    // Back to blocking mode, so writei waits for room instead of failing with EAGAIN; the 1 allows
    // ALSA to resample.
    if (snd_pcm_nonblock(pcm, 0) < 0
        || snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
               static_cast<unsigned>(sound.channels), static_cast<unsigned>(sound.sampleRate), 1, kLatencyUs)
            < 0) {
        DebugPrintf("sound: device %s does not take %d Hz, %d channels; not played", device_.c_str(), sound.sampleRate,
            sound.channels);
        snd_pcm_close(pcm);
        return;
    }
    const size_t frameBytes = static_cast<size_t>(sound.channels) * 2;
    const uint8_t* next = sound.samples.data();
    snd_pcm_uframes_t left = sound.samples.size() / frameBytes;
    bool cut = false;
    while (left > 0) {
        {
            MutexLock guard(lock_);
            // Checked before each chunk, so a newer sound or the destructor cuts this one within
            // one chunk: 1024 frames are about 23 ms at 44100 Hz.
            if (interrupted()) {
                cut = true;
                break;
            }
        }
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, next, std::min(left, kChunkFrames));
        if (written < 0) {
            // An underrun or suspend is recovered quietly (the 1), and the same chunk is written
            // again.
            written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
            if (written < 0) {
                DebugPrintf("sound: playback broke off: %s", snd_strerror(static_cast<int>(written)));
                cut = true;
                break;
            }
            continue;
        }
        next += static_cast<size_t>(written) * frameBytes;
        left -= static_cast<snd_pcm_uframes_t>(written);
        MutexLock guard(lock_);
        framesPlayed_ += static_cast<uint64_t>(written);
    }
    if (cut) {
        // Dropping discards what is queued so the next sound starts at once; draining lets the
        // last chunk play out, up to kLatencyUs.
        snd_pcm_drop(pcm);
    } else {
        snd_pcm_drain(pcm);
    }
    snd_pcm_close(pcm);
}

void PlayResourceSound(const std::string& type, int id)
{
    // Lives until the process ends; its destructor stops the sound at exit.
    static SoundPlayer player;
    // An unknown resource gives an empty span, which ParseWave rejects, so it is only logged.
    player.play(FindResource(type, id));
}

} // namespace sys
