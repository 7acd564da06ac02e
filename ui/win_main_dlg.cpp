/*
 * Runs the program's main window. It builds the camera session with its USB, WiFi and routing
 * parts, the four pages hosted as virtual windows, and the language, recording, live-view and
 * WiFi-picture helpers that share the paint manager. Workers reach the window through custom
 * messages that HandleMessage hands to the session and the helpers. Clicks, selections and the
 * recording clock's timer arrive through the toolkit's message map. OnWindowInit finds the
 * controls and wires the helpers' callbacks before it calls session.start(). Shutdown, reached
 * through the close button or the destructor, runs once and stops the workers before the window
 * goes.
 */
#include "ui/win_main_dlg.h"

#include "app/app_context.h"
#include "app/common.h"
#include "app/crash_dump.h"
#include "app/messages.h"
#include "platform/system/dialogs.h"
#include "ui/custom_controls.h"
#include "ui/language_texts.h"
#include "ui/startup.h"
#include "ui/win_select_dev.h"

#include <QCoreApplication>
#include <QWidget>

#include <chrono>
#include <thread>

using namespace DuiLib;

// ---------------------------------------------------------------- WinMainDlg

DUI_BEGIN_MESSAGE_MAP(WinMainDlg, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, OnWindowInit)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_TIMER, OnTimer)
DUI_END_MESSAGE_MAP()

WinMainDlg::WinMainDlg(AppContext& context, wifi::CameraEndpoints endpoints, CameraWatcher::Probe probe)
    : session(context, *this, std::move(endpoints), std::move(probe))
    , usbCamera(session.usb())
    , wifiCamera(session.wifi())
    , camera(session.router())
    , pageHome(std::make_unique<PageHome>())
    , pageHelp(std::make_unique<PageHelp>())
    , pageTellUs(std::make_unique<PageTellUs>())
    , context_(context)
    , language_(context, m_PaintManager)
    , recording_(context, camera, wifiCamera, m_PaintManager, recordElapsedMs, recordPath)
    , liveView_(context, camera, m_PaintManager)
    , wifiView(wifiCamera.stream, m_PaintManager, frameCount, zoomLevel)
{
    pageSetting = std::make_unique<PageSetting>(context, camera, session);
    // The Tell-us page opens its addresses through the live view.
    pageTellUs->open = [this](const std::u16string& url) { liveView_.OpenAddress(url); };
    // Registered under the same four names the destructor removes. The pages get the paint manager
    // so that they can find their controls.
    AddVirtualWnd(u"vw_home", pageHome.get());
    AddVirtualWnd(u"vw_setting", pageSetting.get());
    AddVirtualWnd(u"vw_help", pageHelp.get());
    AddVirtualWnd(u"vw_tellus", pageTellUs.get());
    pageHome->SetPaintMagager(&m_PaintManager);
    pageSetting->SetPaintMagager(&m_PaintManager);
    pageHelp->SetPaintMagager(&m_PaintManager);
    pageTellUs->SetPaintMagager(&m_PaintManager);
}

WinMainDlg::~WinMainDlg()
{
    // The program closes through the close button; an owner that destroys
    // the window instead stops what reaches back into it all the same.
    Shutdown();
    // Shutdown has already returned at once if CloseProgram ran it first.
    RemoveVirtualWnd(u"vw_home");
    RemoveVirtualWnd(u"vw_setting");
    RemoveVirtualWnd(u"vw_help");
    RemoveVirtualWnd(u"vw_tellus");
}

void WinMainDlg::Shutdown()
{
    // Guards against a second run when CloseProgram and then the destructor both call it.
    if (closing_) {
        return;
    }
    closing_ = true;
    // First, so that no worker waits for this window's answer any more:
    // each one's sends now return at once and the joins below end.
    BeginClose();
    // Gone from the screen at once; no click reaches it while it joins.
    ShowWindow(false, false);
    // Unregistered before the workers stop, so that no more device arrivals reach OnDeviceChange.
    if (devNotify != nullptr) {
        sys::UnregisterDeviceNotification(devNotify);
        devNotify = nullptr;
    }
    // A recording ended, every worker joined while this window keeps
    // answering the toolkit (a worker may wait for a message box, which a
    // closing owner answers without showing it), the USB camera closed
    // before usbVideo_, through which its capture thread paints, goes. The
    // WiFi recording's clock first: the file gets its pictures up to now.
    recording_.StopClock();
    session.close();
    // Their timers look into this window, whose widgets go only later.
    delete choiceOffers_;
    // Nulled so that code which checks these pointers after Shutdown finds nothing to use.
    choiceOffers_ = nullptr;
    delete frozenMark_;
    frozenMark_ = nullptr;
}

