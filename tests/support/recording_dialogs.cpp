/*
 * Implements the dialog provider for tests. It installs itself for its lifetime, records every
 * request under one mutex and answers at once from settings a test chose. Boxes and opens that
 * report an outcome later keep their callbacks, and closeModelessBoxes and failOpenersLater run
 * those callbacks on the test's thread when it chooses. Getters return copies, so a test can
 * inspect them while other threads keep calling.
 */
#include "tests/support/recording_dialogs.h"

namespace testing_support {

// The provider that was installed before is kept so that the destructor can put it back. Instances
// must therefore end in the reverse order of their creation.
RecordingDialogs::RecordingDialogs()
    : previous_(sys::SetDialogProvider(this))
{
}

RecordingDialogs::~RecordingDialogs()
{
    sys::SetDialogProvider(previous_);
}

int RecordingDialogs::MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type)
{
    std::lock_guard<std::mutex> guard(lock_);
    boxes_.push_back({owner, text, caption, type});
    // A modal box gets answer_ at once (IDOK unless setAnswer changed it), so code waiting on the
    // box never blocks.
    return answer_;
}

void RecordingDialogs::ShowModelessBox(
    HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type, std::function<void()> closed)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The box is recorded as modeless, and its closed callback waits in openBoxes_ until
    // closeModelessBoxes runs it.
    boxes_.push_back({owner, text, caption, type, true});
    openBoxes_.push_back(std::move(closed));
}

void RecordingDialogs::closeModelessBoxes()
{
    std::vector<std::function<void()>> open;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The callbacks are taken out under the lock and run after it is released. A callback that
        // shows another box would otherwise deadlock on lock_, and a box shown that way stays open
        // for the next call.
        open.swap(openBoxes_);
    }
    for (const auto& closed : open) {
        closed();
    }
}

std::vector<RecordedBox> RecordingDialogs::boxes() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return boxes_;
}

void RecordingDialogs::setAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(lock_);
    answer_ = answer;
}

bool RecordingDialogs::BrowseForFolder(HWND, const std::u16string& title, std::u16string& folder)
{
    std::lock_guard<std::mutex> guard(lock_);
    browseTitles_.push_back(title);
    // The starting folder is recorded before folder can be overwritten with the chosen answer.
    browseStarts_.push_back(folder);
    // With no folder chosen the browser answers as a cancel and leaves folder as the caller gave
    // it.
    if (chosenFolder_.empty()) {
        return false;
    }
    folder = chosenFolder_;
    return true;
}

bool RecordingDialogs::OpenFolder(HWND, const std::u16string& folder, std::function<void()> notOpened)
{
    std::lock_guard<std::mutex> guard(lock_);
    openedFolders_.push_back(folder);
    // The callback is kept only when the open is reported as done. A refusal is already reported
    // by the false result, so its callback is never stored.
    if (openAnswer_ && notOpened) {
        notOpened_.push_back(std::move(notOpened));
    }
    return openAnswer_;
}

bool RecordingDialogs::OpenUrl(HWND, const std::u16string& url, std::function<void()> notOpened)
{
    std::lock_guard<std::mutex> guard(lock_);
    openedUrls_.push_back(url);
    if (openAnswer_ && notOpened) {
        notOpened_.push_back(std::move(notOpened));
    }
    return openAnswer_;
}

void RecordingDialogs::failOpenersLater()
{
    std::vector<std::function<void()>> failed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Taken out under the lock and run outside it, as in closeModelessBoxes. Callbacks stored
        // from now on wait for the next call.
        failed.swap(notOpened_);
    }
    for (const std::function<void()>& notOpened : failed) {
        notOpened();
    }
}

// Unlike OpenFolder and OpenUrl, setOpenAnswer has no effect here: the path is recorded, the
// notOpened callback is dropped and the result is always true.
bool RecordingDialogs::OpenFile(HWND, const std::string& path, std::function<void()>)
{
    std::lock_guard<std::mutex> guard(lock_);
    openedFiles_.push_back(path);
    return true;
}

bool RecordingDialogs::ShowInFolder(HWND, const std::string& path)
{
    std::lock_guard<std::mutex> guard(lock_);
    shownFiles_.push_back(path);
    return true;
}

void RecordingDialogs::setChosenFolder(const std::u16string& folder)
{
    std::lock_guard<std::mutex> guard(lock_);
    chosenFolder_ = folder;
}

std::vector<std::u16string> RecordingDialogs::browseTitles() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return browseTitles_;
}

std::vector<std::u16string> RecordingDialogs::browseStarts() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return browseStarts_;
}

void RecordingDialogs::setOpenAnswer(bool opened)
{
    std::lock_guard<std::mutex> guard(lock_);
    openAnswer_ = opened;
}

std::vector<std::u16string> RecordingDialogs::openedFolders() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return openedFolders_;
}

std::vector<std::u16string> RecordingDialogs::openedUrls() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return openedUrls_;
}

std::vector<std::string> RecordingDialogs::openedFiles() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return openedFiles_;
}

std::vector<std::string> RecordingDialogs::shownFiles() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return shownFiles_;
}

} // namespace testing_support
