/*
 * Runs a tree of controls inside a Qt widget. It reads skin files and images from one process-wide
 * source, an in-memory zip archive or else a folder. It lays out and paints the root, turns mouse,
 * wheel and key events into TEventUI for the controls, and tracks the hovered, pressed and focused
 * controls. It drives per-control timers through a QObject host and sends notifications to
 * registered notifiers. While any event is being handled, controls that are released are detached
 * at once and deleted later from the event loop, so handlers still on the stack do not touch freed
 * memory.
 */
#include "platform/dui/paint_manager.h"

#include "platform/dui/control.h"
#include "platform/dui/render.h"
#include "platform/dui/window.h"
#include "platform/system/debug.h"
#include "platform/system/paths.h"
#include "platform/system/thread_annotations.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>

#include <zip.h>

#include <algorithm>
#include <vector>

namespace DuiLib {

namespace {

// The ring around a control that has the keyboard focus.
constexpr QRgb kFocusRingColour = 0xFF4FA8FF;
// Also sets the margin InvalidateFocusRing repaints around the ring.
constexpr int kFocusRingWidth = 2;

// A file inside the archive larger than this is treated as damaged.
constexpr zip_uint64_t kMaxEntryBytes = 64u << 20;

// The process's resource source: an archive in memory or a folder, and the
// images decoded from it. Used on the user-interface thread; the lock keeps
// a stray call from another thread from corrupting it.
struct Resources {
    // Every public resource call takes this lock before touching the fields below.
    sys::Mutex lock;
    QString folder GUARDED_BY(lock);
    std::vector<uint8_t> bytes GUARDED_BY(lock);
    // Pointer and length of the caller's buffer, compared by SetResourceZip to spot a repeat load;
    // the contents are never compared.
    const void* origin GUARDED_BY(lock) = nullptr; // what the archive was loaded from
    size_t originSize GUARDED_BY(lock) = 0;
    // Reads from bytes, so bytes must stay unchanged while the archive is open.
    zip_t* zip GUARDED_BY(lock) = nullptr;
    QHash<QString, QPixmap> images GUARDED_BY(lock);
    // Names that failed to load, so a missing image is logged and searched for only once.
    QHash<QString, bool> missing GUARDED_BY(lock);

    // Also drops both image caches, since the decoded images may have come from the archive being
    // closed.
    void CloseZip() REQUIRES(lock)
    {
        if (zip != nullptr) {
            zip_discard(zip);
            zip = nullptr;
        }
        bytes.clear();
        origin = nullptr;
        originSize = 0;
        images.clear();
        missing.clear();
    }
};

// Constructed on first use and shared by every manager in the process.
Resources& resources()
{
    static Resources r;
    return r;
}

// Closes any previous archive first, so a failed open leaves no archive and reads fall back to the
// folder. The data is copied into r.bytes, so the caller's buffer need not outlive the archive.
bool OpenZip(Resources& r, std::span<const uint8_t> data) REQUIRES(r.lock)
{
    r.CloseZip();
    if (data.empty()) {
        return false;
    }
    r.bytes.assign(data.begin(), data.end());
    zip_error_t error;
    zip_error_init(&error);
    // The last-but-one argument of 0 tells libzip not to free the buffer, which stays owned by
    // r.bytes.
    zip_source_t* source = zip_source_buffer_create(r.bytes.data(), r.bytes.size(), 0, &error);
    if (source != nullptr) {
        r.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (r.zip == nullptr) {
            // A failed open leaves the source with the caller, so it is freed here; on success the
            // archive owns it and zip_discard frees it.
            zip_source_free(source);
        }
    }
    if (r.zip == nullptr) {
        sys::DebugOutput(std::string("skin archive: ") + zip_error_strerror(&error));
        zip_error_fini(&error);
        // Drops the copy, so a failed open holds no memory.
        r.bytes.clear();
        return false;
    }
    zip_error_fini(&error);
    return true;
}

bool ReadZipEntry(zip_t* zip, const QString& name, QByteArray& out)
{
    const QByteArray utf8 = name.toUtf8();
    // Layouts name files as the Windows build did, where case did not matter.
    zip_int64_t index = zip_name_locate(zip, utf8.constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // Refuses an entry whose size is unknown or above kMaxEntryBytes (64 << 20 bytes, 64 MiB)
    // before any memory is allocated for it.
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
        || st.size > kMaxEntryBytes) {
        return false;
    }
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        return false;
    }
    out.resize(static_cast<qsizetype>(st.size));
    zip_int64_t got = zip_fread(file, out.data(), st.size);
    zip_fclose(file);
    // A short read counts as failure and leaves out empty.
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
        out.clear();
        return false;
    }
    return true;
}

