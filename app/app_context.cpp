#include "app/app_context.h"

#include "app/common.h"
#include "platform/system/paths.h"

namespace {

std::atomic<AppContext*> g_context {nullptr};
std::mutex g_contextLock; // constant-initialised: ready before main runs

} // namespace

AppContext* AppContext::Instance()
{
    AppContext* context = g_context.load(std::memory_order_acquire);
    if (context != nullptr) {
        return context;
    }
    std::lock_guard<std::mutex> guard(g_contextLock);
    context = g_context.load(std::memory_order_relaxed);
    if (context == nullptr) {
        context = new AppContext(); // lives until the process ends
        g_context.store(context, std::memory_order_release);
    }
    return context;
}

std::u16string DefaultPictureFolder()
{
    // The system keeps its pictures in a "picture" folder directly under the
    // local application data folder; the root stands in when there is none.
    return AnsiToWide(sys::LocalAppDataFolder()) + u"/picture/";
}

AppContext::AppContext()
{
    // The windows join when the process entry makes them.
    runningEvent = std::make_unique<sys::NamedEvent>("Global\\ZUEndoscope");
    language = 1; // English, whatever the locale
    SetSaveFolder(DefaultPictureFolder());
    wifiName.clear();
    wifiPassword.clear();
    recording = false;
}

std::u16string AppContext::PictureFolder() const
{
    sys::MutexLock guard(folderLock);
    return pictureFolder;
}

std::u16string AppContext::VideoFolder() const
{
    sys::MutexLock guard(folderLock);
    return videoFolder;
}

void AppContext::SetSaveFolder(const std::u16string& folder)
{
    sys::MutexLock guard(folderLock);
    pictureFolder = folder;
    videoFolder = folder;
}
