// CPaintManagerUI: the layout tree of one window and everything shared by
// its controls: the widget it paints on, fonts, default attributes, the
// names of its controls, option groups, control timers, keyboard focus,
// mouse tracking and the notifiers that receive the controls'
// notifications. The layout is recomputed lazily (before the next paint or
// input) when a control asks for it; the first layout raises "windowinit".
//
// Layout files and images come from one resource source per process: a zip
// archive (from bytes, a file or the executable's resources) or a folder.
#pragma once

#include "platform/dui/ui_types.h"

#include <QFont>
#include <QHash>
#include <QKeyEvent>
#include <QMargins>
#include <QPixmap>
#include <QString>

#include <map>
#include <memory>
#include <span>
#include <vector>

class QEvent;
class QPainter;
class QWidget;

namespace DuiLib {

class CControlUI;
class CWindowWnd;

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Binds the manager to the widget it paints on and to the window that
    // owns it (may be nullptr).
    void Init(QWidget* widget, CWindowWnd* window);
    QWidget* GetPaintWidget() const { return m_widget; }
    CWindowWnd* GetWindow() const { return m_window; }
    HWND GetPaintWindow() const;

    // --- Resources (process-wide) ---
    // The executable's folder becomes the resource folder.
    static void SetInstance();
    static void SetResourcePath(const CDuiString& folder);
    static CDuiString GetResourcePath();
    // Reads layouts and images from a zip archive in memory (copied) or in a
    // file; false (and no archive) when it cannot be opened.
    static bool SetResourceZip(std::span<const uint8_t> bytes);
    static bool SetResourceZip(const CDuiString& path);
    static void ClearResourceZip();
    // The bytes of file name from the archive, or from the resource folder
    // when no archive is set.
    static bool LoadResource(const QString& name, QByteArray& bytes);
    // A decoded image, cached until the resources change; a null pixmap
    // when missing.
    static QPixmap GetImage(const QString& file);

    // --- Window properties from the layout ---
    QSize GetInitSize() const { return m_szInitWindowSize; }
    void SetInitSize(int cx, int cy) { m_szInitWindowSize = QSize(cx, cy); }
    // The caption area as the layout gives it: left and right are distances
    // from the window's sides, top and bottom rows from its top.
    QMargins GetCaptionRect() const { return m_rcCaption; }
    void SetCaptionRect(QMargins rc) { m_rcCaption = rc; }
    QMargins GetSizeBox() const { return m_rcSizeBox; }
    void SetSizeBox(QMargins box) { m_rcSizeBox = box; }
    QSize GetRoundCorner() const { return m_szRoundCorner; }
    void SetRoundCorner(int cx, int cy);
    QSize GetMinInfo() const { return m_szMinWindow; }
    void SetMinInfo(int cx, int cy) { m_szMinWindow = QSize(cx, cy); }
    QSize GetMaxInfo() const { return m_szMaxWindow; }
    void SetMaxInfo(int cx, int cy) { m_szMaxWindow = QSize(cx, cy); }
    void SetWindowAttribute(const QString& name, const QString& value);

    // --- Fonts: by id; -1 or an unknown id gives the default font ---
    void AddFont(int id, const QString& face, int size, bool bold, bool underline, bool italic, bool isDefault);
    QFont GetFont(int id) const;
    bool HasFont(int id) const { return m_fonts.count(id) != 0; }
    DWORD GetDefaultFontColor() const { return m_dwDefaultFontColor; }
    void SetDefaultFontColor(DWORD color) { m_dwDefaultFontColor = color; }
    DWORD GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
    // The face list used for a layout face: the face itself, then installed
    // faces with Chinese glyphs.
    static QStringList FontFamilies(const QString& face);

    // --- Default attributes by control class ("Button", ...) ---
    void AddDefaultAttributeList(const QString& controlClass, const QString& attributes);
    QString GetDefaultAttributeList(const QString& controlClass) const;

