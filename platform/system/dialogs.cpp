#include "platform/system/dialogs.h"

#include "platform/system/debug.h"
#include "platform/system/text.h"

#include <atomic>
#include <string>

namespace sys {
namespace {

std::atomic<DialogProvider*> g_provider {nullptr};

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
    DebugOutput("[" + Utf16ToUtf8(caption) + "] " + Utf16ToUtf8(text));
    switch (type & MB_BUTTON_MASK) {
    case MB_YESNO:
        return IDYES;
    default:
        return IDOK;
    }
}

} // namespace sys