void WinMainDlg::CloseProgram()
{
    // Every worker is joined before the message loop ends, so that the
    // process ends by returning from it.
    Shutdown();
    // The quit message comes only after Shutdown has returned, so the loop ends with no worker
    // left.
    DuiLib::PostQuitMessage(0);
}

// Runs stop on a helper thread while this thread keeps handling Qt events in 10 ms slices with 1
// ms pauses. A stop that waits for this window's answers can therefore finish. Returns only after
// the helper thread is joined.
void WinMainDlg::whileAnswering(const std::function<void()>& stop)
{
    std::atomic<bool> stopped {false};
    std::thread stopper([&] {
        stop();
        stopped.store(true);
    });
    // The flag is set only after stop returns, so the loop cannot end while stop is still running.
    while (!stopped.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopper.join();
}

CControlUI* WinMainDlg::CreateControl(LPCTSTR pstrClass)
{
    const std::u16string_view tag(pstrClass);
    if (tag == u"ChildLayoutEx") {
        return new CChildLayoutExUI;
    }
    if (tag == u"WebBrowserEx") {
        return new CWebBrowserExUI;
    }
    if (tag == u"WndMediaDisplay" || tag == u"WndRecodeTime") {
        // Both media tags become a hosted Qt window with an empty rectangle; the layout sizes it
        // later.
        return CWndUI::CreateHosting(&m_PaintManager, GetWidget(), QString::fromUtf16(pstrClass), QRect());
    }
    return nullptr;
}

// Cases that break still reach the base. The double click and the two restore branches of
// WM_SYSCOMMAND return by themselves.
LRESULT WinMainDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_SELECT_PAGE:
        SelectPage(wParam);
        break;
    case WM_FILL_FORMATS:
        // wParam carries the address of a map owned by the sender. FillFormats accepts null and
        // then leaves an empty, enabled list.
        FillFormats(reinterpret_cast<const std::map<std::u16string, FormatRecord>*>(wParam));
        break;
    case WM_WIFI_CAMERA_FOUND:
        OnWifiCameraFound();
        break;
    case WM_WIFI_CAMERA_LOST:
        OnWifiCameraLost();
        break;
    case WM_USB_CAMERA_LOST:
        OnUsbCameraLost();
        break;
    case WM_GRAPH_EVENT:
        OnGraphEvent();
        break;
    case WM_DEVICECHANGE:
        OnDeviceChange(wParam, lParam);
        break;
    case WM_SET_WIFI:
        session.setWifi(context_.wifiName, context_.wifiPassword);
        break;
    case WM_WIFI_FRAME:
        wifiView.OnFrameMessage(wndMedia);
        break;
    case WM_CAMERA_RECORD_START:
        // A start request made while no recording runs and the picture stands is refused with a
        // message; every other request goes to the recorder.
        if (recordElapsedMs.load() == 0 && PictureStands()) {
            TellNoPicture(true);
        } else {
            recording_.OnCameraRecordStart();
        }
        break;
    case WM_NO_PICTURE:
        TellNoPicture(false);
        break;
    case WM_CAMERA_RECORD_STOP:
        recording_.OnCameraRecordStop();
        break;
    case WM_SET_ZOOM:
        // exchange serves as an atomic store; the old level is dropped.
        zoomLevel.exchange(static_cast<int32_t>(wParam));
        break;
    case WM_WIFI_SET_DONE:
        if (CControlUI* edit = m_PaintManager.FindControl(u"edt_wifipasswd")) {
            edit->SetText(u"");
        }
        break;
    case WM_HIDE_VIDEO:
        HideVideo();
        break;
    case WM_UNHIDE_VIDEO:
        UnhideVideo();
        break;
    case WM_RESET_FRAME_COUNT:
        frameCount.exchange(0);
        break;
    case WM_SNAPSHOT_FAILED:
        // Failures are counted before the live view reports, so the report can see the new count.
        ++failedSnapshots;
        liveView_.OnSnapshotMessage();
        break;
    case WM_SNAPSHOT_SAVED:
        liveView_.OnSnapshotMessage();
        break;
    case WM_RECORDING_FAILED:
        recording_.OnRecordingFailed();
        break;
    case WM_RECORDING_NEXT_FILE:
        recording_.OnNextFile();
        break;
    case WM_SIZE:
        liveView_.OnWindowSized(maximized);
        break;
    case WM_NCLBUTTONDBLCLK:
        // A double click on the header does what the maximise button does.
        if (wParam == HTCAPTION && !liveView_.IsFullScreen()) {
            ToggleMaximized();
        }
        // Returning 0 keeps the double click from the base, so the system does not maximise on its
        // own.
        return 0;
    case WM_ACTIVATE_MAIN:
        ActivateMain();
        break;
    case WM_SYSCOMMAND:
        // ToggleMaximized restores with lParam 1, so these two branches see only restores that
        // carry lParam 0.
        if (wParam == SC_RESTORE && lParam == 0 && liveView_.IsFullScreen()) {
            // Brought back while in full screen: the picture covers the
            // window again, whatever layout the window had before.
            const LRESULT result = WinDuiBase::HandleMessage(uMsg, wParam, lParam);
            liveView_.OnWindowSized(maximized);
            return result;
        }
        if (wParam == SC_RESTORE && lParam == 0 && maximized) {
            // Brought back from the task bar while maximised: the base
            // restores, then the video host is put back to the full size.
            const LRESULT result = WinDuiBase::HandleMessage(uMsg, wParam, lParam);
            const QRect video = MaximizedVideoRect();
            // The host moves before the camera is told the new size, so the picture fills the full
            // area at once.
            MoveVideoHost(video);
            camera.resizeVideo(video.width(), video.height());
            return result;
        }
        break;
    default:
        break;
    }
    return WinDuiBase::HandleMessage(uMsg, wParam, lParam);
}

