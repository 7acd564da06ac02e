// Modal dialogs and shell services the system asks for: message boxes (also
// from worker threads), the folder browser and the desktop's handler for
// folders, files and URLs.
//
// The core libraries do not link a widget toolkit, so the dialogs are served
// by a provider: the user interface installs the Qt one at start
// (platform/system/qt); tests install a recording one; without a provider a
// box is written to standard error and answered with its default button.
#pragma once

#include "platform/system/message_target.h"

#include <functional>
#include <string>

namespace sys {

// Button and icon flags, and results, with the numbers the system uses.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_BUTTON_MASK = 0xF;
constexpr unsigned MB_ICON_MASK = 0xF0;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    // Shows a modal box and returns the button chosen. Called from any
    // thread; a worker waits until the box is closed.
    virtual int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type) = 0;
    // Shows a box that nobody waits for and returns at once, from any
    // thread; closed runs once the box has gone (on the thread that shows
    // boxes, or at once when no box is shown). Headless: the box is written
    // to standard error and gone at once.
    virtual void ShowModelessBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type,
        std::function<void()> closed);
    // Lets the user choose a folder, starting in folder (or the nearest
    // folder above it that exists; empty: the browser's own choice); true
    // with the chosen path in folder (no trailing "/"), false when cancelled
    // or no browser exists, folder unchanged. Headless: false.
    virtual bool BrowseForFolder(HWND owner, const std::u16string& title, std::u16string& folder);
    // Opens a local folder in the desktop's file manager. Headless: false.
    // The desktop's opener may start and only then find no program: true
    // was returned, and notOpened (when given) runs later on the interface
    // thread.
    virtual bool OpenFolder(HWND owner, const std::u16string& folder, std::function<void()> notOpened);
    // Opens a web or mail address with the desktop's handler. Headless:
    // false. notOpened as above.
    virtual bool OpenUrl(HWND owner, const std::u16string& url, std::function<void()> notOpened);
    // Opens a local file with the desktop's default program for its kind;
    // path: the file system's bytes, not text (a name need not be UTF-8).
    // Headless: false. notOpened as above.
    virtual bool OpenFile(HWND owner, const std::string& path, std::function<void()> notOpened);
    // Shows a local file in the desktop's file manager, chosen in its
    // folder where the file manager can, else the folder alone; path as
    // above. Headless: false.
    virtual bool ShowInFolder(HWND owner, const std::string& path);
};

// Installs provider (not owned; it must outlive its use), or the default
// with nullptr. Returns the one installed before.
DialogProvider* SetDialogProvider(DialogProvider* provider);

// A box whose owner is closing is not shown (a worker that asks for one
// must not hold up the window that is joining it): it is written to
// standard error and answered with DismissedAnswer.
int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type);
// A box shown without waiting for its answer: the caller goes on while it
// is open (see DialogProvider). A box whose owner is closing is not shown,
// as above; closed then runs at once. closed may be empty.
void ShowModelessBox(
    HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type, std::function<void()> closed);
// The answer of a box closed without a choice: IDOK for OK alone, IDCANCEL
// for OK and Cancel, IDNO for Yes and No.
int DismissedAnswer(unsigned type);
// For providers, where the box would be shown: true when owner is closing,
// with the box written to standard error and answer set.
bool SkipBoxOfClosingOwner(
    HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type, int& answer);

// folder: where the browser starts; the chosen folder when true.
bool BrowseForFolder(HWND owner, const std::u16string& title, std::u16string& folder);
// Only an existing folder is opened; it is handed over as a path, never
// through a command line. False: not opened, told now; true: handed over,
// and notOpened runs later where the desktop's opener then fails.
bool OpenFolder(HWND owner, const std::u16string& folder, std::function<void()> notOpened = {});
// Only http, https and mailto addresses are opened, so that text from a
// layout or a user cannot make the desktop run a program or open a file.
// notOpened as for OpenFolder.
bool OpenUrl(HWND owner, const std::u16string& url, std::function<void()> notOpened = {});
// The scheme test OpenUrl applies (lower-case scheme, then ':').
bool IsOpenableUrl(const std::u16string& url);
// Only an existing regular file is opened or shown; like a folder, it is
// handed over as a path, never through a command line. path: the file
// system's bytes, handed on as they are, so that of two names that differ
// only in bytes that are not UTF-8 the one meant is acted on.
bool OpenFile(HWND owner, const std::string& path, std::function<void()> notOpened = {});
bool ShowInFolder(HWND owner, const std::string& path);

} // namespace sys
