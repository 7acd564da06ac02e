/*
 * Custom controls for a DuiLib-style interface drawn with Qt, and the builder callback that
 * creates them from layout tags. CLoadingUI steps through frames of a vertical image strip on a
 * manager timer. CChildLayoutExUI builds its child from an XML file through the same callback, so
 * nested layouts can use these tags too. CWndUI::CreateHosting places a HostedWindow, a widget
 * that paints a QImage handed to it, and attaches it to the control. CCircleProgressUI draws its
 * value as an arc, and CWebBrowserExUI turns a script's JsInvoke call into a "webbrowser"
 * notification.
 */
#include "ui/custom_controls.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

using namespace DuiLib;

namespace {

QString Q(const CDuiString& text)
{
    return QString::fromStdU16String(text);
}

QWidget* WidgetOf(HWND window)
{
    auto* wnd = dynamic_cast<CWindowWnd*>(window);
    return wnd != nullptr ? wnd->GetWidget() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- CLoadingUI

LPCTSTR CLoadingUI::GetClass() const
{
    return u"CLoadingUI";
}

void CLoadingUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == u"frame") {
        stripFrames = Q(value).toInt();
    } else if (name == u"loadingimg") {
        stripImage = value;
    }
    // Recognised attributes still go to the base, so the common ones apply as well.
    CControlUI::SetAttribute(name, value);
}

void CLoadingUI::DoInit()
{
    // Hidden until Start makes it visible.
    SetVisible(false);
}

void CLoadingUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
        // Wraps to the first frame: with 4 frames, frame 3 is followed by 0. A strip with no frame
        // count stays on frame 0 rather than dividing by zero.
        frameIndex = stripFrames != 0 ? (frameIndex + 1) % stripFrames : 0;
        ShowFrame();
    }
    CControlUI::DoEvent(event);
}

void CLoadingUI::Start()
{
    // A second Start keeps the running animation instead of rewinding it.
    if (started) {
        return;
    }
    SetVisible(true);
    started = true;
    frameIndex = 0;
    ShowFrame();
    // Without a manager the first frame is shown but never advances.
    if (m_pManager != nullptr) {
        m_pManager->SetTimer(this, kTimerId, kTimerPeriodMs);
    }
}

void CLoadingUI::ShowFrame()
{
    const int w = GetFixedWidth();
    const int h = GetFixedHeight();
    // The source rectangle's last two numbers are the right and bottom edges, not a size: frame 2
    // of 20-pixel frames takes rows 40 to 60 across the full width.
    const QString image = QStringLiteral("file='%1' source='%2,%3,%4,%5'")
                              .arg(Q(stripImage))
                              .arg(0)
                              .arg(frameIndex * h)
                              .arg(w)
                              .arg(frameIndex * h + h);
    SetBkImage(image.toStdU16String());
}

// ---------------------------------------------------------- CChildLayoutExUI

LPCTSTR CChildLayoutExUI::GetClass() const
{
    return u"CChildLayoutExUI";
}

void CChildLayoutExUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == u"xmlfile") {
        xmlFile = value;
    }
    CChildLayoutUI::SetAttribute(name, value);
}

void CChildLayoutExUI::DoInit()
{
    // Without a file or a manager, nothing is built.
    if (xmlFile.empty() || m_pManager == nullptr) {
        return;
    }
    // The extended callback lets the child file create the custom tags handled below.
    DialogBuilderCallbackEx callback(m_pManager->GetPaintWindow(), m_pManager);
    BuildChild(xmlFile, &callback);
}

// -------------------------------------------------------------- HostedWindow

HostedWindow::HostedWindow(QWidget* parent, const QString& title)
    : QWidget(parent)
{
    setWindowTitle(title);
    // The picture covers the whole window: nothing under it needs drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void HostedWindow::ShowPicture(QImage picture)
{
    picture_ = std::move(picture);
    // repaint draws at once rather than queuing an update, so the frame is on screen when this
    // returns.
    repaint();
}

QImage& HostedWindow::Canvas()
{
    // A new image is made only when the size or format differs; its pixels are then uninitialised,
    // so the caller must fill the whole canvas before ShowCanvas.
    if (picture_.size() != size() || picture_.format() != QImage::Format_RGB32) {
        picture_ = QImage(size(), QImage::Format_RGB32);
    }
    return picture_;
}

void HostedWindow::ShowCanvas()
{
    repaint();
}

void HostedWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        // Qt's raster engine hands a large image copy to its thread pool in
        // pieces; for a plain copy the hand-over costs more processor time
        // than the copy itself (0.3 ms a 935 x 620 frame on the pool's
        // threads, against 0.07 ms for the copy). Bands of at most 32K
        // pixels stay on this thread.
        const QRect shown = event->rect() & picture_.rect();
        // A 935-pixel-wide picture gives bands of 32768 / 935 = 35 rows (32725 pixels). A picture
        // wider than 32768 pixels still gets one row per band.
        const int band = std::max(1, 32768 / std::max(1, picture_.width()));
        for (int y = shown.top(); y <= shown.bottom(); y += band) {
            // The last band is cut to the rows that remain in the repainted area.
            const QRect rows(shown.left(), y, shown.width(), std::min(band, shown.bottom() + 1 - y));
            painter.drawImage(rows.topLeft(), picture_, rows);
        }
        // A window grown since the picture was made shows black beyond it
        // until the next frame.
        if (picture_.width() < width()) {
            painter.fillRect(picture_.width(), 0, width() - picture_.width(), height(), Qt::black);
        }
        if (picture_.height() < height()) {
            painter.fillRect(0, picture_.height(), width(), height() - picture_.height(), Qt::black);
        }
    }
    ++paints_;
}

