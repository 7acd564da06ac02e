#include "ui/gallery_thumbnails.h"

#include "inspect/annotations.h"
#include "media/avi_reader.h"
#include "media/media_folder.h"
#include "platform/system/fd_io.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <sys/stat.h>

namespace {

// Larger than any picture a camera of ours takes (an uncompressed 4K BMP is
// 25 MB); a larger file is not read into memory for a thumbnail.
constexpr size_t kMaxPictureBytes = 128u << 20;

// The picture in bytes (of format, or any the reader knows by its content
// with nullptr), no larger than size.
QImage DecodeScaled(const std::string& bytes, const char* format, QSize size)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > size.width() || full.height() > size.height())) {
        // JPEG is scaled while it is decoded (the DCT's 1/2 to 1/8), so a
        // large picture costs little more than a small one.
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > size.width() || image.height() > size.height())) {
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// A picture's annotations and their export go to the trash with it: left
// behind, they would belong to nothing. The capture's own outcome is told.
sys::TrashResult TrashCapture(const std::string& path)
{
    const sys::TrashResult moved = sys::MoveToTrash(path);
    if (moved.error == 0 && MediaKindOf(path) == MediaKind::Picture) {
        for (const std::string& kept : {inspect::SidecarPath(path), inspect::ExportPath(path)}) {
            struct stat info { };
            if (::lstat(kept.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                sys::MoveToTrash(kept);
            }
        }
    }
    return moved;
}

} // namespace

void MarkAnnotated(const MediaFile& file, QSize size, QImage& thumbnail)
{
    if (file.kind != MediaKind::Picture || thumbnail.isNull()) {
        return;
    }
    struct stat info { };
    const std::string sidecar = inspect::SidecarPath(file.path);
    if (::lstat(sidecar.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    // The annotated copy, where one was exported, shows what was marked.
    const sys::OutsideFile exported = sys::ReadOutsideFile(inspect::ExportPath(file.path), kMaxPictureBytes);
    if (exported.kind == sys::OutsideFile::Read) {
        if (QImage annotated = DecodeScaled(exported.bytes, "png", size); !annotated.isNull()) {
            thumbnail = std::move(annotated);
        }
    }
    // A pen over the top right corner: this picture has annotations.
    thumbnail = thumbnail.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(thumbnail.width() - 22, 2, 20, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0x3B, 0x30));
    painter.drawEllipse(badge);
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("\u270E"));
}

QImage MakeThumbnail(const MediaFile& file, QSize size, int64_t* lengthMs)
{
    if (lengthMs != nullptr) {
        *lengthMs = -1;
    }
    if (file.kind == MediaKind::Picture) {
        // Read by ourselves, not by the image reader's own open: a FIFO or a
        // device put in a listed picture's place would block it, and with
        // it the close that joins this worker.
        const sys::OutsideFile read = sys::ReadOutsideFile(file.path, kMaxPictureBytes);
        if (read.kind != sys::OutsideFile::Read) {
            return {};
        }
        return DecodeScaled(read.bytes, nullptr, size);
    }
    AviSummary summary;
    std::string first;
    if (!ReadAviFile(file.path, summary, &first)) {
        return {};
    }
    if (lengthMs != nullptr) {
        *lengthMs = summary.lengthMs;
    }
    if (first.empty()) {
        return {};
    }
    return DecodeScaled(first, "jpeg", size);
}

ThumbnailWorker::ThumbnailWorker(QSize size, std::function<void()> notify)
    : size_(size)
    , notify_(std::move(notify))
    , thread_([this] { Run(); })
{
}

ThumbnailWorker::~ThumbnailWorker()
{
    Stop();
}

void ThumbnailWorker::Stop()
{
    {
        sys::MutexLock guard(lock_);
        stop_ = true;
        queue_.clear();
        listJob_.reset();
    }
    wake_.notifyAll();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ThumbnailWorker::List(uint64_t generation, const std::string& folder, size_t limit)
{
    {
        sys::MutexLock guard(lock_);
        listJob_ = ListJob {generation, folder, limit};
    }
    wake_.notifyOne();
}

void ThumbnailWorker::Request(uint64_t generation, const MediaFile& file)
{
    bool notify = false;
    {
        sys::MutexLock guard(lock_);
        queue_.push_back({generation, file});
        if (queue_.size() > kMaxQueued) {
            Result dropped;
            dropped.generation = queue_.front().generation;
            dropped.path = std::move(queue_.front().file.path);
            dropped.dropped = true;
            queue_.pop_front();
            results_.push_back(std::move(dropped));
            notify = NotifyNeeded();
        }
    }
    wake_.notifyOne();
    if (notify && notify_) {
        notify_();
    }
}

void ThumbnailWorker::ClearRequests()
{
    sys::MutexLock guard(lock_);
    queue_.clear();
}

void ThumbnailWorker::Trash(const std::string& path)
{
    {
        sys::MutexLock guard(lock_);
        toTrash_.push_back(path);
    }
    wake_.notifyOne();
}

std::vector<ThumbnailWorker::Result> ThumbnailWorker::TakeResults(
    std::optional<Listing>& listing, std::vector<Trashed>& trashed)
{
    sys::MutexLock guard(lock_);
    notified_ = false;
    listing = std::move(listing_);
    listing_.reset();
    trashed.clear();
    trashed.swap(trashed_);
    std::vector<Result> results;
    results.swap(results_);
    return results;
}

bool ThumbnailWorker::NotifyNeeded()
{
    if (notified_) {
        return false;
    }
    notified_ = true;
    return true;
}

void ThumbnailWorker::Run()
{
    for (;;) {
        std::optional<ListJob> list;
        std::optional<Job> job;
        std::optional<std::string> trash;
        {
            sys::MutexLock guard(lock_);
            while (!stop_ && !listJob_ && queue_.empty() && toTrash_.empty()) {
                wake_.wait(guard);
            }
            if (!toTrash_.empty()) {
                trash = std::move(toTrash_.front());
                toTrash_.pop_front();
            } else if (stop_) {
                return;
            } else if (listJob_) {
                list = std::move(listJob_);
                listJob_.reset();
            } else {
                job = std::move(queue_.back());
                queue_.pop_back();
            }
        }
        bool notify = false;
        if (trash) {
            Trashed made {*trash, TrashCapture(*trash)};
            sys::MutexLock guard(lock_);
            trashed_.push_back(std::move(made));
            notify = NotifyNeeded();
        } else if (list) {
            Listing made;
            made.generation = list->generation;
            made.folder = list->folder;
            made.files = ListNewestMedia(list->folder, list->limit, &made.total);
            sys::MutexLock guard(lock_);
            listing_ = std::move(made);
            notify = NotifyNeeded();
        } else {
            Result result;
            result.generation = job->generation;
            result.image = MakeThumbnail(job->file, size_, &result.lengthMs);
            MarkAnnotated(job->file, size_, result.image);
            result.path = std::move(job->file.path);
            sys::MutexLock guard(lock_);
            results_.push_back(std::move(result));
            notify = NotifyNeeded();
        }
        if (notify && notify_) {
            notify_();
        }
    }
}
