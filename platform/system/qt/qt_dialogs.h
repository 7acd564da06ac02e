// The Qt provider of platform/system's dialogs: boxes and the folder browser
// are shown modally on the thread of the QApplication (a worker that asks
// waits until they are closed); folders, files and URLs go to the desktop's
// handler.
#pragma once

#include "platform/system/dialogs.h"

#include <QUrl>

#include <string>

namespace sys {

class QtDialogProvider : public DialogProvider {
public:
    int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type) override;
    // Shown on the application's thread once it gets there; owner is not
    // touched there (the caller has checked that it is not closing).
    void ShowModelessBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type,
        std::function<void()> closed) override;
    bool BrowseForFolder(HWND owner, const std::u16string& title, std::u16string& folder) override;
    // xdg-open where it is installed, its end watched (notOpened on a
    // failure); else Qt's own opener, which tells nothing later.
    bool OpenFolder(HWND owner, const std::u16string& folder, std::function<void()> notOpened) override;
    bool OpenUrl(HWND owner, const std::u16string& url, std::function<void()> notOpened) override;
    bool OpenFile(HWND owner, const std::string& path, std::function<void()> notOpened) override;
    bool ShowInFolder(HWND owner, const std::string& path) override;
};

// The file:// address of a local file made from its bytes, each byte not
// allowed in an address as %XX: a name that is not UTF-8 keeps its bytes,
// where a QString would turn them into U+FFFD and name another file.
QUrl LocalFileUrl(const std::string& path);

// Installs one QtDialogProvider for the life of the process. Call once the
// QApplication exists.
void InstallQtDialogs();

} // namespace sys
