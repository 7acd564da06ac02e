/*
 * Builds synthetic test pictures and turns them into the raw samples and PPM bytes that tests
 * compare against. MakePicture produces top-down RGB whose colours are 5-6-5 values widened to 8
 * bits, so MakeSample can pack them at 16, 24 or 32 bits without loss.
 */
#include "tests/media/test_pictures.h"

namespace media_test {

Picture MakePicture(int width, int height, int seed)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Smooth areas and edges, and a top-left corner unlike the rest,
            // so that a flipped picture cannot pass for the right one.
            unsigned r = static_cast<unsigned>(x * 31 / width + seed) & 31;
            unsigned g = static_cast<unsigned>((y * 63 / height) ^ (x / 8)) & 63;
            unsigned b = static_cast<unsigned>((x + y) / 4 + seed * 3) & 31;
            if (x < 4 && y < 4) {
                r = 31;
                g = 0;
                b = 0;
            }
            uint8_t* out = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Widening copies the top bits into the low ones, so 31 becomes 255 and 16 becomes
            // 132; shifting right again recovers the 5- or 6-bit value exactly.
            out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
            out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
            out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        }
    }
    return p;
}

std::vector<uint8_t> MakeSample(const Picture& picture, int bitDepth, bool bottomUp, SampleFormat& format)
{
    format.width = picture.width;
    // The sign of the height carries the row order: positive for bottom-up, negative for top-down.
    format.height = bottomUp ? picture.height : -picture.height;
    format.bitDepth = bitDepth;
    const size_t rowBytes = SampleRowBytes(format);
    std::vector<uint8_t> sample(rowBytes * picture.height, 0xEE); // padding bytes are not zero
    for (int y = 0; y < picture.height; ++y) {
        // Picture row y goes to sample row height-1-y when bottom-up, so the picture's first row
        // is the sample's last.
        const int row = bottomUp ? picture.height - 1 - y : y;
        uint8_t* out = &sample[rowBytes * row];
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* in = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
            if (bitDepth == 16) {
                // Packed 5-6-5, stored low byte first: pure red 255,0,0 becomes 0xF800, written as
                // 0x00 then 0xF8.
                const unsigned word = ((in[0] >> 3) << 11) | ((in[1] >> 2) << 5) | (in[2] >> 3);
                out[2 * x] = static_cast<uint8_t>(word);
                out[2 * x + 1] = static_cast<uint8_t>(word >> 8);
            } else {
                const size_t step = bitDepth / 8;
                // 24- and 32-bit pixels are stored in blue, green, red order.
                out[step * x] = in[2];
                out[step * x + 1] = in[1];
                out[step * x + 2] = in[0];
                if (step == 4) {
                    out[step * x + 3] = 0x5A; // unused byte, ignored by every reader
                }
            }
        }
    }
    return sample;
}

std::string ToPpm(const Picture& picture)
{
    std::string ppm = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    ppm.append(picture.rgb.begin(), picture.rgb.end());
    return ppm;
}

} // namespace media_test