uint64_t NowMs()
{
    // Wall-clock time used as event timestamps; it can jump if the system clock is changed.
    return static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
}

// A file of the archive, or of the folder when there is no archive.
bool LoadResourceOf(Resources& r, const QString& name, QByteArray& bytes) REQUIRES(r.lock)
{
    // An open archive takes precedence; the folder is only read when no archive is open.
    if (r.zip != nullptr) {
        return ReadZipEntry(r.zip, name, bytes);
    }
    // With no folder set there is no source; names holding ".." are refused so reads stay under
    // the folder.
    if (r.folder.isEmpty() || name.contains(u"..")) {
        return false;
    }
    // SetResourcePath guarantees the trailing slash, so the name is simply appended.
    QFile file(r.folder + name);
    if (!file.open(QIODevice::ReadOnly) || file.size() > static_cast<qint64>(kMaxEntryBytes)) {
        return false;
    }
    bytes = file.readAll();
    return true;
}

} // namespace

// Marks the manager busy handling an event for as long as it lives.
struct DispatchScope {
    // While any scope is alive, m_iDispatchDepth is above zero and ReleaseControl defers deletion;
    // nested scopes stack, and copying is barred so each scope raises and lowers the count exactly
    // once.
    explicit DispatchScope(CPaintManagerUI* pm)
        : pm_(pm)
    {
        ++pm_->m_iDispatchDepth;
    }
    ~DispatchScope() { --pm_->m_iDispatchDepth; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
    CPaintManagerUI* pm_;
};

// Receives Qt timer events for the manager and passes each Qt timer id on to OnTimer.
class CPaintManagerUI::TimerHost : public QObject {
public:
    explicit TimerHost(CPaintManagerUI* owner)
        : owner_(owner)
    {
    }

protected:
    void timerEvent(QTimerEvent* event) override { owner_->OnTimer(event->timerId()); }

private:
    CPaintManagerUI* owner_;
};

CPaintManagerUI::CPaintManagerUI()
{
    // Until some AddFont sets a default, text uses the fallback families at 12 pixels.
    m_defaultFont.setFamilies(FontFamilies(QString()));
    m_defaultFont.setPixelSize(12);
}

CPaintManagerUI::~CPaintManagerUI()
{
    // Set first so that control destructors calling back into the manager skip timer, name and
    // focus bookkeeping; the timer host goes last, after the tree, stopping any timers still
    // running.
    m_bShuttingDown = true;
    delete m_pRoot;
    m_pRoot = nullptr;
    m_timerHost.reset();
}

void CPaintManagerUI::Init(QWidget* widget, CWindowWnd* window)
{
    m_widget = widget;
    m_window = window;
    // Init may be called again; the timer host is created only once.
    if (!m_timerHost) {
        m_timerHost = std::make_unique<TimerHost>(this);
    }
}

// --- Resources ---

void CPaintManagerUI::SetInstance()
{
    const QString exe = QString::fromStdString(sys::ModuleFileName());
    // The folder is the executable's directory, e.g. "/opt/app/bin/app" gives "/opt/app/bin/";
    // with no slash at all, lastIndexOf returns -1 and the folder becomes empty.
    SetResourcePath(exe.left(exe.lastIndexOf(u'/') + 1).toStdU16String());
}

void CPaintManagerUI::SetResourcePath(const CDuiString& folder)
{
    Resources& r = resources();
    sys::MutexLock guard(r.lock);
    r.folder = QString::fromStdU16String(folder);
    // The trailing slash lets LoadResourceOf append a file name directly.
    if (!r.folder.isEmpty() && !r.folder.endsWith(u'/')) {
        r.folder += u'/';
    }
    // With an archive open the cached images came from the archive, so a new folder does not
    // invalidate them.
    if (r.zip == nullptr) {
        r.images.clear();
        r.missing.clear();
    }
}

CDuiString CPaintManagerUI::GetResourcePath()
{
    Resources& r = resources();
    sys::MutexLock guard(r.lock);
    return r.folder.toStdU16String();
}

bool CPaintManagerUI::SetResourceZip(std::span<const uint8_t> bytes)
{
    Resources& r = resources();
    sys::MutexLock guard(r.lock);
    // The same buffer and length again keeps the open archive and its decoded images; an empty
    // span never counts as a repeat.
    if (r.zip != nullptr && r.origin == bytes.data() && r.originSize == bytes.size() && !bytes.empty()) {
        return true; // the same archive again: keep the decoded images
    }
    // On failure OpenZip has already closed the previous archive, so the folder becomes the
    // source.
    if (!OpenZip(r, bytes)) {
        return false;
    }
    r.origin = bytes.data();
    r.originSize = bytes.size();
    return true;
}

bool CPaintManagerUI::SetResourceZip(const CDuiString& path)
{
    QFile file(QString::fromStdU16String(path));
    // An unreadable file also closes any open archive, leaving the folder as the source.
    if (!file.open(QIODevice::ReadOnly)) {
        Resources& r = resources();
        sys::MutexLock guard(r.lock);
        r.CloseZip();
        return false;
    }
    // The file is read outside the lock; OpenZip copies the bytes, so the local array may go when
    // this returns. origin stays null here, so a later span call never matches this archive.
    const QByteArray data = file.readAll();
    Resources& r = resources();
    sys::MutexLock guard(r.lock);
    return OpenZip(r,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())));
}

