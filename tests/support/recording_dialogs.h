// A dialog provider for tests: records every message box and answers it at
// once with a chosen button (a box nobody waits for stays open until the
// test closes it); records the folders, files and addresses it is asked to
// open or show (and answers as a desktop with or without a program for
// them), and answers the folder browser with a chosen folder (or a cancel),
// recording where it was asked to start.
#pragma once

#include "platform/system/dialogs.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

struct RecordedBox {
    HWND owner;
    std::u16string text;
    std::u16string caption;
    unsigned type;
    bool modeless = false; // shown without waiting for it
};

class RecordingDialogs : public sys::DialogProvider {
public:
    // Installs itself for its lifetime.
    RecordingDialogs();
    ~RecordingDialogs() override;

    int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type) override;
    void ShowModelessBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type,
        std::function<void()> closed) override;
    // Closes the modeless boxes still open, as their OK button would.
    void closeModelessBoxes();

    bool BrowseForFolder(HWND owner, const std::u16string& title, std::u16string& folder) override;
    bool OpenFolder(HWND owner, const std::u16string& folder, std::function<void()> notOpened) override;
    bool OpenUrl(HWND owner, const std::u16string& url, std::function<void()> notOpened) override;
    bool OpenFile(HWND owner, const std::string& path, std::function<void()> notOpened) override;
    bool ShowInFolder(HWND owner, const std::string& path) override;

    std::vector<RecordedBox> boxes() const;
    void setAnswer(int answer);
    // The browser's answer; empty: cancelled (the default).
    void setChosenFolder(const std::u16string& folder);
    std::vector<std::u16string> browseTitles() const;
    std::vector<std::u16string> browseStarts() const;
    // false: no program opens folders or addresses (they are still recorded).
    void setOpenAnswer(bool opened);
    // Runs what each folder or address opened since asked for should its
    // opener fail later, as a desktop's opener that found no program; those
    // given none are passed over.
    void failOpenersLater();
    std::vector<std::u16string> openedFolders() const;
    std::vector<std::u16string> openedUrls() const;
    std::vector<std::string> openedFiles() const; // the bytes of the paths
    std::vector<std::string> shownFiles() const;

private:
    mutable std::mutex lock_;
    std::vector<RecordedBox> boxes_;
    std::vector<std::function<void()>> openBoxes_; // their closed callbacks
    int answer_ = sys::IDOK;
    std::u16string chosenFolder_;
    std::vector<std::u16string> browseTitles_;
    std::vector<std::u16string> browseStarts_;
    bool openAnswer_ = true;
    std::vector<std::function<void()>> notOpened_;
    std::vector<std::u16string> openedFolders_;
    std::vector<std::u16string> openedUrls_;
    std::vector<std::string> openedFiles_;
    std::vector<std::string> shownFiles_;
    sys::DialogProvider* previous_ = nullptr;
};

} // namespace testing_support