// The order matters: controls are found and callbacks wired before session.start(), which can
// already send messages that use them.
void WinMainDlg::OnWindowInit(TNotifyUI&)
{
    tabTellUs = Find<CTabLayoutUI>(u"tab_TellUsPage");
    tabHelp = Find<CTabLayoutUI>(u"tab_HelpPage");
    language_.SelectStored();
    RetellNoPicture();
    TellAboutFiles();
    // Before the first look for USB cameras, so that none plugged in after
    // it goes unnoticed.
    const sys::DEV_BROADCAST_DEVICEINTERFACE_W captureDevices {
        sizeof(sys::DEV_BROADCAST_DEVICEINTERFACE_W), sys::DBT_DEVTYP_DEVICEINTERFACE, 0, sys::KSCATEGORY_CAPTURE, {0}};
    // The handle is kept so that Shutdown can unregister it.
    devNotify = sys::RegisterDeviceNotification(GetHWND(), &captureDevices, sys::DEVICE_NOTIFY_WINDOW_HANDLE);
    tabMain = Find<CTabLayoutUI>(u"tab_main");
    layoutBk = m_PaintManager.FindControl(u"layout_bk");
    wndMedia = Find<CWndUI>(u"WndMedia");

    CControlUI* picture = m_PaintManager.FindControl(u"edt_picture");
    if (picture != nullptr) {
        // The folder is shown and also made the save folder, so shown and used folders agree from
        // the start.
        const std::u16string folder = context_.PictureFolder();
        picture->SetText(folder);
        context_.SetSaveFolder(folder);
    }
    if (CControlUI* name = m_PaintManager.FindControl(u"edt_wifiname")) {
        name->SetText(context_.wifiName);
    }
    if (CControlUI* password = m_PaintManager.FindControl(u"edt_wifipasswd")) {
        password->SetText(context_.wifiPassword);
    }
    auto* chinese = Find<COptionUI>(u"chk_Chinese");
    auto* english = Find<COptionUI>(u"chk_English");
    // English is chosen only when the language is nonzero and both options exist; otherwise
    // Chinese is selected if its option exists.
    if (context_.language != 0 && chinese != nullptr && english != nullptr) {
        english->Selected(true);
    } else if (chinese != nullptr) {
        chinese->Selected(true);
    }

    QWidget* video = wndMedia != nullptr ? wndMedia->GetHostedWindow() : nullptr;
    if (video != nullptr) {
        // lower() puts the video widget at the bottom of its siblings' stacking order.
        video->lower();
    }
    if (wndMedia != nullptr && wndMedia->Hosted() != nullptr) {
        // usbVideo_ exists only with a hosted window; every later use checks it.
        usbVideo_ = std::make_unique<UsbVideoHost>(wndMedia->Hosted());
    }
    liveView_.Attach(*this, wndMedia);
    // Merges the pending snapshot reports of both cameras, USB first, leaving neither queue
    // holding them.
    liveView_.takeSnapshotReports = [this] {
        std::vector<SnapshotReports::Report> reports = usbCamera.grabberCallback.snapshots.take();
        for (SnapshotReports::Report& report : wifiCamera.stream.snapshots.take()) {
            reports.push_back(std::move(report));
        }
        return reports;
    };
    // An empty path when no recording runs.
    liveView_.recordingPath = [this] { return context_.recording.load() ? recordPath : std::u16string(); };
    liveView_.takePictureNow = [this] { TakePicture(); };
    if (usbVideo_) {
        usbVideo_->setView(&liveView_.Options());
    }
    wifiView.SetView(&liveView_.Options());
    // The cause passed on is whatever recordingEndCause_ holds when the recording ends; see
    // showUsbLost and showWifiLost.
    recording_.onEnded = [this](const std::u16string& path, const RecordingEnd& end) {
        liveView_.OnClock(u"");
        liveView_.OnRecordingEnded(path, end, recordingEndCause_);
    };
    recording_.onNotStarted = [this](const std::u16string& folder, const std::string& reason) {
        liveView_.OnRecordingNotStarted(folder, reason);
    };
    // Stored atomically so that worker threads can read the window to notify.
    recording_.notifyWindow.store(GetHWND());
    recording_.english = [this] { return context_.language.load() != 0; };
    // Both timing hooks give -1 when no timed capture is set.
    recording_.timeLeftMs = [this]() -> int64_t {
        const TimedCapture* timed = liveView_.Captures().Timed();
        return timed != nullptr ? timed->RecordingLeftMs() : -1;
    };
    recording_.nextPictureMs = [this]() -> int64_t {
        const TimedCapture* timed = liveView_.Captures().Timed();
        return timed != nullptr ? timed->NextPictureMs() : -1;
    };
    // A change of series also repaints the clock with its current text.
    liveView_.seriesChanged = [this] {
        recording_.OnSeriesChanged();
        if (CControlUI* clock = m_PaintManager.FindControl(u"lab_Recodetime")) {
            liveView_.OnClock(clock->GetText());
        }
    };
    // The last argument tells the session whether a media host exists.
    session.attach(GetHWND(), usbVideo_.get(), wndMedia != nullptr);
    AttachFieldParts();
    // The USB camera looked for at launch (StartUsbAtLaunch), the WiFi
    // camera's button channel and watcher started.
    session.start();
}

