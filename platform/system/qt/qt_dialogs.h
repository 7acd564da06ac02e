// The Qt provider of platform/system's dialogs: boxes and the folder browser
// are shown modally on the thread of the QApplication (a worker that asks
// waits until they are closed); folders, files and URLs go to the desktop's
// handler.
#pragma once

#include "platform/system/dialogs.h"

namespace sys {

class QtDialogProvider : public DialogProvider {
public:
    int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type) override;
    bool BrowseForFolder(HWND owner, const std::u16string& title, std::u16string& folder) override;
    bool OpenFolder(HWND owner, const std::u16string& folder) override;
    bool OpenUrl(HWND owner, const std::u16string& url) override;
    bool OpenFile(HWND owner, const std::u16string& path) override;
    bool ShowInFolder(HWND owner, const std::u16string& path) override;
};

// Installs one QtDialogProvider for the life of the process. Call once the
// QApplication exists.
void InstallQtDialogs();

} // namespace sys