void CPaintManagerUI::ClearResourceZip()
{
    Resources& r = resources();
    sys::MutexLock guard(r.lock);
    r.CloseZip();
}

bool CPaintManagerUI::LoadResource(const QString& name, QByteArray& bytes)
{
    Resources& r = resources();
    sys::MutexLock guard(r.lock);
    return LoadResourceOf(r, name, bytes);
}

QPixmap CPaintManagerUI::GetImage(const QString& file)
{
    if (file.isEmpty()) {
        return QPixmap();
    }
    Resources& r = resources();
    sys::MutexLock guard(r.lock);
    // Cache hit; QPixmap is implicitly shared, so the returned copy is cheap.
    auto it = r.images.constFind(file);
    if (it != r.images.constEnd()) {
        return *it;
    }
    // A name that failed before fails again without touching the source.
    if (r.missing.contains(file)) {
        return QPixmap();
    }
    QByteArray bytes;
    QImage image;
    // QImage chooses the image format from the data, so failure here covers both a missing file
    // and undecodable bytes.
    if (!LoadResourceOf(r, file, bytes) || !image.loadFromData(bytes)) {
        sys::DebugOutput("image missing: " + file.toStdString());
        r.missing.insert(file, true);
        return QPixmap();
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    r.images.insert(file, pixmap);
    return pixmap;
}

// --- Window properties ---

void CPaintManagerUI::SetRoundCorner(int cx, int cy)
{
    m_szRoundCorner = QSize(cx, cy);
}

void CPaintManagerUI::SetWindowAttribute(const QString& name, const QString& value)
{
    // Unknown attribute names are ignored.
    if (name == u"size") {
        QSize s = ParseSize(value);
        SetInitSize(s.width(), s.height());
    } else if (name == u"caption") {
        m_rcCaption = ParseMargins(value);
    } else if (name == u"roundcorner") {
        QSize s = ParseSize(value);
        SetRoundCorner(s.width(), s.height());
    } else if (name == u"sizebox") {
        m_rcSizeBox = ParseMargins(value);
    } else if (name == u"mininfo") {
        QSize s = ParseSize(value);
        SetMinInfo(s.width(), s.height());
    } else if (name == u"maxinfo") {
        QSize s = ParseSize(value);
        SetMaxInfo(s.width(), s.height());
    } else if (name == u"defaultfontcolor") {
        m_dwDefaultFontColor = ParseColor(value);
    } else if (name == u"disabledfontcolor") {
        m_dwDefaultDisabledColor = ParseColor(value);
    }
}

// --- Fonts ---

QStringList CPaintManagerUI::FontFamilies(const QString& face)
{
    // Layouts name Windows faces; the fallbacks carry Chinese glyphs.
    QStringList families;
    // The requested face comes first; an empty face leaves only the fallbacks.
    if (!face.isEmpty()) {
        families << face;
    }
    for (const char16_t* f : {u"WenQuanYi Micro Hei", u"Noto Sans CJK SC", u"Droid Sans Fallback", u"DejaVu Sans"}) {
        QString name = QString::fromUtf16(f);
        // Skips a fallback already present, e.g. face "DejaVu Sans" gives DejaVu Sans, WenQuanYi
        // Micro Hei, Noto Sans CJK SC, Droid Sans Fallback.
        if (!families.contains(name)) {
            families << name;
        }
    }
    return families;
}

void CPaintManagerUI::AddFont(
    int id, const QString& face, int size, bool bold, bool underline, bool italic, bool isDefault)
{
    QFont font;
    font.setFamilies(FontFamilies(face));
    // A size of zero or less becomes 12 pixels.
    font.setPixelSize(size > 0 ? size : 12);
    font.setBold(bold);
    font.setUnderline(underline);
    font.setItalic(italic);
    font.setStyleStrategy(QFont::PreferAntialias);
    // A negative id is not stored, but such a font can still become the default.
    if (id >= 0) {
        m_fonts[id] = font;
    }
    // While m_defaultFontId is negative each added font becomes the default, so the first font
    // with a non-negative id fixes it unless a later one is flagged isDefault.
    if (isDefault || m_defaultFontId < 0) {
        m_defaultFont = font;
        m_defaultFontId = id;
    }
}

QFont CPaintManagerUI::GetFont(int id) const
{
    auto it = m_fonts.find(id);
    // Any unknown id, -1 included, gives the default font.
    return it != m_fonts.end() ? it->second : m_defaultFont;
}

void CPaintManagerUI::AddDefaultAttributeList(const QString& controlClass, const QString& attributes)
{
    // An empty class name is ignored.
    if (!controlClass.isEmpty()) {
        m_defaultAttributes.insert(controlClass, attributes);
    }
}

QString CPaintManagerUI::GetDefaultAttributeList(const QString& controlClass) const
{
    return m_defaultAttributes.value(controlClass);
}

// --- The tree ---

HWND CPaintManagerUI::GetPaintWindow() const
{
    return m_window != nullptr ? m_window->GetHWND() : nullptr;
}

bool CPaintManagerUI::AttachDialog(CControlUI* root)
{
    // m_pRoot is cleared before the release, so reaping the old tree never matches the root
    // pointer.
    if (m_pRoot != nullptr && m_pRoot != root) {
        CControlUI* old = m_pRoot;
        m_pRoot = nullptr;
        ReleaseControl(old);
    }
    m_pRoot = root;
    // Pointers into the old tree are dropped at once, even when its deletion is deferred.
    m_pFocus = m_pEventHover = m_pEventClick = nullptr;
    // Makes the next UpdateLayout run even without NeedUpdate and send "windowinit" afterwards.
    m_bFirstLayout = true;
    if (root != nullptr) {
        InitControls(root, nullptr);
    }
    NeedUpdate();
    return root != nullptr;
}

void CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent)
{
    if (control != nullptr) {
        control->SetManager(this, parent, true);
    }
}

