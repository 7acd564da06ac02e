/*
 * Shows the save folder's files as a strip of thumbnails over the bottom of the window, with keys
 * and a menu to open, show in the folder, copy the path, annotate or trash an item. GalleryModel
 * holds the listed files with their labels and thumbnail state; the view asking for an item's
 * picture is what requests its thumbnail from the ThumbnailWorker. The worker lists the folder,
 * makes thumbnails and moves files to the trash off the user-interface thread, and its callback
 * posts kResultsEvent, on which TakeResults drains it. Each Open and Close bumps generation_, so a
 * listing or thumbnail meant for an earlier opening is dropped when it arrives.
 */
#include "ui/gallery_strip.h"

#include "app/common.h"
#include "inspect/annotations.h"
#include "media/recording.h"
#include "platform/system/dialogs.h"
#include "platform/system/paths.h"
#include "ui/gallery_labels.h"
#include "ui/lifetime.h"
#include "platform/system/qt/qt_dialogs.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Registered once for the process; the worker's callback posts an event of this type, so the
// results are taken in customEvent on the strip's own thread.
const QEvent::Type kResultsEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Opaque, so that the thumbnails and their names stand apart from the live
// picture around them.
constexpr QRgb kPanelColour = 0xFF181818u;
// Each item's cell in the strip's grid, the thumbnail with its label under it.
constexpr int kCellWidth = 144;
constexpr int kCellHeight = 100;

QString Text(bool english, const char16_t* chinese, const char16_t* inEnglish)
{
    return QString::fromUtf16(english ? inEnglish : chinese);
}

// The part after the last '/', or the whole path when it has none.
QString FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The video's length over the bottom right of its first frame.
QImage WithLength(QImage image, int64_t lengthMs)
{
    // Pictures without a known length, and failed thumbnails, come back unchanged.
    if (image.isNull() || lengthMs < 0) {
        return image;
    }
    // Converted first so the painter can draw on whatever format the worker made.
    image = image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    const QString text = QStringLiteral("\u25B6 ") + FormatVideoLength(lengthMs);
    const QRect box = painter.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
    // The box sits 2 pixels in from the right and bottom edges.
    const QRect placed(image.width() - box.width() - 2, image.height() - box.height() - 2, box.width(), box.height());
    painter.fillRect(placed, QColor(0, 0, 0, 180));
    painter.setPen(Qt::white);
    painter.drawText(placed, Qt::AlignCenter, text);
    return image;
}

// What an item shows before its thumbnail is made, or when none can be.
QPixmap Placeholder(MediaKind kind, bool failed)
{
    QPixmap pixmap(GalleryStrip::kThumbnail);
    pixmap.fill(QColor(0x40, 0x40, 0x40));
    QPainter painter(&pixmap);
    painter.setPen(QColor(0xB0, 0xB0, 0xB0));
    QFont font = painter.font();
    // A failed item shows a small "?"; the others a larger mark of their kind.
    font.setPixelSize(failed ? 14 : 22);
    painter.setFont(font);
    const QString mark = failed ? QStringLiteral("?") : kind == MediaKind::Video ? QStringLiteral("\u25B6")
                                                                                 : QStringLiteral("\u2026");
    painter.drawText(pixmap.rect(), Qt::AlignCenter, mark);
    return pixmap;
}

} // namespace

// The keys eventFilter acts on, with what each does in both languages; built once on first use.
const std::vector<GalleryKey>& GalleryKeys()
{
    static const std::vector<GalleryKey> keys = {
        {QKeyCombination(Qt::Key_Return), u"用默认程序打开", u"open with the desktop's program"},
        {QKeyCombination(Qt::Key_Delete), u"移到回收站", u"move to the trash"},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_C), u"复制路径", u"copy the path"},
        {QKeyCombination(Qt::Key_E), u"标注图片（录像：标注其中一帧）", u"annotate the picture (a video: one of its frames)"},
        {QKeyCombination(Qt::Key_Escape), u"关闭图库", u"close the gallery"},
    };
    return keys;
}

// ------------------------------------------------------------- GalleryModel

