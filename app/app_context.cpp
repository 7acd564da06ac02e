#include "app/app_context.h"

#include "app/common.h"
#include "platform/system/paths.h"

AppContext* AppContext::Instance()
{
    // Made once, by the first caller, whichever thread it is on; the others
    // wait for it. It lives until the process ends.
    static AppContext* const context = new AppContext();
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
