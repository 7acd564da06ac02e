#include "app/common.h"

#include "platform/system/dialogs.h"
#include "platform/system/paths.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::u16string GetModuleDirectory()
{
    std::string path = sys::ModuleFileName();
    size_t slash = path.rfind('/');
    path = (slash == std::string::npos) ? std::string() : path.substr(0, slash);
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    return AnsiToWide(path);
}

std::u16string AnsiToWide(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t c = 0;
        uint32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (s[j] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[j] & 0x3F);
        }
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i = j;  // resume at the byte that broke the sequence
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i = j;
    }
    return out;
}

std::string WideToAnsi(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string FormatErrorText(const std::u16string& format, va_list args)
{
    constexpr size_t kLimit = 1022;  // characters, of a buffer of 1024
    std::string utf8Format = WideToAnsi(format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, utf8Format.c_str(), copy);
    va_end(copy);
    if (length < 0) {
        return format.substr(0, kLimit);
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), utf8Format.c_str(), args);
    std::u16string text = AnsiToWide(std::string(buffer.data(), static_cast<size_t>(length)));
    if (text.size() > kLimit) {
        text.resize(kLimit);
    }
    return text;
}

void ShowErrorBox(HWND owner, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text = FormatErrorText(format, args);
    va_end(args);
    sys::MessageBox(owner, text, u"Message", sys::MB_OK | sys::MB_ICONERROR);
}