// The listed files and what is known of them. A thumbnail is asked for the
// first time the view asks for an item's picture: only items in view.
class GalleryModel : public QAbstractListModel {
public:
    // None: not asked for yet; Asked: requested from the worker; Made: thumbnail ready; Failed:
    // the worker gave an empty image.
    enum class Thumb { None, Asked, Made, Failed };
    struct Item {
        explicit Item(MediaFile media)
            : file(std::move(media))
        {
        }
        MediaFile file;
        QPixmap thumbnail;
        QImage image;
        // -1 while the length is not known.
        int64_t lengthMs = -1;
        Thumb state = Thumb::None;
    };

    // Set by the strip to request a thumbnail from its worker.
    std::function<void(const MediaFile&)> ask;

    GalleryModel()
    {
        // A file come or gone may change what the others' labels show (the
        // date, the milliseconds): all are made anew, and shown again.
        const auto relabel = [this] {
            // Marked at once, so the next Label call builds all labels again.
            labelsStale_ = true;
            // Queued, so the whole-model dataChanged is emitted after the insert, removal or reset
            // has finished and the views redraw every label.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // An empty model has no index(0) to report.
                    if (rowCount() > 0) {
                        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
                    }
                },
                Qt::QueuedConnection);
        };
        QObject::connect(this, &QAbstractItemModel::rowsInserted, this, relabel);
        QObject::connect(this, &QAbstractItemModel::rowsRemoved, this, relabel);
        QObject::connect(this, &QAbstractItemModel::modelReset, this, relabel);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat list: no item has children.
        return parent.isValid() ? 0 : static_cast<int>(items_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const Item& item = items_[static_cast<size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            // A name the program did not make has an empty label and shows its file name.
            if (const QString& label = Label(index.row()); !label.isEmpty()) {
                return label;
            }
            return FileNameOf(item.file.path);
        case Qt::ToolTipRole:
            return QString::fromStdString(item.file.path);
        case Qt::DecorationRole:
            if (item.state == Thumb::Made) {
                return item.thumbnail;
            }
            if (item.state == Thumb::None && ask) {
                // The view asks only for what it shows.
                const_cast<Item&>(item).state = Thumb::Asked;
                ask(item.file);
            }
            // Until Made, the placeholder of the item's kind, or the failed one.
            return item.state == Thumb::Failed ? failed_ : item.file.kind == MediaKind::Video ? video_ : picture_;
        default:
            return {};
        }
    }

    void Reset(std::vector<MediaFile> files)
    {
        beginResetModel();
        // Every item starts at Thumb::None, so thumbnails are asked for again as the view shows
        // them.
        items_.clear();
        for (MediaFile& file : files) {
            items_.emplace_back(std::move(file));
        }
        endResetModel();
    }

    void Clear() { Reset({}); }

    // Linear search by exact path; -1 when absent.
    int Find(const std::string& path) const
    {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].file.path == path) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // A new file first; the oldest listed goes past limit.
    void Prepend(MediaFile file, size_t limit)
    {
        // With limit items listed, the new one makes limit + 1 and the last row is then removed,
        // so the count never passes limit.
        beginInsertRows(QModelIndex(), 0, 0);
        items_.insert(items_.begin(), Item(std::move(file)));
        endInsertRows();
        if (items_.size() > limit) {
            const int last = static_cast<int>(items_.size()) - 1;
            beginRemoveRows(QModelIndex(), last, last);
            items_.pop_back();
            endRemoveRows();
        }
    }

    // The file at row changed (a recording that grew): made anew when seen.
    void Refresh(int row, MediaFile file)
    {
        Item& item = items_[static_cast<size_t>(row)];
        // The item is replaced whole, dropping its thumbnail and length; its state None makes the
        // view ask again.
        item = Item(std::move(file));
        emit dataChanged(index(row), index(row));
    }

    void Remove(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        items_.erase(items_.begin() + row);
        endRemoveRows();
    }

    void Take(const ThumbnailWorker::Result& result)
    {
        const int row = Find(result.path);
        // The file may have left the list since it was asked for.
        if (row < 0) {
            return;
        }
        Item& item = items_[static_cast<size_t>(row)];
        // The worker gave up on it; None lets the next data call ask again.
        if (result.dropped) {
            item.state = Thumb::None; // asked again when it is seen again
            return;
        }
        item.lengthMs = result.lengthMs;
        // Videos carry their length stamped over the first frame.
        item.image = item.file.kind == MediaKind::Video ? WithLength(result.image, result.lengthMs) : result.image;
        item.state = item.image.isNull() ? Thumb::Failed : Thumb::Made;
        // The pixmap is kept for the view, the image for ThumbnailAt.
        item.thumbnail = item.state == Thumb::Made ? QPixmap::fromImage(item.image) : QPixmap();
        emit dataChanged(index(row), index(row), {Qt::DecorationRole});
    }

    const Item* At(int row) const
    {
        return row >= 0 && row < rowCount() ? &items_[static_cast<size_t>(row)] : nullptr;
    }

    // The label under row's thumbnail; empty: the file's name.
    const QString& Label(int row) const
    {
        // Built lazily; a size mismatch also forces a rebuild, so labels_ always has one entry per
        // item before indexing.
        if (labelsStale_ || labels_.size() != items_.size()) {
            std::vector<std::string> names;
            names.reserve(items_.size());
            for (const Item& item : items_) {
                const size_t slash = item.file.path.rfind('/');
                names.push_back(slash == std::string::npos ? item.file.path : item.file.path.substr(slash + 1));
            }
            labels_ = TileLabels(names);
            labelsStale_ = false;
        }
        // row must be valid; data checks it first.
        return labels_[static_cast<size_t>(row)];
    }

    size_t CountOf(MediaKind kind) const
    {
        return static_cast<size_t>(
            std::count_if(items_.begin(), items_.end(), [kind](const Item& item) { return item.file.kind == kind; }));
    }