    // --- The layout tree ---
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_pRoot; }
    // Registers control (and its descendants) with this manager.
    void InitControls(CControlUI* control, CControlUI* parent = nullptr);
    // Forgets everything about a control that is going away.
    void ReapObjects(CControlUI* control);
    // Deletes a control (with its children) that has left the tree. While
    // an event or notification is being handled, which may have come from
    // that very control, it is detached now and deleted once the event loop
    // is back.
    void ReleaseControl(CControlUI* control);
    void RegisterName(CControlUI* control);
    CControlUI* FindControl(const CDuiString& name) const;
    CControlUI* FindControl(QPoint pt) const;
    CControlUI* FindSubControlByName(CControlUI* parent, const CDuiString& name) const;

    void NeedUpdate();
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    // Lays the tree out now if it needs it (raising "windowinit" the first
    // time).
    void UpdateLayout();
    void Invalidate(const QRect& rc);
    void Invalidate();
    void Paint(QPainter& painter, const QRect& rcPaint);

    // --- Focus, timers, option groups ---
    CControlUI* GetFocus() const { return m_pFocus; }
    void SetFocus(CControlUI* control);
    CControlUI* GetHot() const { return m_pEventHover; }
    // Moves the focus to the next (or, backward, the previous) control that
    // Tab stops at, in layout order and round; that focus is shown as a
    // ring. False when no visible, enabled control takes it.
    bool MoveFocus(bool forward);
    // Tab or Shift+Tab without other modifiers moves the focus (MoveFocus)
    // and is taken: true. Any other key, or keyboard navigation off: false.
    bool HandleTabKey(const QKeyEvent& key);
    // The focus came from the keyboard (until the next mouse press): drawn
    // as a ring, and Space and Return go to the focused control.
    bool IsFocusVisible() const { return m_bFocusVisible && m_pFocus != nullptr; }
    void HideFocusRing();
    // Off while the controls are covered (a picture over the whole window):
    // Tab moves no ring and every key goes to the window's own handling.
    void SetKeyboardNavigation(bool enabled);
    bool SetTimer(CControlUI* control, UINT timerId, UINT elapse);
    bool KillTimer(CControlUI* control, UINT timerId);
    void KillTimer(CControlUI* control);
    bool AddOptionGroup(const QString& group, CControlUI* control);
    const std::vector<CControlUI*>* GetOptionGroup(const QString& group) const;
    void RemoveOptionGroup(const QString& group, CControlUI* control);

    // --- Notifications and filters ---
    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    void SendNotify(TNotifyUI& msg);
    void SendNotify(CControlUI* control, const CDuiString& type, WPARAM wParam = 0, LPARAM lParam = 0);
    bool AddPreMessageFilter(IMessageFilterUI* filter);
    bool RemovePreMessageFilter(IMessageFilterUI* filter);
    // Offers a window message to the filters; true when one handled it.
    bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // --- Input from the widget (mouse, wheel, leave, timers, keys) ---
    // Keys: Tab and Backtab move the focus; other keys go to the control
    // whose focus is visible. False for keys nobody took.
    bool HandleWidgetEvent(QEvent* event);

    // Runs the thread's message loop until the quit message; returns its
    // exit code.
    static int MessageLoop();

private:
    class TimerHost;
    struct TimerInfo {
        CControlUI* control;
        UINT id;
    };
    void OnTimer(int qtTimerId);
    void SetHot(CControlUI* control, QPoint pt);
    void InvalidateFocusRing();

    QWidget* m_widget = nullptr;
    CWindowWnd* m_window = nullptr;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    bool m_bUpdateNeeded = true;
    bool m_bFirstLayout = true;
    bool m_bInLayout = false;
    bool m_bShuttingDown = false;
    bool m_bFocusVisible = false;
    bool m_bKeyboardNavigation = true;
    int m_iDispatchDepth = 0; // events and notifications being handled
    friend struct DispatchScope;
    QSize m_szInitWindowSize;
    QMargins m_rcCaption;
    QMargins m_rcSizeBox;
    QSize m_szRoundCorner;
    QSize m_szMinWindow;
    QSize m_szMaxWindow;
    DWORD m_dwDefaultFontColor = 0xFF000000;
    DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
    std::map<int, QFont> m_fonts;
    int m_defaultFontId = -1;
    QFont m_defaultFont;
    QHash<QString, QString> m_defaultAttributes;
    QHash<QString, CControlUI*> m_names;
    std::map<QString, std::vector<CControlUI*>> m_optionGroups;
    std::unique_ptr<TimerHost> m_timerHost;
    std::map<int, TimerInfo> m_timers;
    std::vector<INotifyUI*> m_notifiers;
    std::vector<IMessageFilterUI*> m_preFilters;
};

} // namespace DuiLib