// -------------------------------------------------------------------- CWndUI

bool CWndUI::Attach(QWidget* window)
{
    // A null window is refused before the base is asked.
    return window != nullptr && CNativeWindowUI::Attach(window);
}

CWndUI* CWndUI::CreateHosting(CPaintManagerUI* manager, QWidget* parent, const QString& title, QRect rc)
{
    auto* control = new CWndUI;
    // With neither a parent nor a manager, the control is returned with no window attached;
    // callers check GetHostedWindow.
    if (parent == nullptr && manager != nullptr) {
        parent = manager->GetPaintWidget();
    }
    if (parent != nullptr) {
        auto* window = new HostedWindow(parent, title);
        window->setGeometry(rc);
        window->show();
        control->Attach(window);
    }
    return control;
}

// --------------------------------------------------------- CCircleProgressUI

LPCTSTR CCircleProgressUI::GetClass() const
{
    return u"CircleProgress";
}

int CCircleProgressUI::SweepDegrees() const
{
    const int range = m_nMax - m_nMin;
    if (range == 0) {
        return 0;
    }
    // Range 0 to 100 at value 25 gives 0.25 × 360 = 90 degrees. An empty range returns 0 and so
    // avoids a division by zero.
    return static_cast<int>(static_cast<float>(m_nValue) / static_cast<float>(range) * 360.0f);
}

void CCircleProgressUI::PaintStatusImage(QPainter& painter)
{
    // The plain control's state images, not the bar of the progress base.
    CControlUI::PaintStatusImage(painter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(255, 0, 0, 255), 2));
    // Inset 10 pixels on the left, 9 on top and 12 on the right and bottom: a 100 × 100 item gives
    // a 78 × 78 box.
    const QRect box(m_rcItem.left() + 10, m_rcItem.top() + 9, m_rcItem.width() - 22, m_rcItem.height() - 22);
    // Clockwise from three o'clock, in sixteenths of a degree.
    painter.drawArc(box, 0, -SweepDegrees() * 16);
    painter.restore();
}

// ----------------------------------------------------------- CWebBrowserExUI

LPCTSTR CWebBrowserExUI::GetClass() const
{
    return u"UIWebBrowserEx";
}

long CWebBrowserExUI::GetIdOfName(const std::u16string& name) const
{
    // Only JsInvoke resolves; any other name gets -1.
    return name == u"JsInvoke" ? kJsInvokeId : -1;
}

long CWebBrowserExUI::Invoke(long dispatchId, bool interfaceIsNull, const std::vector<ScriptArg>& args)
{
    if (!interfaceIsNull) {
        // Calls that carry an interface are refused as invalid arguments.
        return kScriptInvalidArg;
    }
    if (dispatchId == kJsInvokeId && args.size() == 1 && std::holds_alternative<std::u16string>(args[0])) {
        // The string goes out on the heap, its pointer in the notification's WPARAM. When there is
        // no manager to send it, it is freed here.
        auto* text = new std::u16string(std::get<std::u16string>(args[0]));
        if (m_pManager != nullptr) {
            m_pManager->SendNotify(this, u"webbrowser", reinterpret_cast<WPARAM>(text), 0);
        } else {
            delete text;
        }
        return kScriptOk;
    }
    // A JsInvoke call with other arguments reports success and does nothing.
    return dispatchId == kJsInvokeId ? kScriptOk : kScriptUnknownName;
}

// --------------------------------------------------- DialogBuilderCallbackEx

CControlUI* DialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass)
{
    const std::u16string_view tag(pstrClass);
    if (tag == u"CircleProgress") {
        return new CCircleProgressUI;
    }
    if (tag == u"ChildLayoutEx") {
        return new CChildLayoutExUI;
    }
    if (tag == u"WebBrowserEx") {
        return new CWebBrowserExUI;
    }
    if (tag == u"WndMediaDisplay") {
        return CWndUI::CreateHosting(
            manager_, WidgetOf(parentWindow_), QStringLiteral("WndMediaDisplay"), kVideoHostRect);
    }
    if (tag == u"WndRecodeTime") {
        CWndUI* control = CWndUI::CreateHosting(
            manager_, WidgetOf(parentWindow_), QStringLiteral("WndRecodeTime"), QRect(792, 80, 84, 18));
        // A child window cannot be translucent on its own here; the label it
        // carries is drawn at half strength instead.
        if (control->GetHostedWindow() != nullptr) {
            // 128 / 255 is about 0.5.
            control->GetHostedWindow()->setWindowOpacity(128.0 / 255.0);
        }
        return control;
    }
    // Any other tag gets nullptr.
    return nullptr;
}