// Called for each control of a subtree released during dispatch; clears every manager pointer that
// still names the control so later events never reach it.
void CPaintManagerUI::ReapObjects(CControlUI* control)
{
    if (control == m_pEventClick) {
        m_pEventClick = nullptr;
    }
    if (control == m_pEventHover) {
        m_pEventHover = nullptr;
    }
    if (control == m_pFocus) {
        m_pFocus = nullptr;
    }
    // During shutdown the destructor owns the root pointer and clears it itself.
    if (control == m_pRoot && !m_bShuttingDown) {
        m_pRoot = nullptr;
    }
    // The manager is being destroyed, so timer, name and group tables are left as they are.
    if (m_bShuttingDown) {
        return;
    }
    KillTimer(control);
    auto named = m_names.find(control->Name());
    // Removes the name entry only if it maps to this control, since a duplicate name keeps its
    // first owner.
    if (named != m_names.end() && *named == control) {
        m_names.erase(named);
    }
    for (auto& [name, group] : m_optionGroups) {
        group.erase(std::remove(group.begin(), group.end(), control), group.end());
    }
}

void CPaintManagerUI::ReleaseControl(CControlUI* control)
{
    if (control == nullptr) {
        return;
    }
    // Deletes at once when no event is being handled, during shutdown, or when no Qt application
    // exists to run a deferred call.
    if (m_iDispatchDepth == 0 || m_bShuttingDown || QCoreApplication::instance() == nullptr) {
        delete control;
        return;
    }
    // Unhooks each control ForEach visits now, then deletes from the event loop after the current
    // handler has unwound.
    control->ForEach([this](CControlUI* c) { ReapObjects(c); });
    control->SetManager(nullptr, nullptr, false);
    QTimer::singleShot(0, QCoreApplication::instance(), [control] { delete control; });
}

