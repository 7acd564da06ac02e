// Writes the program's shutter click: a RIFF WAVE, 16-bit PCM, two channels,
// 48,000 frames per second, a third of a second long.
//
// The click is made, not recorded: a sharp first impact (the blade opening)
// and a softer second one 70 ms later (the blade closing), each a burst of
// noise with a damped ring, fading to silence well before the end. The noise
// comes from a fixed generator, so every build writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kFrames = kRate / 3;
constexpr double kPi = 3.14159265358979323846;

struct Impact {
    double start; // seconds
    double gain;
    double ringHz;
    double decay; // seconds for the level to fall to 1/e
};

class Noise {
public:
    double next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) / 4503599627370496.0 - 1.0; // -1 .. 1
    }

private:
    uint64_t state_ = 0x5A17C0DEull;
};

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output.wav\n", argv[0]);
        return 2;
    }
    const Impact impacts[] = {{0.002, 0.9, 2300.0, 0.006}, {0.072, 0.55, 1500.0, 0.010}};
    Noise noise;
    double lowPass = 0.0;
    std::vector<int16_t> left(kFrames);
    std::vector<int16_t> right(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Smoothed noise sounds like a small mechanism rather than hiss.
        lowPass += 0.45 * (noise.next() - lowPass);
        double sample = 0.0;
        double delayed = 0.0;
        for (const Impact& impact : impacts) {
            const double since = t - impact.start;
            if (since < 0.0) {
                continue;
            }
            const double envelope = impact.gain * std::exp(-since / impact.decay);
            const double attack = std::min(1.0, since / 0.0004); // no step at the onset
            const double ring = std::sin(2.0 * kPi * impact.ringHz * since);
            sample += attack * envelope * (0.6 * lowPass + 0.4 * ring);
            // The right channel hears the same click a little later and
            // duller, which gives it some width.
            const double sinceRight = since - 0.0003;
            if (sinceRight >= 0.0) {
                delayed += impact.gain * std::exp(-sinceRight / (impact.decay * 1.2))
                    * (0.5 * lowPass + 0.5 * std::sin(2.0 * kPi * impact.ringHz * sinceRight));
            }
        }
        // The last 20 ms fade out completely.
        const double tail = std::min(1.0, (kFrames - i) / (0.020 * kRate));
        left[i] = static_cast<int16_t>(std::lround(std::clamp(sample * tail, -1.0, 1.0) * 26000.0));
        right[i] = static_cast<int16_t>(std::lround(std::clamp(delayed * tail, -1.0, 1.0) * 26000.0));
    }

    std::vector<uint8_t> wav;
    const uint32_t dataBytes = kFrames * kChannels * 2;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    Put32(wav, 36 + dataBytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(wav, 16);
    Put16(wav, 1); // PCM
    Put16(wav, kChannels);
    Put32(wav, kRate);
    Put32(wav, kRate * kChannels * 2);
    Put16(wav, kChannels * 2);
    Put16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    Put32(wav, dataBytes);
    for (int i = 0; i < kFrames; ++i) {
        Put16(wav, static_cast<uint16_t>(left[i]));
        Put16(wav, static_cast<uint16_t>(right[i]));
    }

    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(wav.data(), 1, wav.size(), out) == wav.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
