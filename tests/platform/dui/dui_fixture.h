// Fixtures of the window toolkit's tests: the application object, event
// pumping, and a window built from the test skin that records what reaches
// it.
#pragma once

#include "platform/dui/dui.h"

#include <QApplication>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dui_test {

QApplication& App();
// Processes events for about ms milliseconds (at least once).
void Pump(int ms = 0);
// Processes events until done() or timeoutMs; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// The left button pressed at from, moved to to and released there (widget
// coordinates), as a user drags.
void Drag(QWidget* widget, QPoint from, QPoint to);

// A nested layout built with the window's own control factory, as the
// system's page container does.
class ChildLayoutX : public DuiLib::CChildLayoutUI {
public:
    explicit ChildLayoutX(DuiLib::IDialogBuilderCallback* callback)
        : callback_(callback)
    {
    }
    void DoInit() override;

private:
    DuiLib::IDialogBuilderCallback* callback_;
};

// A receiver of one page's notifications (registered as a virtual window).
class TestPage : public DuiLib::CNotifyPump {
public:
    DUI_DECLARE_MESSAGE_MAP()
    void OnClick(DuiLib::TNotifyUI& msg) { clicks.push_back(msg.pSender->GetName()); }
    std::vector<std::u16string> clicks;
};

struct Note {
    std::u16string type;
    std::u16string sender;
    WPARAM wParam;
    LPARAM lParam;
};

class TestWindow : public DuiLib::WindowImplBase {
public:
    explicit TestWindow(std::u16string skin = u"TestMain.xml")
        : skin_(std::move(skin))
    {
    }

    DUI_DECLARE_MESSAGE_MAP()

    // Creates the native window (hidden unless visible) and pumps once.
    void CreateHidden(HWND owner = nullptr);
    void CreateShown(HWND owner = nullptr);

    template<typename T> T* Find(const char16_t* name) { return dynamic_cast<T*>(m_PaintManager.FindControl(name)); }
    DuiLib::CControlUI* Find(const char16_t* name) { return m_PaintManager.FindControl(name); }
    size_t Count(const std::u16string& type, const std::u16string& sender = u"") const;

    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    std::vector<Note> notes;
    std::vector<UINT> messages;
    int windowInits = 0;
    QRect rootAtInit;
    // Answers custom messages when set.
    std::function<LRESULT(UINT, WPARAM, LPARAM, DuiLib::BOOL&)> onMessage;
    // Runs inside the click notification, before the record.
    std::function<void(DuiLib::TNotifyUI&)> onClick;

    // Keys that reached the window's own handling (Qt::Key).
    std::vector<int> keys;
    bool OnKeyDown(const QKeyEvent& key) override;

    void Record(DuiLib::TNotifyUI& msg);
    void OnWindowInit(DuiLib::TNotifyUI& msg);
    void OnClick(DuiLib::TNotifyUI& msg) override;

protected:
    DuiLib::CDuiString GetWindowClassName() const override { return u"TestWindow"; }
    DuiLib::CDuiString GetSkinFile() override { return skin_; }
    DuiLib::UILIB_RESOURCETYPE GetResourceType() const override { return DuiLib::UILIB_ZIPRESOURCE; }
    int GetResourceID() const override { return 129; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, DuiLib::BOOL& bHandled) override;

private:
    std::u16string skin_;
};

} // namespace dui_test