void CPaintManagerUI::RegisterName(CControlUI* control)
{
    // Drops any earlier entry for this control, which may have been registered under an old name.
    for (auto it = m_names.begin(); it != m_names.end();) {
        it = (*it == control) ? m_names.erase(it) : std::next(it);
    }
    // The first control to claim a name keeps it; e.g. with two buttons named "ok",
    // FindControl("ok") returns the one registered first.
    if (!control->Name().isEmpty() && !m_names.contains(control->Name())) {
        m_names.insert(control->Name(), control);
    }
}

CControlUI* CPaintManagerUI::FindControl(const CDuiString& name) const
{
    return m_names.value(QString::fromStdU16String(name), nullptr);
}

CControlUI* CPaintManagerUI::FindControl(QPoint pt) const
{
    if (m_pRoot == nullptr) {
        return nullptr;
    }
    CControlUI* found = m_pRoot->FindControlAt(pt);
    // Climbs to the nearest mouse-enabled ancestor, so a click on a label that ignores the mouse
    // goes to its parent.
    while (found != nullptr && !found->IsMouseEnabled()) {
        found = found->GetParent();
    }
    return found;
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const CDuiString& name) const
{
    if (parent == nullptr) {
        return nullptr;
    }
    const QString wanted = QString::fromStdU16String(name);
    CControlUI* found = nullptr;
    // Keeps the first match in ForEach order; later matches are skipped.
    parent->ForEach([&](CControlUI* c) {
        if (found == nullptr && c->Name() == wanted) {
            found = c;
        }
    });
    return found;
}

void CPaintManagerUI::NeedUpdate()
{
    // The flag makes the next UpdateLayout relayout; the widget repaint makes Paint call it soon.
    m_bUpdateNeeded = true;
    if (m_widget != nullptr) {
        m_widget->update();
    }
}

void CPaintManagerUI::UpdateLayout()
{
    // m_bInLayout blocks a nested layout started while SetPos runs.
    if (m_pRoot == nullptr || m_bInLayout || m_bShuttingDown || !(m_bUpdateNeeded || m_bFirstLayout)) {
        return;
    }
    m_bInLayout = true;
    // Cleared before SetPos, so a NeedUpdate raised during layout schedules another pass.
    m_bUpdateNeeded = false;
    // Without a widget the root keeps its own rectangle.
    const QRect client = m_widget != nullptr ? m_widget->rect() : m_pRoot->GetPos();
    m_pRoot->SetPos(client, false);
    m_bInLayout = false;
    if (m_widget != nullptr) {
        m_widget->update();
    }
    if (m_bFirstLayout) {
        m_bFirstLayout = false;
        // Sent once per attached root, after the first layout, so handlers see controls already
        // placed.
        SendNotify(m_pRoot, u"windowinit");
    }
}

void CPaintManagerUI::Invalidate(const QRect& rc)
{
    if (m_widget != nullptr && !rc.isEmpty()) {
        m_widget->update(rc);
    }
}

void CPaintManagerUI::Invalidate()
{
    if (m_widget != nullptr) {
        m_widget->update();
    }
}

void CPaintManagerUI::Paint(QPainter& painter, const QRect& rcPaint)
{
    // Layout comes first so painting always uses current positions.
    UpdateLayout();
    if (m_pRoot != nullptr) {
        m_pRoot->DoPaint(painter, rcPaint);
    }
    if (IsFocusVisible() && m_pFocus->IsVisible()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(kFocusRingColour), kFocusRingWidth));
        painter.setBrush(Qt::NoBrush);
        // The ring sits one pixel outside the control and is drawn after the whole tree, so it is
        // never covered.
        painter.drawRoundedRect(QRectF(m_pFocus->GetPos()).adjusted(-1, -1, 1, 1), 3, 3);
        painter.restore();
    }
}

// --- Focus, timers, groups ---

void CPaintManagerUI::InvalidateFocusRing()
{
    if (m_pFocus != nullptr) {
        // 2 + 1 = 3 pixels covers the 2-pixel pen drawn one pixel outside the control, plus
        // antialiasing.
        const int margin = kFocusRingWidth + 1;
        Invalidate(m_pFocus->GetPos().adjusted(-margin, -margin, margin, margin));
    }
}