private:
    std::vector<Item> items_;
    mutable std::vector<QString> labels_;
    mutable bool labelsStale_ = true;
    QPixmap picture_ = Placeholder(MediaKind::Picture, false);
    QPixmap video_ = Placeholder(MediaKind::Video, false);
    QPixmap failed_ = Placeholder(MediaKind::Picture, true);
};

// ------------------------------------------------------------- GalleryStrip

GalleryStrip::GalleryStrip(QWidget* parent, Hooks hooks)
    : QWidget(parent)
    , hooks_(std::move(hooks))
{
    // paintEvent fills the whole strip, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    model_ = new GalleryModel;
    // Owned by the strip through its parent, and deleted with it.
    model_->setParent(this);
    model_->ask = [this](const MediaFile& file) {
        // Before Open and after Close there is no worker, and the request is dropped.
        if (worker_) {
            worker_->Request(generation_, file);
        }
    };

    title_ = new QLabel(this);
    title_->setStyleSheet(QStringLiteral("QLabel { color: #e0e0e0; }"));
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("\u2715"));
    close_->setAutoRaise(true);
    close_->setStyleSheet(QStringLiteral("QToolButton { color: #e0e0e0; border: none; padding: 0 6px; }"));
    QObject::connect(close_, &QToolButton::clicked, this, [this] { Close(); });

    view_ = new QListView(this);
    view_->setModel(model_);
    view_->setViewMode(QListView::IconMode);
    view_->setFlow(QListView::LeftToRight);
    view_->setWrapping(false);
    view_->setMovement(QListView::Static);
    view_->setResizeMode(QListView::Adjust);
    view_->setUniformItemSizes(true);
    view_->setIconSize(kThumbnail);
    view_->setGridSize(QSize(kCellWidth, kCellHeight));
    view_->setTextElideMode(Qt::ElideMiddle);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setStyleSheet(QStringLiteral(
        "QListView { background: transparent; color: #e0e0e0; border: none; }"
        "QListView::item:selected { background: rgba(80, 140, 220, 140); }"));
    view_->installEventFilter(this);
    // activated comes from a double click or the platform's open key.
    QObject::connect(view_, &QListView::activated, this, [this](const QModelIndex& index) { OpenItem(index.row()); });
    QObject::connect(view_, &QListView::customContextMenuRequested, this, [this](QPoint at) {
        const QModelIndex index = view_->indexAt(at);
        if (!index.isValid()) {
            return;
        }
        QMenu* menu = ItemMenu(index.row(), view_);
        // The menu deletes itself once closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(view_->viewport()->mapToGlobal(at));
    });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 4, 4, 0);
    header->addWidget(title_, 1);
    header->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(view_, 1);
    // Hidden until Open.
    hide();
}

