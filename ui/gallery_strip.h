// The gallery: a strip of thumbnails of the newest pictures and videos in
// the save folder, newest first, over the bottom of the picture, shown on
// demand (the picture's menu, Ctrl+G). A video shows its first frame and
// its length. Each item opens with the desktop's default program, shows in
// its folder, copies its path, or moves to the trash (never deleted
// outright: where no trash can be had, nothing is deleted and the user is
// told).
//
// Only the newest few hundred files are listed, and a thumbnail is made
// only when its item comes into view, by a worker of the strip's own
// (ui/gallery_thumbnails.h), so that a folder of thousands of files opens
// at once. The worker runs only while the strip is open: closed, the
// gallery takes no time and keeps no thumbnails.
//
// User-interface thread only.
#pragma once

#include "platform/system/message_target.h"
#include "ui/gallery_thumbnails.h"
#include "ui/lifetime.h"

#include <QKeyCombination>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GalleryModel;
class QLabel;
class QMenu;
class QToolButton;

// The keys of the strip itself, for the shortcuts sheet.
struct GalleryKey {
    QKeyCombination key;
    const char16_t* chinese;
    const char16_t* english;
};
const std::vector<GalleryKey>& GalleryKeys();

class GalleryStrip : public QWidget {
public:
    static constexpr int kHeight = 150;
    static constexpr size_t kListed = 300;
    static constexpr QSize kThumbnail {128, 72};

    struct Hooks {
        HWND owner = nullptr; // the window the desktop's programs belong to
        // Tells the user what became of an action (failure: in red).
        std::function<void(const std::u16string& text, const std::u16string& path, bool failure)> notice;
        // The file being recorded now, empty when none: it is not moved to
        // the trash under the recording.
        std::function<std::u16string()> recordingPath;
        // Opens a picture in the annotation editor; none: not offered.
        std::function<void(const std::u16string& path)> annotate;
    };

    GalleryStrip(QWidget* parent, Hooks hooks);
    ~GalleryStrip() override;

    // Lists folder anew and shows the strip, the keyboard in it.
    void Open(const std::u16string& folder, bool english);
    // Hides the strip, its worker stopped and its thumbnails let go.
    void Close();
    bool IsOpen() const { return isVisible(); }
    // Over the bottom of area (the parent's coordinates).
    void Place(QRect area);
    // A capture was just saved at path: first in the strip, when it is open
    // on that file's folder.
    void Add(const std::u16string& path);
    void ApplyLanguage(bool english);

    // The items, newest first.
    int Count() const;
    std::u16string PathAt(int row) const; // as text, for showing
    std::string FilePathAt(int row) const; // the bytes the file system gave, which every action uses
    bool HasThumbnail(int row) const;
    QImage ThumbnailAt(int row) const;
    int64_t LengthAt(int row) const; // a video's, once its thumbnail is made; -1 unknown
    // The listing has come (an empty folder too).
    bool Listed() const { return listed_; }
    // Files of both kinds in the folder, listed or not.
    size_t Total() const { return total_; }
    QListView* View() const { return view_; }
    const QLabel* Title() const { return title_; }

    // The actions of one item (also the item's menu, and its keys). The
    // move to the trash is made by the strip's worker; its outcome is told
    // when it is done, and a moved item leaves the strip then.
    void OpenItem(int row);
    void ShowItem(int row);
    void CopyItem(int row);
    void TrashItem(int row);
    // A move to the trash asked for and not yet told.
    bool Trashing() const { return !trashing_.empty(); }
    // Opens the picture at row in the annotation editor (a video: a frame
    // of it, at a time the user chooses).
    void AnnotateItem(int row);
    // The menu of the item at row; the caller owns it.
    QMenu* ItemMenu(int row, QWidget* parent);

protected:
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void TakeResults();
    void Trashed(const ThumbnailWorker::Trashed& trashed);
    bool BeingRecorded(const std::string& path) const;
    void UpdateTitle();
    void Notice(const std::u16string& text, const std::u16string& path, bool failure);
    int CurrentRow() const;

    Hooks hooks_;
    bool english_ = false;
    std::string folder_; // UTF-8, with its trailing "/"
    uint64_t generation_ = 0; // of the listing shown; results of others are old
    bool listed_ = false;
    size_t total_ = 0;
    std::vector<std::string> trashing_; // paths asked to go to the trash, not yet told
    std::unique_ptr<ThumbnailWorker> worker_;
    GalleryModel* model_ = nullptr;
    QListView* view_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* close_ = nullptr;
    // Last, so that an opener's late failure is dropped before anything it
    // would read is gone.
    Lifetime lifetime_;
};