bool CPaintManagerUI::MoveFocus(bool forward)
{
    if (m_pRoot == nullptr) {
        return false;
    }
    // Positions must be current, since controls with empty rectangles are skipped as stops.
    UpdateLayout();
    std::vector<CControlUI*> stops;
    // Stops are gathered in tree order, which is the Tab order.
    m_pRoot->ForEach([&](CControlUI* control) {
        if (control->IsTabStop() && control->IsVisible() && control->IsEnabled() && control->IsMouseEnabled()
            && !control->GetPos().isEmpty()) {
            stops.push_back(control);
        }
    });
    if (stops.empty()) {
        return false;
    }
    auto at = std::find(stops.begin(), stops.end(), m_pFocus);
    CControlUI* next = nullptr;
    // With focus outside the stops, Tab starts at the first stop and Shift+Tab at the last.
    if (at == stops.end()) {
        next = forward ? stops.front() : stops.back();
    } else if (forward) {
        // Wraps around, e.g. stops A, B, C with focus on C: forward gives A; with focus on A,
        // backward gives C.
        next = std::next(at) == stops.end() ? stops.front() : *std::next(at);
    } else {
        next = at == stops.begin() ? stops.back() : *std::prev(at);
    }
    InvalidateFocusRing();
    // The window takes the keys again unless the control has a native
    // field of its own, which takes the focus in its SetFocus.
    if (m_widget != nullptr) {
        m_widget->setFocus(Qt::TabFocusReason);
    }
    next->SetFocus();
    // The control may refuse or redirect the focus; the ring shows only if focus really landed on
    // next.
    m_bFocusVisible = m_pFocus == next;
    InvalidateFocusRing();
    return m_bFocusVisible;
}

bool CPaintManagerUI::HandleTabKey(const QKeyEvent& key)
{
    // Only Shift and keypad modifiers are allowed, so Ctrl+Tab or Alt+Tab are passed on.
    const bool plain = (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
    if (!m_bKeyboardNavigation || !plain || (key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab)) {
        return false;
    }
    // Backtab, or Tab with Shift held, moves backward.
    MoveFocus(key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier));
    return true;
}

void CPaintManagerUI::HideFocusRing()
{
    InvalidateFocusRing();
    // The old ring area is repainted while the flag still allows it to be found.
    m_bFocusVisible = false;
}

void CPaintManagerUI::SetKeyboardNavigation(bool enabled)
{
    if (!enabled) {
        HideFocusRing();
    }
    m_bKeyboardNavigation = enabled;
}

void CPaintManagerUI::SetFocus(CControlUI* control)
{
    // Focus is not moved while the manager is being destroyed.
    if (control == m_pFocus || m_bShuttingDown) {
        return;
    }
    InvalidateFocusRing();
    CControlUI* old = m_pFocus;
    // m_pFocus changes before the kill-focus event, so that handler already sees the new focus;
    // its pSender is the control gaining focus.
    m_pFocus = control;
    if (old != nullptr) {
        TEventUI event;
        event.Type = UIEVENT_KILLFOCUS;
        event.pSender = control;
        event.dwTimestamp = NowMs();
        old->Event(event);
    }
    // The kill-focus handler may have moved focus again; the set-focus event goes only to the
    // control that still holds it.
    if (control != nullptr && control == m_pFocus) {
        TEventUI event;
        event.Type = UIEVENT_SETFOCUS;
        event.pSender = control;
        event.dwTimestamp = NowMs();
        control->Event(event);
    }
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT timerId, UINT elapse)
{
    // A zero interval is refused.
    if (control == nullptr || elapse == 0) {
        return false;
    }
    if (!m_timerHost) {
        m_timerHost = std::make_unique<TimerHost>(this);
    }
    // Starting a timer with the same control and id replaces the old one, so each pair has at most
    // one running timer.
    KillTimer(control, timerId);
    int id = m_timerHost->startTimer(static_cast<int>(elapse), Qt::PreciseTimer);
    // QObject::startTimer returns 0 when no timer could be started.
    if (id == 0) {
        return false;
    }
    // Keyed by the Qt timer id, which OnTimer receives.
    m_timers[id] = TimerInfo {control, timerId};
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT timerId)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        // Stops at the first match; SetTimer keeps at most one timer per pair.
        if (it->second.control == control && it->second.id == timerId) {
            if (m_timerHost) {
                m_timerHost->killTimer(it->first);
            }
            m_timers.erase(it);
            return true;
        }
    }
    return false;
}

