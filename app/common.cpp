/*
 * Finds the executable's folder and the settings file path, converts text between UTF-8 and UTF-16
 * through the platform, and formats printf-style error text that ShowErrorBox then shows in a
 * modal box.
 */
#include "app/common.h"

#include "platform/system/debug.h"
#include "platform/system/dialogs.h"
#include "platform/system/paths.h"
#include "platform/system/text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::u16string GetModuleDirectory()
{
    std::string path = sys::ModuleFileName();
    size_t slash = path.rfind('/');
    // Keeps everything before the last slash, so "/opt/zuva/zuva" gives "/opt/zuva/"; a path with
    // no slash ends up as "/".
    path = (slash == std::string::npos) ? std::string() : path.substr(0, slash);
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    return AnsiToWide(path);
}

std::u16string ConfigFilePath()
{
    const std::u16string beside = GetModuleDirectory() + u"config.cfg";
    // An installed copy never writes beside itself, even where that folder is writable.
    if (!sys::IsInstalledProgram(kDesktopId) && sys::FolderWritable(WideToAnsi(GetModuleDirectory()))) {
        return beside;
    }
    const std::string folder = sys::UserConfigFolder();
    if (folder.empty() || !sys::CreateFolders(folder, 0700)) {
        sys::DebugPrintf("config: no configuration folder (%s); using %s", folder.c_str(), WideToAnsi(beside).c_str());
        return beside;
    }
    return AnsiToWide(folder + "/config.cfg");
}

std::u16string AnsiToWide(const std::string& text)
{
    return sys::Utf8ToUtf16(text);
}

std::string WideToAnsi(const std::u16string& text)
{
    return sys::Utf16ToUtf8(text);
}

std::u16string FormatErrorText(const std::u16string& format, va_list args)
{
    constexpr size_t kLimit = 1022; // characters, of a buffer of 1024
    std::string utf8Format = WideToAnsi(format);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures, on a copy, because a va_list read once cannot be read again for the
    // real write.
    int length = std::vsnprintf(nullptr, 0, utf8Format.c_str(), copy);
    va_end(copy);
    if (length < 0) {
        return format.substr(0, kLimit);
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), utf8Format.c_str(), args);
    std::u16string text = AnsiToWide(std::string(buffer.data(), static_cast<size_t>(length)));
    // The limit counts UTF-16 code units of the converted text, not bytes of the formatted UTF-8.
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
