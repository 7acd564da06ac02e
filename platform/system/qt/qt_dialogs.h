// The Qt provider of platform/system's dialogs: boxes are shown modally on
// the thread of the QApplication; a worker that asks waits until the box is
// closed.
#pragma once

#include "platform/system/dialogs.h"

namespace sys {

class QtDialogProvider : public DialogProvider {
public:
    int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type) override;
};

// Installs one QtDialogProvider for the life of the process. Call once the
// QApplication exists.
void InstallQtDialogs();

} // namespace sys