// Stops every timer the control owns, whatever its id.
void CPaintManagerUI::KillTimer(CControlUI* control)
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->second.control == control) {
            if (m_timerHost) {
                m_timerHost->killTimer(it->first);
            }
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::OnTimer(int qtTimerId)
{
    auto it = m_timers.find(qtTimerId);
    if (it == m_timers.end()) {
        return;
    }
    // Copied because the handler may kill this timer and erase the entry.
    TimerInfo info = it->second;
    // Controls released by the timer handler are deleted after it returns.
    DispatchScope scope(this);
    TEventUI event;
    event.Type = UIEVENT_TIMER;
    event.pSender = info.control;
    event.dwTimestamp = NowMs();
    // The control sees its own timer id, not the Qt one.
    event.wParam = info.id;
    info.control->Event(event);
}

bool CPaintManagerUI::AddOptionGroup(const QString& group, CControlUI* control)
{
    // The group is created on first use.
    auto& members = m_optionGroups[group];
    // A control already in the group is not added twice and false is returned.
    if (std::find(members.begin(), members.end(), control) != members.end()) {
        return false;
    }
    members.push_back(control);
    return true;
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(const QString& group) const
{
    auto it = m_optionGroups.find(group);
    return it == m_optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(const QString& group, CControlUI* control)
{
    auto it = m_optionGroups.find(group);
    if (it != m_optionGroups.end()) {
        it->second.erase(std::remove(it->second.begin(), it->second.end(), control), it->second.end());
    }
}

// --- Notifications ---

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier)
{
    // Null and already-registered notifiers are refused, so each one is called once per message.
    if (notifier == nullptr || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) {
        return false;
    }
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier)
{
    auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it == m_notifiers.end()) {
        return false;
    }
    m_notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg)
{
    if (m_bShuttingDown) {
        return;
    }
    // Fills the virtual-window name from the sender so CNotifyPump can route the message to the
    // matching page.
    if (msg.sVirtualWnd.empty() && msg.pSender != nullptr) {
        msg.sVirtualWnd = msg.pSender->GetVirtualWnd();
    }
    DispatchScope scope(this);
    // Iterates a copy, so notifiers added or removed during dispatch do not break the loop; a
    // notifier removed meanwhile still gets this message.
    const std::vector<INotifyUI*> notifiers = m_notifiers;
    for (INotifyUI* n : notifiers) {
        n->Notify(msg);
    }
}

void CPaintManagerUI::SendNotify(CControlUI* control, const CDuiString& type, WPARAM wParam, LPARAM lParam)
{
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.dwTimestamp = NowMs();
    if (m_widget != nullptr) {
        // Cursor position in widget coordinates at the moment the notification is built.
        msg.ptMouse = m_widget->mapFromGlobal(QCursor::pos());
    }
    SendNotify(msg);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter)
{
    if (filter == nullptr || std::find(m_preFilters.begin(), m_preFilters.end(), filter) != m_preFilters.end()) {
        return false;
    }
    m_preFilters.push_back(filter);
    return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter)
{
    auto it = std::find(m_preFilters.begin(), m_preFilters.end(), filter);
    if (it == m_preFilters.end()) {
        return false;
    }
    m_preFilters.erase(it);
    return true;
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes)
{
    // Iterates a copy for the same reason as SendNotify; the first filter that sets handled wins
    // and later filters are not asked.
    const std::vector<IMessageFilterUI*> filters = m_preFilters;
    for (IMessageFilterUI* f : filters) {
        bool handled = false;
        LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = r;
            return true;
        }
    }
    return false;
}

// --- Input ---

void CPaintManagerUI::SetHot(CControlUI* control, QPoint pt)
{
    if (control == m_pEventHover) {
        return;
    }
    TEventUI event;
    event.ptMouse = pt;
    event.dwTimestamp = NowMs();
    if (CControlUI* old = m_pEventHover) {
        // Hover is cleared before the leave event, so a nested SetHot from the handler does not
        // send a second leave.
        m_pEventHover = nullptr;
        event.Type = UIEVENT_MOUSELEAVE;
        event.pSender = old;
        old->Event(event);
    }
    m_pEventHover = control;
    if (control != nullptr) {
        event.Type = UIEVENT_MOUSEENTER;
        event.pSender = control;
        control->Event(event);
    }
    // The tooltip follows the hovered control and is cleared when nothing is hovered.
    if (m_widget != nullptr) {
        m_widget->setToolTip(
            m_pEventHover != nullptr ? QString::fromStdU16String(m_pEventHover->GetToolTip()) : QString());
    }
}

