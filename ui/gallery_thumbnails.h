// The gallery's worker: it lists the save folder, makes thumbnails and
// moves files to the trash, off the user-interface thread, one job at a
// time, a move to the trash first.
//
// Requests wait in a bounded queue, newest first (the items the user is
// looking at now); past its bound the oldest request is given up, and
// reported as such so that it can be asked again when it comes into view.
// Results wait under the lock until the window takes them: one light call
// of notify (on the worker thread) tells that there are some, until they
// are taken. Stop (or the destructor) ends the thread promptly and joins
// it; what was still queued is dropped, but for moves to the trash: a move
// the user asked for is made (each ends in bounded time).
#pragma once

#include "media/media_folder.h"
#include "platform/system/thread_annotations.h"
#include "platform/system/trash.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A thumbnail of file no larger than size: a picture scaled down as it is
// decoded, a video by its first frame (read from the file itself, JPEG of
// an MJPG AVI). lengthMs receives a video's length (-1 unknown). Null when
// the file cannot be read as either.
QImage MakeThumbnail(const MediaFile& file, QSize size, int64_t* lengthMs);
// A picture with annotations beside it: its thumbnail becomes the annotated
// copy's, where one was exported, and carries a mark.
void MarkAnnotated(const MediaFile& file, QSize size, QImage& thumbnail);

class ThumbnailWorker {
public:
    static constexpr size_t kMaxQueued = 48;

    struct Result {
        uint64_t generation = 0;
        std::string path;
        QImage image; // null: none could be made
        int64_t lengthMs = -1;
        bool dropped = false; // given up unmade: ask again when needed
    };
    struct Listing {
        uint64_t generation = 0;
        std::string folder;
        std::vector<MediaFile> files;
        size_t total = 0;
    };
    struct Trashed {
        std::string path;
        sys::TrashResult outcome;
    };

    // notify: called on the worker thread when results wait and none did
    // before; it must only post.
    ThumbnailWorker(QSize size, std::function<void()> notify);
    ~ThumbnailWorker();
    ThumbnailWorker(const ThumbnailWorker&) = delete;
    ThumbnailWorker& operator=(const ThumbnailWorker&) = delete;

    // Lists the newest limit media files of folder; a listing not yet made
    // is replaced.
    void List(uint64_t generation, const std::string& folder, size_t limit) EXCLUDES(lock_);
    void Request(uint64_t generation, const MediaFile& file) EXCLUDES(lock_);
    // Drops every request not yet started.
    void ClearRequests() EXCLUDES(lock_);
    // Moves the file at path to the trash, ahead of every other job.
    void Trash(const std::string& path) EXCLUDES(lock_);
    // What is done since the last call; the listing, when one is, and the
    // moves to the trash made.
    std::vector<Result> TakeResults(std::optional<Listing>& listing, std::vector<Trashed>& trashed) EXCLUDES(lock_);
    void Stop() EXCLUDES(lock_);

private:
    struct Job {
        uint64_t generation;
        MediaFile file;
    };
    struct ListJob {
        uint64_t generation;
        std::string folder;
        size_t limit;
    };
    void Run() EXCLUDES(lock_);
    // Whether notify must be called for a new result.
    bool NotifyNeeded() REQUIRES(lock_);

    const QSize size_;
    std::function<void()> notify_;
    sys::Mutex lock_;
    sys::CondVar wake_;
    bool stop_ GUARDED_BY(lock_) = false;
    bool notified_ GUARDED_BY(lock_) = false;
    std::optional<ListJob> listJob_ GUARDED_BY(lock_);
    std::deque<Job> queue_ GUARDED_BY(lock_); // newest at the back
    std::deque<std::string> toTrash_ GUARDED_BY(lock_); // in the order asked
    std::vector<Result> results_ GUARDED_BY(lock_);
    std::vector<Trashed> trashed_ GUARDED_BY(lock_);
    std::optional<Listing> listing_ GUARDED_BY(lock_);
    std::thread thread_;
};