void WinMainDlg::OnDeviceChange(WPARAM event, LPARAM header)
{
    // The header is read only after the event is checked to be an arrival.
    const auto* notice = reinterpret_cast<const sys::DEV_BROADCAST_HDR*>(header);
    // Only device-interface arrivals while not closing start a new look for USB cameras; every
    // other event is ignored here.
    if (event == sys::DBT_DEVICEARRIVAL && notice != nullptr
        && notice->dbch_devicetype == sys::DBT_DEVTYP_DEVICEINTERFACE && !closing_) {
        DetectUsbCamera();
    }
}

bool WinMainDlg::selectionOpen()
{
    // Finds the selection window by its class name and title, the ones runSelection creates it
    // with.
    return CWindowWnd::FindWindow(u"WinSelectDev", u"WinSelectDev") != nullptr;
}

void WinMainDlg::refreshSelection()
{
    if (CWindowWnd* open = CWindowWnd::FindWindow(u"WinSelectDev", u"WinSelectDev")) {
        // Posts the addresses of this window's chosen device and device list, not copies of them.
        sys::PostMessage(open->GetHWND(), WM_REFRESH_DEVICES, reinterpret_cast<WPARAM>(&usbCamera.chosenDevice),
            reinterpret_cast<LPARAM>(&usbCamera.capture().devices));
    }
}

// Returns -1 when the selection window cannot be created; otherwise returns the value its modal
// loop ends with.
int32_t WinMainDlg::runSelection()
{
    // Lives on this stack frame, so the selection exists only while RunModal runs.
    WinSelectDev selection(context_, usbCamera.chosenDevice, usbCamera.capture().devices);
    if (selection.Create(GetHWND(), u"WinSelectDev", WinSelectDev::kStyle, 0, 0) == nullptr) {
        return -1;
    }
    selection.CenterWindow();
    return static_cast<int32_t>(selection.RunModal());
}