// Returns true when the event was consumed by the control tree.
bool CPaintManagerUI::HandleWidgetEvent(QEvent* e)
{
    if (m_pRoot == nullptr || m_bShuttingDown) {
        return false;
    }
    DispatchScope scope(this);
    switch (e->type()) {
    case QEvent::MouseMove: {
        UpdateLayout();
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint pt = me->position().toPoint();
        // While the left button is held, moves go only to the pressed control and hover does not
        // change.
        if (m_pEventClick != nullptr) {
            TEventUI event;
            event.Type = UIEVENT_MOUSEMOVE;
            event.pSender = m_pEventClick;
            event.ptMouse = pt;
            event.dwTimestamp = NowMs();
            m_pEventClick->Event(event);
            return true;
        }
        CControlUI* control = FindControl(pt);
        // Disabled controls never become hot.
        SetHot(control != nullptr && control->IsEnabled() ? control : nullptr, pt);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        UpdateLayout();
        auto* me = static_cast<QMouseEvent*>(e);
        if (IsFocusVisible()) {
            // A press of any button hides the keyboard ring; only the left button goes on to the
            // controls.
            HideFocusRing(); // the mouse has taken over
        }
        if (me->button() != Qt::LeftButton) {
            return false;
        }
        const QPoint pt = me->position().toPoint();
        CControlUI* control = FindControl(pt);
        if (control == nullptr || !control->IsEnabled()) {
            // A press on empty space or a disabled control is consumed with no effect.
            return true;
        }
        if (m_widget != nullptr) {
            m_widget->setFocus(Qt::MouseFocusReason);
        }
        SetFocus(control);
        // If the focus handlers put focus elsewhere, the press is dropped rather than sent to a
        // control that may no longer be valid.
        if (control != m_pFocus && m_pFocus != nullptr) {
            return true; // a focus handler changed the tree
        }
        // Captures the mouse for this control until release.
        m_pEventClick = control;
        SetHot(control, pt);
        TEventUI event;
        event.Type = e->type() == QEvent::MouseButtonDblClick ? UIEVENT_DBLCLICK : UIEVENT_BUTTONDOWN;
        event.pSender = control;
        event.ptMouse = pt;
        event.dwTimestamp = NowMs();
        control->Event(event);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        // A release without a captured press, or of another button, is passed on.
        if (me->button() != Qt::LeftButton || m_pEventClick == nullptr) {
            return false;
        }
        CControlUI* control = m_pEventClick;
        // Capture ends before the up event, so its handler can start a new press.
        m_pEventClick = nullptr;
        TEventUI event;
        event.Type = UIEVENT_BUTTONUP;
        event.pSender = control;
        event.ptMouse = me->position().toPoint();
        event.dwTimestamp = NowMs();
        control->Event(event);
        return true;
    }
    case QEvent::Leave:
        // Leaving the widget clears hover, except while a control has the mouse captured.
        if (m_pEventClick == nullptr) {
            SetHot(nullptr, QPoint());
        }
        return false;
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (!m_bKeyboardNavigation) {
            return false;
        }
        if (HandleTabKey(*ke)) {
            return true;
        }
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        // Keys reach the focused control only while IsFocusVisible holds, the flag MoveFocus sets
        // and a mouse press clears, and only with no modifier other than Shift or keypad.
        if (IsFocusVisible() && mods == Qt::NoModifier && m_pFocus->IsVisible() && m_pFocus->IsEnabled()) {
            // A held key presses once: a held Space on the record button
            // would start and stop recordings over and over.
            const bool presses
                = ke->key() == Qt::Key_Space || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
            if (ke->isAutoRepeat() && presses) {
                return true;
            }
            // Other keys, auto-repeated or not, go to the control.
            return m_pFocus->DoKeyDown(ke->key());
        }
        return false;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        CControlUI* control = FindControl(we->position().toPoint());
        if (control == nullptr) {
            return false;
        }
        TEventUI event;
        event.Type = UIEVENT_SCROLLWHEEL;
        event.pSender = control;
        event.ptMouse = we->position().toPoint();
        // wParam carries the signed vertical delta, e.g. one notch away from the user gives 120
        // and one toward gives -120, kept by the cast through intptr_t.
        event.wParam = static_cast<WPARAM>(static_cast<intptr_t>(we->angleDelta().y()));
        event.dwTimestamp = NowMs();
        control->Event(event);
        return true;
    }
    default:
        // Other event types are left to the widget.
        return false;
    }
}

} // namespace DuiLib
