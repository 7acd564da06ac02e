#include "platform/system/dialogs.h"

#include "platform/system/debug.h"

#include <atomic>
#include <string>

namespace sys {
namespace {

std::atomic<DialogProvider*> g_provider {nullptr};

std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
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

} // namespace

bool DialogProvider::BrowseForFolder(HWND, const std::u16string& title, std::u16string&)
{
    DebugOutput("folder browser unavailable: " + Utf8(title));
    return false;
}

bool DialogProvider::OpenFolder(HWND, const std::u16string& folder)
{
    DebugOutput("no desktop to open " + Utf8(folder));
    return false;
}

bool DialogProvider::OpenUrl(HWND, const std::u16string& url)
{
    DebugOutput("no desktop to open " + Utf8(url));
    return false;
}

namespace {

// Answers for the calls made while no provider is installed.
DialogProvider& headless()
{
    struct Headless : DialogProvider {
        int MessageBox(HWND, const std::u16string&, const std::u16string&, unsigned) override { return IDOK; }
    };
    static Headless instance;
    return instance;
}

DialogProvider& current()
{
    DialogProvider* provider = g_provider.load();
    return provider != nullptr ? *provider : headless();
}

} // namespace

DialogProvider* SetDialogProvider(DialogProvider* provider)
{
    return g_provider.exchange(provider);
}

int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type)
{
    if (DialogProvider* provider = g_provider.load()) {
        return provider->MessageBox(owner, text, caption, type);
    }
    DebugOutput("[" + Utf8(caption) + "] " + Utf8(text));
    switch (type & MB_BUTTON_MASK) {
    case MB_YESNO:
        return IDYES;
    default:
        return IDOK;
    }
}

bool BrowseForFolder(HWND owner, const std::u16string& title, std::u16string& folder)
{
    return current().BrowseForFolder(owner, title, folder);
}

bool IsOpenableUrl(const std::u16string& url)
{
    std::string scheme;
    for (char16_t c : url) {
        if (c == u':') {
            return scheme == "http" || scheme == "https" || scheme == "mailto";
        }
        if (c > 0x7F) {
            return false;
        }
        scheme.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c));
    }
    return false;
}

bool OpenFolder(HWND owner, const std::u16string& folder)
{
    return !folder.empty() && current().OpenFolder(owner, folder);
}

bool OpenUrl(HWND owner, const std::u16string& url)
{
    if (!IsOpenableUrl(url)) {
        DebugOutput("refused to open " + Utf8(url));
        return false;
    }
    return current().OpenUrl(owner, url);
}

} // namespace sys