// Resets the window for a USB camera that is gone. The placeholder shows the no-camera text, the
// settings page opens up, the recording ends as unplugged, and the home page is shown on a black
// placeholder.
void WinMainDlg::showUsbLost()
{
    noVideo = true;
    ShowNoPicture(NoPicture::NoCamera);
    if (CControlUI* settings = m_PaintManager.FindControl(u"opt_cfg")) {
        settings->SetEnabled(true);
    }
    // ResetAfterUsbLoss: the picture left, the file finished, the clock
    // stopped and emptied, the record option cleared, the formats gone.
    liveView_.OnPictureLeft();
    // The cause is set only around EndWithCamera, so onEnded reports the unplug and later ends
    // read as stops by the user.
    recordingEndCause_ = RecordingEndCause::CameraUnplugged;
    recording_.EndWithCamera();
    recordingEndCause_ = RecordingEndCause::Stopped;
    auto* combo = Find<CComboUI>(u"combo_format");
    if (combo != nullptr) {
        // The format list is disabled here and emptied only at the end.
        combo->SetEnabled(false);
    }
    if (tabMain != nullptr) {
        tabMain->SelectItem(0);
    }
    if (auto* home = Find<COptionUI>(u"opt_home")) {
        home->Selected(true);
    }
    if (CControlUI* clock = m_PaintManager.FindControl(u"lab_Recodetime")) {
        clock->SetText(u"");
    }
    if (CControlUI* placeholder = m_PaintManager.FindControl(u"btn_playbk")) {
        placeholder->SetVisible(true);
        placeholder->SetBkColor(0xFF000000);
    }
    if (wndMedia != nullptr) {
        wndMedia->SetVisible(false);
        wndMedia->SetBkColor(0xFF000000);
    }
    if (combo != nullptr) {
        combo->RemoveAll();
    }
}

// Deselection notices are ignored, so only a newly selected option acts; senders that are not
// options always pass.
void WinMainDlg::OnSelectChanged(TNotifyUI& msg)
{
    const std::u16string name = msg.pSender->GetName();
    auto* option = dynamic_cast<COptionUI*>(msg.pSender);
    if (option != nullptr && !option->IsSelected()) {
        return;
    }
    if (name == u"opt_home") {
        if (tabMain != nullptr) {
            tabMain->SelectItem(0);
        }
        if (wndMedia != nullptr) {
            // Hidden first, then shown again only when the mode has a camera, so that
            // ShowVideoHost also recomputes the inherited visibility.
            wndMedia->SetVisible(false);
            const CameraMode mode = camera.mode();
            ShowVideoHost(HasCamera(mode));
        }
        for (const char16_t* button : {u"opt_picture", u"opt_video"}) {
            if (CControlUI* control = m_PaintManager.FindControl(button)) {
                control->Invalidate();
            }
        }
        // The capture helper hears of the home page after the host's visibility is settled.
        liveView_.Captures().OnHomeShown();
    } else if (name == u"opt_cfg") {
        // Every page other than home takes the picture away from the live view first.
        liveView_.OnPictureLeft();
        if (tabMain != nullptr) {
            tabMain->SelectItem(1);
        }
        if (CControlUI* combo = m_PaintManager.FindControl(u"combo_format")) {
            combo->SetFocus();
        }
    } else if (name == u"opt_help") {
        liveView_.OnPictureLeft();
        TellAboutFiles();
        if (tabMain != nullptr) {
            tabMain->SelectItem(2);
        }
    } else if (name == u"opt_tellus") {
        liveView_.OnPictureLeft();
        if (tabMain != nullptr) {
            tabMain->SelectItem(3);
        }
    } else if (name == u"chk_Chinese" || name == u"chk_English") {
        if (name == u"chk_Chinese") {
            language_.SelectChinese();
        } else {
            language_.SelectEnglish();
        }
        liveView_.ApplyLanguage();
        RetellNoPicture();
        context_.SaveConfig();
    }
}

// Only the recording clock's timer concerns this window.
void WinMainDlg::OnTimer(TNotifyUI& msg)
{
    if (msg.pSender->GetName() == u"lab_Recodetime") {
        // The recorder ticks before the live view reads the clock's text.
        recording_.Tick();
        liveView_.OnClock(msg.pSender->GetText());
    }
}

bool WinMainDlg::OnKeyDown(const QKeyEvent& key)
{
    return liveView_.OnKeyDown(key);
}

void WinMainDlg::TakePicture()
{
    if (!HasCamera(camera.mode())) {
        liveView_.TellProblem(
            u"没有摄像头，无法拍照：请先连接摄像头", u"No camera to take a picture with: connect a camera first");
        camera.takeSnapshot();
    } else if (PictureStands()) {
        TellNoPicture(false);
    } else {
        camera.takeSnapshot();
    }
}