GalleryStrip::~GalleryStrip()
{
    // Reset ahead of the other members, since its callback posts events to this strip.
    worker_.reset();
}

void GalleryStrip::Open(const std::u16string& folder, bool english)
{
    english_ = english;
    std::string path = WideToAnsi(folder);
    // A trailing '/' so Add can compare a file's folder by prefix.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    folder_ = path;
    // Any listing or thumbnail still coming for an earlier opening is dropped.
    ++generation_;
    listed_ = false;
    total_ = 0;
    model_->Clear();
    if (!worker_) {
        // Made once per opening; Close destroys it.
        worker_ = std::make_unique<ThumbnailWorker>(kThumbnail, [this] {
            QCoreApplication::postEvent(this, new QEvent(kResultsEvent));
        });
    }
    // Requests left from before this opening are dropped.
    worker_->ClearRequests();
    worker_->List(generation_, folder_, kListed);
    // Until the listing arrives the heading says the folder is being read.
    UpdateTitle();
    show();
    raise();
    view_->setFocus(Qt::OtherFocusReason);
}

void GalleryStrip::Close()
{
    // Neither shown nor working: nothing to close.
    if (!isVisible() && !worker_) {
        return;
    }
    // Back to the window's own keys.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (worker_) {
        // Moves to the trash asked for are made before it stops: told now.
        worker_->Stop();
        TakeResults();
    }
    worker_.reset();
    // Results taken after this point, of any earlier request, are ignored.
    ++generation_;
    model_->Clear();
    listed_ = false;
    if (hadFocus && parentWidget() != nullptr) {
        // Focus goes back to the window only when it was in the strip, so closing does not take
        // focus from elsewhere.
        parentWidget()->setFocus(Qt::OtherFocusReason);
    }
}

void GalleryStrip::Place(QRect area)
{
    // Aligned to the area's bottom: an area from y 80 to 699 puts the strip's top at 700 −
    // kHeight, over the full width.
    setGeometry(area.left(), area.bottom() + 1 - kHeight, area.width(), kHeight);
}

