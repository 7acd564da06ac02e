// zuva-pixel-probe X Y MS FILE: watches the pixel at (X, Y) of the X screen
// named by DISPLAY for MS milliseconds, reading it about every millisecond,
// and writes a line "NS RRGGBB" to FILE each time it changes (NS:
// CLOCK_MONOTONIC, the clock the stand-in camera logs its writes with).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long nowNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: zuva-pixel-probe X Y MS FILE\n");
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const long long until = nowNs() + std::atoll(argv[3]) * 1000000LL;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "zuva-pixel-probe: no display\n");
        return 1;
    }
    std::FILE* out = std::fopen(argv[4], "w");
    if (out == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    unsigned long last = ~0UL;
    timespec period {0, 1000000};
    while (nowNs() < until) {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        const long long at = nowNs();
        if (image != nullptr) {
            const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
            XDestroyImage(image);
            if (pixel != last) {
                std::fprintf(out, "%lld %06lX\n", at, pixel);
                last = pixel;
            }
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &period, nullptr);
    }
    std::fclose(out);
    XCloseDisplay(display);
    return 0;
}
