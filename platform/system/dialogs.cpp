/*
 * Routes message boxes, folder browsing and desktop opens to the installed provider, or to
 * built-in answers that only write to debug output when none is installed. SetDialogProvider swaps
 * an atomic pointer, and each call reads it afresh. The free functions check their input before
 * any provider sees it: a box whose owner is closing is skipped, a URL must have an allowed
 * scheme, a folder must not be empty, and a file path must name a regular file.
 */
#include "platform/system/dialogs.h"

#include "platform/system/debug.h"
#include "platform/system/text.h"

#include <sys/stat.h>

#include <atomic>
#include <string>

namespace sys {
namespace {

// Null means no provider is installed. Because it is read on every call, a provider set later
// applies from the next call on.
std::atomic<DialogProvider*> g_provider {nullptr};

} // namespace

void DialogProvider::ShowModelessBox(
    HWND, const std::u16string& text, const std::u16string& caption, unsigned, std::function<void()> closed)
{
    DebugOutput("[" + Utf16ToUtf8(caption) + "] " + Utf16ToUtf8(text));
    // Nothing is shown, so closed runs at once. Through the free ShowModelessBox it is never empty
    // here.
    closed();
}

bool DialogProvider::BrowseForFolder(HWND, const std::u16string& title, std::u16string&)
{
    DebugOutput("folder browser unavailable: " + Utf16ToUtf8(title));
    return false;
}

bool DialogProvider::OpenFolder(HWND, const std::u16string& folder, std::function<void()>)
{
    DebugOutput("no desktop to open " + Utf16ToUtf8(folder));
    return false;
}

bool DialogProvider::OpenUrl(HWND, const std::u16string& url, std::function<void()>)
{
    DebugOutput("no desktop to open " + Utf16ToUtf8(url));
    return false;
}

bool DialogProvider::OpenFile(HWND, const std::string& path, std::function<void()>)
{
    DebugOutput("no desktop to open " + path);
    return false;
}

bool DialogProvider::ShowInFolder(HWND, const std::string& path)
{
    DebugOutput("no desktop to show " + path);
    return false;
}

namespace {

// Answers for the calls made while no provider is installed.
DialogProvider& headless()
{
    struct Headless : DialogProvider {
        // Only the pure virtual MessageBox needs an override; the other calls keep the logging
        // defaults. The free MessageBox answers by itself and never reaches this.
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
    // Returns the previous pointer so a test can put it back.
    return g_provider.exchange(provider);
}

int DismissedAnswer(unsigned type)
{
    // Only the low four bits pick the buttons. For example, MB_YESNO | MB_ICONQUESTION is 0x24,
    // and 0x24 & 0xF is 4, which gives IDNO. Any other button value gives IDOK.
    switch (type & MB_BUTTON_MASK) {
    case MB_OKCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

bool SkipBoxOfClosingOwner(
    HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type, int& answer)
{
    // A null owner, or an owner that is still open, lets the box go ahead.
    if (owner == nullptr || !owner->IsClosing()) {
        return false;
    }
    DebugOutput("[" + Utf16ToUtf8(caption) + "] " + Utf16ToUtf8(text) + " (not shown: its window is closing)");
    answer = DismissedAnswer(type);
    return true;
}

int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type)
{
    if (int answer = 0; SkipBoxOfClosingOwner(owner, text, caption, type, answer)) {
        return answer;
    }
    // Loaded once into a local, so a concurrent SetDialogProvider cannot change the provider
    // between the test and the call.
    if (DialogProvider* provider = g_provider.load()) {
        return provider->MessageBox(owner, text, caption, type);
    }
    DebugOutput("[" + Utf16ToUtf8(caption) + "] " + Utf16ToUtf8(text));
    // Without a provider a Yes/No box is answered IDYES, unlike the IDNO that DismissedAnswer
    // gives for a closing owner.
    switch (type & MB_BUTTON_MASK) {
    case MB_YESNO:
        return IDYES;
    default:
        return IDOK;
    }
}

void ShowModelessBox(
    HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type, std::function<void()> closed)
{
    // An empty callback is replaced here, so the skip path and providers can call it without
    // checking.
    if (!closed) {
        closed = [] {};
    }
    if (int answer = 0; SkipBoxOfClosingOwner(owner, text, caption, type, answer)) {
        closed();
        return;
    }
    current().ShowModelessBox(owner, text, caption, type, std::move(closed));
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

bool OpenFolder(HWND owner, const std::u16string& folder, std::function<void()> notOpened)
{
    return !folder.empty() && current().OpenFolder(owner, folder, std::move(notOpened));
}

bool OpenUrl(HWND owner, const std::u16string& url, std::function<void()> notOpened)
{
    if (!IsOpenableUrl(url)) {
        DebugOutput("refused to open " + Utf16ToUtf8(url));
        return false;
    }
    return current().OpenUrl(owner, url, std::move(notOpened));
}

namespace {

bool IsRegularFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file passes. An empty path fails without
    // a system call.
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

bool OpenFile(HWND owner, const std::string& path, std::function<void()> notOpened)
{
    if (!IsRegularFile(path)) {
        DebugOutput("open file: not a file: " + path);
        return false;
    }
    return current().OpenFile(owner, path, std::move(notOpened));
}

bool ShowInFolder(HWND owner, const std::string& path)
{
    if (!IsRegularFile(path)) {
        DebugOutput("open folder: not a file: " + path);
        return false;
    }
    return current().ShowInFolder(owner, path);
}

} // namespace sys