void GalleryStrip::Add(const std::u16string& path)
{
    // Until the listing arrives, its Reset would replace anything added here.
    if (!IsOpen() || !listed_) {
        return;
    }
    const std::string file = WideToAnsi(path);
    const size_t slash = file.rfind('/');
    // Only files directly in the open folder; one in a subfolder has a longer prefix.
    if (slash == std::string::npos || file.substr(0, slash + 1) != folder_) {
        return;
    }
    const std::optional<MediaKind> kind = MediaKindOf(file);
    struct stat info { };
    // Files of no known kind, missing ones and anything not a regular file are ignored.
    if (!kind || ::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    MediaFile media;
    media.path = file;
    // Seconds and nanoseconds of the modification time as one count of nanoseconds.
    media.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    media.bytes = static_cast<uint64_t>(info.st_size);
    media.kind = *kind;
    const int row = model_->Find(file);
    // A file already listed (a recording that grew) is refreshed in place, and total_ stays as it
    // was.
    if (row >= 0) {
        model_->Refresh(row, std::move(media));
    } else {
        model_->Prepend(std::move(media), kListed);
        ++total_;
        // The new file is first, so the view scrolls to it.
        view_->scrollToTop();
    }
    UpdateTitle();
}

void GalleryStrip::ApplyLanguage(bool english)
{
    english_ = english;
    UpdateTitle();
}

void GalleryStrip::UpdateTitle()
{
    close_->setToolTip(Text(english_, u"关闭图库（Esc）", u"Close the gallery (Escape)"));
    if (!listed_) {
        title_->setText(Text(english_, u"图库：正在读取…", u"Gallery: reading the folder…"));
        return;
    }
    // Shown is the number of rows, total_ the folder's count, and the kinds are counted over the
    // rows.
    title_->setText(GalleryCountText(english_, static_cast<size_t>(Count()), total_,
        model_->CountOf(MediaKind::Picture), model_->CountOf(MediaKind::Video)));
}

void GalleryStrip::customEvent(QEvent* event)
{
    if (event->type() == kResultsEvent) {
        TakeResults();
    }
}

void GalleryStrip::TakeResults()
{
    if (!worker_) {
        return;
    }
    std::optional<ThumbnailWorker::Listing> listing;
    std::vector<ThumbnailWorker::Trashed> trashed;
    const std::vector<ThumbnailWorker::Result> results = worker_->TakeResults(listing, trashed);
    // A listing for an earlier opening is dropped, as are results below.
    if (listing && listing->generation == generation_) {
        // An annotated copy is shown as its capture's thumbnail, not as an
        // item of its own.
        const size_t exports = std::erase_if(
            listing->files, [](const MediaFile& file) { return inspect::IsAnnotationFile(file.path); });
        // The removed annotation copies are taken off the total too: a total of 50 with 2 copies
        // gives 48; min keeps the subtraction from wrapping.
        total_ = listing->total - std::min(exports, listing->total);
        listed_ = true;
        model_->Reset(std::move(listing->files));
        if (Count() > 0) {
            // The first item is made current so the keys act on something at once.
            view_->setCurrentIndex(model_->index(0));
        }
        UpdateTitle();
    }
    for (const ThumbnailWorker::Result& result : results) {
        if (result.generation == generation_) {
            model_->Take(result);
        }
    }
    // Trash outcomes are taken whatever the generation, so trashing_ is emptied and the user is
    // told even after a reopening.
    for (const ThumbnailWorker::Trashed& one : trashed) {
        Trashed(one);
    }
}

int GalleryStrip::Count() const
{
    return model_->rowCount();
}

std::u16string GalleryStrip::PathAt(int row) const
{
    const GalleryModel::Item* item = model_->At(row);
    return item != nullptr ? AnsiToWide(item->file.path) : std::u16string();
}

std::string GalleryStrip::FilePathAt(int row) const
{
    const GalleryModel::Item* item = model_->At(row);
    return item != nullptr ? item->file.path : std::string();
}

bool GalleryStrip::HasThumbnail(int row) const
{
    const GalleryModel::Item* item = model_->At(row);
    return item != nullptr && item->state == GalleryModel::Thumb::Made;
}

QImage GalleryStrip::ThumbnailAt(int row) const
{
    const GalleryModel::Item* item = model_->At(row);
    return item != nullptr ? item->image : QImage();
}

int64_t GalleryStrip::LengthAt(int row) const
{
    const GalleryModel::Item* item = model_->At(row);
    return item != nullptr ? item->lengthMs : -1;
}

int GalleryStrip::CurrentRow() const
{
    const QModelIndex current = view_->currentIndex();
    // -1 when nothing is current; the actions then find no path and do nothing.
    return current.isValid() ? current.row() : -1;
}

void GalleryStrip::Notice(const std::u16string& text, const std::u16string& path, bool failure)
{
    if (hooks_.notice) {
        hooks_.notice(text, path, failure);
    }
}

void GalleryStrip::OpenItem(int row)
{
    const std::string path = FilePathAt(row);
    if (path.empty()) {
        return;
    }
    // The opener may start and only then find no program: told the same way.
    auto tell = [this, path] {
        Notice((english_ ? u"No program opened " : u"没有程序能打开 ") + FileNameOf(path).toStdU16String(),
            AnsiToWide(path), true);
    };
    // tell goes to OpenFile through lifetime_.Guard; when OpenFile returns false it is called here
    // as well.
    if (!sys::OpenFile(hooks_.owner, path, lifetime_.Guard(tell))) {
        tell();
    }
}

void GalleryStrip::ShowItem(int row)
{
    const std::string path = FilePathAt(row);
    if (!path.empty()) {
        sys::ShowInFolder(hooks_.owner, path);
    }
}

void GalleryStrip::CopyItem(int row)
{
    const std::string path = FilePathAt(row);
    if (path.empty()) {
        return;
    }
    // A name that is not UTF-8 has no text of its own: any text made of it
    // names another file (its bytes become U+FFFD). The file's address,
    // which keeps every byte, is copied as the text then.
    const QByteArray bytes = QByteArray::fromStdString(path);
    const QString text = QString::fromUtf8(bytes);
    const QUrl url = sys::LocalFileUrl(path);
    // A name is exact only when it survives the round trip: a lone byte that is not UTF-8 decodes
    // to U+FFFD, which encodes back to other bytes, so the comparison fails.
    const bool exact = text.toUtf8() == bytes;
    const QString copied = exact ? text : url.toString(QUrl::FullyEncoded);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The address as an address too, where the text is one: a program that
    // takes addresses gets the bytes without parsing text.
    const auto data = [&] {
        auto* made = new QMimeData;
        if (!exact) {
            made->setUrls({url});
        }
        made->setText(copied);
        return made;
    };
    // The clipboard takes ownership of each QMimeData, so data() makes a separate one for the
    // selection.
    clipboard->setMimeData(data());
    if (clipboard->supportsSelection()) {
        clipboard->setMimeData(data(), QClipboard::Selection);
    }
    if (exact) {
        Notice((english_ ? u"Path copied: " : u"已复制路径：") + copied.toStdU16String(), AnsiToWide(path), false);
    } else {
        Notice((english_ ? u"The name is not UTF-8; its address was copied: " : u"文件名不是 UTF-8，已复制其地址：")
                + copied.toStdU16String(),
            AnsiToWide(path), false);
    }
}

bool GalleryStrip::BeingRecorded(const std::string& path) const
{
    // With no recording running nothing counts as being recorded.
    const std::u16string recording = hooks_.recordingPath ? hooks_.recordingPath() : std::u16string();
    if (recording.empty()) {
        return false;
    }
    // The same file by another spelling of its path counts as well.
    const std::string file = WideToAnsi(recording);
    struct stat one { };
    struct stat other { };
    // Two paths name the same file when both exist and their device and inode numbers match.
    return file == path
        || (::stat(file.c_str(), &one) == 0 && ::stat(path.c_str(), &other) == 0 && one.st_dev == other.st_dev
            && one.st_ino == other.st_ino);
}

void GalleryStrip::TrashItem(int row)
{
    const std::string path = FilePathAt(row);
    // Without a worker the move cannot be made.
    if (path.empty() || !worker_) {
        return;
    }
    const std::u16string name = FileNameOf(path).toStdU16String();
    if (BeingRecorded(path)) {
        // Moved now, the recording would go on into the trash and then be
        // announced as saved where it no longer is.
        Notice(english_ ? name + u" is being recorded: stop the recording before moving it to the trash"
                        : name + u" 正在录制：请先停止录像，再移到回收站",
            AnsiToWide(path), true);
        return;
    }
    if (std::find(trashing_.begin(), trashing_.end(), path) != trashing_.end()) {
        return; // asked already; told when done
    }
    // Kept until the outcome comes back through Trashed, so a second Delete on the same file is
    // ignored.
    trashing_.push_back(path);
    // Off this thread and bounded: trash folders that cannot be written, or
    // a file system that stalls, must not freeze the window.
    worker_->Trash(path);
}

void GalleryStrip::Trashed(const ThumbnailWorker::Trashed& trashed)
{
    // The path leaves trashing_ whatever the outcome, so it may be asked for again.
    trashing_.erase(std::remove(trashing_.begin(), trashing_.end(), trashed.path), trashing_.end());
    const std::u16string name = FileNameOf(trashed.path).toStdU16String();
    if (const int error = trashed.outcome.error; error != 0) {
        // ETIMEDOUT is shown as the trash taking too long; any other error by its system text.
        const std::u16string why = error == ETIMEDOUT
            ? std::u16string(english_ ? u"the trash took too long" : u"回收站无响应")
            : QString::fromLocal8Bit(std::strerror(error)).toStdU16String();
        Notice(english_ ? u"Cannot move " + name + u" to the trash (" + why + u"): nothing was deleted"
                        : u"无法将 " + name + u" 移到回收站（" + why + u"），未删除任何文件",
            AnsiToWide(trashed.path), true);
        return;
    }
    // The file may already have left the list, by a Reset or a new opening; the notice is still
    // given.
    if (const int row = model_->Find(trashed.path); row >= 0) {
        model_->Remove(row);
        // total_ is kept from going below zero.
        if (total_ > 0) {
            --total_;
        }
        UpdateTitle();
    }
    Notice((english_ ? u"Moved to the trash: " : u"已移到回收站：") + name, AnsiToWide(trashed.path), false);
}

void GalleryStrip::AnnotateItem(int row)
{
    const std::u16string path = PathAt(row);
    // Annotation is offered only when the hook is set.
    if (!path.empty() && hooks_.annotate) {
        hooks_.annotate(path);
    }
}

QMenu* GalleryStrip::ItemMenu(int row, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const std::string path = FilePathAt(row);
    // Each entry keeps the item's path, not its row.
    const auto add = [&](const char16_t* chinese, const char16_t* inEnglish, void (GalleryStrip::*action)(int),
                         QKeySequence keys = QKeySequence()) {
        QAction* entry = menu->addAction(Text(english_, chinese, inEnglish));
        entry->setShortcut(keys); // shown beside the entry; the strip's own keys act
        entry->setShortcutVisibleInContextMenu(!keys.isEmpty());
        QObject::connect(entry, &QAction::triggered, this, [this, path, action] {
            // The row may have moved since the menu opened.
            const int now = model_->Find(path);
            if (now >= 0) {
                (this->*action)(now);
            }
        });
    };
    add(u"打开", u"Open", &GalleryStrip::OpenItem, QKeySequence(Qt::Key_Return));
    add(u"在文件夹中显示", u"Show in folder", &GalleryStrip::ShowItem);
    add(u"复制路径", u"Copy path", &GalleryStrip::CopyItem, QKeySequence(Qt::ControlModifier | Qt::Key_C));
    // A picture is annotated directly; any other kind gets the entry that picks a frame.
    if (hooks_.annotate && MediaKindOf(path) == MediaKind::Picture) {
        add(u"标注", u"Annotate", &GalleryStrip::AnnotateItem, QKeySequence(Qt::Key_E));
    } else if (hooks_.annotate) {
        add(u"标注一帧…", u"Annotate a frame…", &GalleryStrip::AnnotateItem, QKeySequence(Qt::Key_E));
    }
    menu->addSeparator();
    add(u"移到回收站", u"Move to trash", &GalleryStrip::TrashItem, QKeySequence(Qt::Key_Delete));
    return menu;
}

bool GalleryStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const int row = CurrentRow();
    // The keypad flag is dropped, so the keypad's Enter and Delete match the same cases as the
    // main keys.
    const QKeyCombination plain(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    switch (plain.toCombined()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OpenItem(row);
        return true;
    case Qt::Key_Delete:
        TrashItem(row);
        return true;
    case QKeyCombination(Qt::ControlModifier, Qt::Key_C).toCombined():
        CopyItem(row);
        return true;
    case Qt::Key_E:
        AnnotateItem(row);
        return true;
    case Qt::Key_Escape:
        Close();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Not consumed: the list moves its current item itself.
        return false; // the list's own
    default:
        break;
    }
    // Every other key is the window's (Space records, F11, Ctrl+G...).
    if (QWidget* window = parentWidget()) {
        // A copy of the key goes to the parent window, since the original event stays with the
        // list.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
            static_cast<ushort>(key->count()));
        QCoreApplication::sendEvent(window, &copy);
    }
    // Every key but the list's own is consumed, so the list never acts on it.
    return true;
}

void GalleryStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Opaque fill matches WA_OpaquePaintEvent; the list and header draw over it.
    painter.fillRect(rect(), QColor::fromRgba(kPanelColour));
}