void WinMainDlg::OnClick(TNotifyUI& msg)
{
    const std::u16string name = msg.pSender->GetName();
    if (name == u"btn_min") {
        // Minimised through the system command, so that the base's handling runs.
        sys::SendMessage(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == u"btn_max") {
        ToggleMaximized();
    } else if (name == u"btn_close") {
        CloseProgram();
    } else if (name == u"opt_video") {
        auto* option = dynamic_cast<COptionUI*>(msg.pSender);
        // The option's state is read before the toolkit flips it, so an unselected option here
        // means the click asks to start recording.
        if (option != nullptr && !option->IsSelected() && !HasCamera(camera.mode())) {
            liveView_.TellProblem(
                u"没有摄像头，无法录像：请先连接摄像头", u"No camera to record from: connect a camera first");
            recording_.OnRecordClick(*option);
        } else if (option != nullptr && !option->IsSelected() && PictureStands()) {
            // Selected here, so that the toolkit's flip leaves it as it was.
            option->Selected(true);
            TellNoPicture(true);
        } else if (option != nullptr) {
            recording_.OnRecordClick(*option);
        }
    } else if (name == u"opt_picture") {
        liveView_.TakePicture();
    } else if (name == u"opt_directory") {
        OpenPictureFolder();
    } else if (name == u"opt_switch") {
        SwitchLens();
    } else if (name == u"opt_Scaleadd") {
        ChooseCamera();
    }
}

void WinMainDlg::OpenPictureFolder()
{
    // Disabled while the file manager is asked, against a second request
    // from an impatient double click.
    CControlUI* button = m_PaintManager.FindControl(u"opt_directory");
    if (button != nullptr) {
        button->SetEnabled(false);
    }
    liveView_.OpenFolder(context_.PictureFolder());
    if (button != nullptr) {
        button->SetEnabled(true);
    }
}

void WinMainDlg::TellAboutFiles()
{
    // The crash folder comes as ANSI and is converted. Both labels are filled, so a language
    // switch needs no refill.
    const std::u16string crashes = AnsiToWide(CrashDumpFolder());
    for (const bool english : {false, true}) {
        if (CControlUI* label = m_PaintManager.FindControl(english ? u"lab_help_files_EN" : u"lab_help_files_CN")) {
            label->SetText(
                AboutFilesText(english, ProgramVersion(), context_.PictureFolder(), ConfigFilePath(), crashes));
        }
    }
}

void WinMainDlg::SwitchLens()
{
    // Enabled again by the frame painter with the fourth frame after the
    // worker has reset the count; stays disabled when there is nothing to
    // switch to.
    if (CControlUI* button = m_PaintManager.FindControl(u"opt_switch")) {
        button->SetEnabled(false);
    }
    session.switchLens();
}

// Page 0 is home, 1 settings, 2 help and 3 tell-us; any other value selects that tab index but the
// home option. For example, page 2 selects tab 2, sets the Page_set_bk.png background and selects
// opt_help.
void WinMainDlg::SelectPage(WPARAM page)
{
    if (tabMain != nullptr) {
        tabMain->SelectItem(static_cast<int>(page));
    }
    if (page >= 1 && page <= 3 && layoutBk != nullptr) {
        layoutBk->SetBkImage(u"Page_set_bk.png");
    }
    const char16_t* option = page == 1 ? u"opt_cfg" : page == 2 ? u"opt_help" : page == 3 ? u"opt_tellus" : u"opt_home";
    if (auto* control = Find<COptionUI>(option)) {
        control->Selected(true);
    }
}

// The list is disabled while it is rebuilt. Entries are added in camera order and the one marked
// default is selected, so the list never shows a half-filled state.
void WinMainDlg::FillFormats(const std::map<std::u16string, FormatRecord>* formats)
{
    auto* combo = Find<CComboUI>(u"combo_format");
    if (combo == nullptr) {
        return;
    }
    combo->SetEnabled(false);
    combo->RemoveAll();
    // A null map leaves an empty list, which is enabled all the same.
    if (formats != nullptr) {
        int index = 0;
        for (const auto* entry : InCameraOrder(*formats)) {
            const auto& [key, record] = *entry;
            auto* element = new CListLabelElementUI;
            element->SetText(key);
            combo->AddAt(element, index);
            if (record.isDefault) {
                element->Select(true);
                combo->SelectItem(index, false, true);
            }
            ++index;
        }
    }
    combo->SetEnabled(true);
}

void WinMainDlg::HideVideo()
{
    liveView_.OnPictureLeft();
    if (wndMedia != nullptr) {
        wndMedia->SetVisible(false);
    }
    // The placeholder shows with no text, so nothing but black stands in for the video.
    ShowPlaceholder(u"");
    noVideo = true;
}

void WinMainDlg::UnhideVideo()
{
    // Does nothing unless the video was hidden, so a repeated message changes nothing.
    if (!noVideo) {
        return;
    }
    if (CControlUI* placeholder = m_PaintManager.FindControl(u"btn_playbk")) {
        placeholder->SetVisible(false);
    }
    ShowVideoHost(true);
    noVideo = false;
}

void WinMainDlg::ShowPlaceholder(const std::u16string& text)
{
    if (CControlUI* placeholder = m_PaintManager.FindControl(u"btn_playbk")) {
        placeholder->SetVisible(true);
        placeholder->SetText(text);
    }
}

void WinMainDlg::ActivateMain()
{
    ShowWindow(true, true);
    // Restored only when minimised, so that a visible window keeps its size.
    if (IsIconic()) {
        sys::SendMessage(GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    SetForegroundWindow();
}

// Switches to the home page and shows the WiFi picture in place of the placeholder, resetting the
// no-picture reason as showUsbPicture does.
void WinMainDlg::showWifiPicture()
{
    if (tabMain != nullptr) {
        tabMain->SelectItem(0);
    }
    if (auto* home = Find<COptionUI>(u"opt_home")) {
        home->Selected(true);
    }
    ShowVideoHost(true);
    if (CControlUI* placeholder = m_PaintManager.FindControl(u"btn_playbk")) {
        placeholder->SetVisible(false);
    }
    noVideo = false;
    noPicture_ = NoPicture::NoCamera;
}

void WinMainDlg::showLensSwitch()
{
    if (CControlUI* lensSwitch = m_PaintManager.FindControl(u"opt_switch")) {
        lensSwitch->SetVisible(true);
    }
}

void WinMainDlg::showWifiLost()
{
    liveView_.OnPictureLeft();
    ShowNoPicture(NoPicture::NoCamera);
    // A recording the loss ends says so: the user did not stop it.
    recordingEndCause_ = RecordingEndCause::CameraLost;
    recording_.EndWithCamera();
    recordingEndCause_ = RecordingEndCause::Stopped;
    if (CControlUI* placeholder = m_PaintManager.FindControl(u"btn_playbk")) {
        placeholder->SetBkColor(0xFF000000);
    }
    if (wndMedia != nullptr) {
        wndMedia->SetVisible(false);
        wndMedia->SetBkColor(0xFF000000);
    }
    noVideo = true;
    if (CControlUI* settings = m_PaintManager.FindControl(u"opt_cfg")) {
        settings->SetEnabled(true);
    }
}

// Frees what belongs to the WiFi camera. The frame count restarts from 0, which SwitchLens's
// re-enabling counts from, and the lens switch is hidden.
void WinMainDlg::showWifiLeft()
{
    if (auto* combo = Find<CComboUI>(u"combo_format")) {
        combo->RemoveAll();
    }
    frameCount.exchange(0);
    if (CControlUI* lensSwitch = m_PaintManager.FindControl(u"opt_switch")) {
        lensSwitch->SetVisible(false);
    }
}

void WinMainDlg::ShowVideoHost(bool shown)
{
    if (wndMedia == nullptr) {
        return;
    }
    // The home page's selection hides the host by its inherited visibility
    // when no camera runs; a camera that starts later must undo that too, or
    // the page lays out without it.
    CControlUI* page = wndMedia->GetParent();
    // The inherited visibility is true only when the host is shown and its page is visible or it
    // has no page.
    wndMedia->SetInternVisible(shown && (page == nullptr || page->IsVisible()));
    wndMedia->SetVisible(shown);
}

QRect WinMainDlg::MaximizedVideoRect() const
{
    // The work area below the header, left of the button column: the
    // maximised window is no taller than the work area.
    return VideoAreaOf(QSize(GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)));
}

void WinMainDlg::MoveVideoHost(QRect rc)
{
    // The control exists from creation on; the field is set at window init,
    // after a window too large for its screen was maximised.
    CWndUI* media = wndMedia != nullptr ? wndMedia : Find<CWndUI>(u"WndMedia");
    QWidget* video = media != nullptr ? media->GetHostedWindow() : nullptr;
    if (video != nullptr) {
        video->setGeometry(rc);
        video->update();
    }
}

void WinMainDlg::SetInset(const char16_t* name, const QString& inset)
{
    if (CControlUI* control = m_PaintManager.FindControl(name)) {
        control->SetAttribute(u"inset", inset.toStdU16String());
    }
}

void WinMainDlg::SetInsetPair(const char16_t* cn, const char16_t* en, const QString& inset)
{
    // Sets both insets or neither, so the Chinese and English layouts stay alike.
    if (m_PaintManager.FindControl(cn) != nullptr && m_PaintManager.FindControl(en) != nullptr) {
        SetInset(cn, inset);
        SetInset(en, inset);
    }
}

// Lays the pages out for the work area. For example, with w = 1920 and h = 1040: y = 1040·33/620 =
// 55; Vertical_CN gets (1920−818)/2 = 551,55; help gets (1920−1001)/2 = 459,55; tell-us gets
// (1920−65)/2−456 = 927−456 = 471,55.
void WinMainDlg::ApplyMaximizedLayout()
{
    const int w = GetSystemMetrics(SM_CXFULLSCREEN);
    const int h = GetSystemMetrics(SM_CYFULLSCREEN);
    maximized = true;
    const QRect video = MaximizedVideoRect();
    MoveVideoHost(video);
    camera.resizeVideo(video.width(), video.height());
    // y scales 33 pixels of the 620-pixel layout height to the work area's height.
    int y = h * 33 / 620;
    if (m_PaintManager.FindControl(u"Vertical_CN") != nullptr) {
        SetInset(u"Vertical_CN", QStringLiteral("%1,%2,0,0").arg((w - 818) / 2).arg(y));
    } else {
        // Without Vertical_CN the other insets use a top of 0.
        y = 0;
    }
    SetInsetPair(
        u"Play_client_help_CN", u"Play_client_help_EN", QStringLiteral("%1,%2,0,0").arg((w - 1001) / 2).arg(y));
    // Below a width of 979 the tell-us inset would not be positive, so it is left unchanged.
    if ((w - 65) / 2 > 456) {
        SetInsetPair(u"Play_client_tellus_CN", u"Play_client_tellus_EN",
            QStringLiteral("%1,%2,0,0").arg((w - 65) / 2 - 456).arg(y));
    }
}

void WinMainDlg::RestoreNormalLayout()
{
    // Cleared first so that restore handling no longer treats the window as maximised.
    maximized = false;
    // The video area of the window as it is restored: 935 × 620 at the
    // layout's size, larger for a window the user had made larger.
    QRect video = kVideoHostRect;
    // The normal geometry is used only when it is valid; otherwise the layout's rectangle stands.
    if (const QWidget* widget = GetWidget(); widget != nullptr && widget->normalGeometry().isValid()) {
        video = VideoAreaOf(widget->normalGeometry().size());
    }
    MoveVideoHost(video);
    camera.resizeVideo(video.width(), video.height());
    SetInset(u"Vertical_CN", QStringLiteral("124,33,0,0"));
    SetInsetPair(u"Play_client_help_CN", u"Play_client_help_EN", QStringLiteral("0,0,0,0"));
    SetInsetPair(u"Play_client_tellus_CN", u"Play_client_tellus_EN", QStringLiteral("0,0,0,0"));
}

// Example: a 1000 × 700 window on a 1366 × 650 work area is too tall, so it is maximised. An empty
// work size, or a window that is already maximised, changes nothing.
void WinMainDlg::FitToScreen()
{
    const QWidget* widget = GetWidget();
    if (widget == nullptr || maximized) {
        return;
    }
    // A screen whose work area cannot hold the window (a small or scaled
    // one): maximised, the layout fits it, and nothing falls off the screen.
    const QSize work(GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
    if (!work.isEmpty() && (work.width() < widget->width() || work.height() < widget->height())) {
        ToggleMaximized();
    }
}

// The state lives in the button's user data, "0" for normal and "1" for maximised. With any other
// value the window is left as it is and only the language is applied again.
void WinMainDlg::ToggleMaximized()
{
    auto* button = Find<CButtonUI>(u"btn_max");
    if (button == nullptr) {
        return;
    }
    const std::u16string state = button->GetUserData();
    if (state == u"0") {
        // The system maximise comes first; the layout then fits the work area.
        sys::SendMessage(GetHWND(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        button->SetUserData(u"1");
        button->SetHotImage(u"restore_hot.png");
        button->SetNormalImage(u"restore_normal.png");
        ApplyMaximizedLayout();
    } else if (state == u"1") {
        // lParam 1 keeps HandleMessage's restore branches, which need 0, from running here.
        sys::SendMessage(GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 1);
        button->SetUserData(u"0");
        button->SetAttribute(u"normalimage", u"file='btn_max_normal.png' source='0,0,21,16' dest='4,12,25,28'");
        button->SetAttribute(u"hotimage", u"file='btn_max_hot.png' source='0,0,21,16' dest='4,12,25,28'");
        RestoreNormalLayout();
    }
    liveView_.ApplyLanguage(); // the button's tooltip follows its state
}
