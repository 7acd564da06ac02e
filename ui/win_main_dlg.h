// The main window: the hub of the user-interface thread. Workers reach it
// only through the custom messages of wifi/messages.h; it paints the WiFi
// camera's frames into the home page's video window, switches pages,
// maximises and restores, and ends the program.
//
// The window makes both camera kinds (usbCamera, wifiCamera) and routes the
// requests that depend on the kind in use through camera.
//
// Threads: every member function runs on the user-interface thread, except
// that the camera watcher reads and writes camera.mode and the current format
// name through MainCameraHost. zoomLevel, frameCount and recordElapsedMs are
// atomics because workers' messages may be sent while the window paints.
//
// Closing (the close button, or the destructor): the window first stops
// taking messages (BeginClose), which releases every worker waiting in
// SendMessage for its answer; then it ends a recording, unregisters its
// device notices and joins every worker it started (the camera watcher, the
// event channel, the stream worker, the capture thread, the short workers),
// answering the toolkit meanwhile; only then does the message loop end.
#pragma once

#include "app/camera_controller.h"
#include "capture/usb_camera.h"
#include "platform/system/device_notify.h"
#include "ui/camera_choice.h"
#include "ui/frozen_picture.h"
#include "ui/language_texts.h"
#include "ui/page_setting.h"
#include "ui/pages.h"
#include "ui/usb_video_host.h"
#include "ui/view_options.h"
#include "ui/wifi_frame_view.h"
#include "ui/win_dui_base.h"
#include "ui/window_live_view.h"
#include "ui/window_recording.h"
#include "wifi/camera_presence.h"
#include "wifi/camera_workers.h"
#include "wifi/event_channel.h"
#include "wifi/wifi_camera.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class AppContext;
class CWndUI;
class WinMainDlg;

// What the camera watcher needs of the main window and its controller.
class MainCameraHost : public WifiCameraHost {
public:
    explicit MainCameraHost(WinMainDlg& window)
        : window_(window)
    {
    }
    CameraModeMachine& cameraModes() override;
    std::u16string currentFormatName() override;
    void setCurrentFormatName(const std::u16string& name) override;
    bool hasVideoHost() override;

private:
    WinMainDlg& window_;
};

class WinMainDlg : public WinDuiBase {
public:
    // endpoints and probe: the camera to talk to and how to tell that it is
    // there (the real camera and its ICMP probe unless given).
    explicit WinMainDlg(AppContext& context, wifi::CameraEndpoints endpoints = wifi::DefaultCameraEndpoints(),
        CameraWatcher::Probe probe = {});
    ~WinMainDlg() override;

    DUI_DECLARE_MESSAGE_MAP()

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    bool OnKeyDown(const QKeyEvent& key) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

    void OnWindowInit(DuiLib::TNotifyUI& msg);
    void OnSelectChanged(DuiLib::TNotifyUI& msg);
    void OnTimer(DuiLib::TNotifyUI& msg);

    // A control of the window or its pages by name, when it is a T.
    template<typename T> T* Find(const char16_t* name) { return dynamic_cast<T*>(m_PaintManager.FindControl(name)); }

    // Places the video and the pages for a window that fills the screen.
    void ApplyMaximizedLayout();
    // Maximises the window when the screen's work area is smaller than it;
    // called as the window is first shown.
    void FitToScreen();
    // The maximise button, a double click on the header: maximised or back.
    void ToggleMaximized();

    // A recording's look back to idle (option, clock, settings option), for
    // a camera that is lost; the file is ended with the camera.

    // The language of the interface (also for the pages' texts).
    LanguageSwitch& Language() { return language_; }
    // Keys, full screen, the picture's menu and view choices, notices.
    WindowLiveView& LiveView() { return liveView_; }

    // Camera arrival and loss. DetectUsbCamera: looks for USB cameras and
    // opens the chosen one, unless the WiFi camera is in use.
    void DetectUsbCamera();
    // The USB device to open: -1 when there is none (camera mode 0) or the
    // user chose none; with two or more the selection window decides (or,
    // when one is open already, is refreshed, and -1 is returned).
    int32_t ChooseUsbDevice();
    // The user interface and the camera back to the no-camera state after
    // a USB camera was lost; its recording is finished.
    void ResetAfterUsbLoss();

    // The user chooses the camera to show in the selection window, over a
    // fresh list of the USB cameras: the one chosen is opened (a camera
    // refused before is tried again), a recording of the camera it
    // replaces is ended and told first. Cancel changes nothing.
    void ChooseCamera();
    // A USB camera is listed that is not the one shown.
    bool CameraChoiceOffered();
    // Asks the user for the WiFi camera's address, then SetCameraAddress.
    void AskCameraAddress();
    // Anything but an IPv4 address is refused in a box, and nothing
    // changes (false). Else the address is kept for the next runs and
    // used from now on: a WiFi camera in use at the old address is given
    // up and the new one looked for.
    bool SetCameraAddress(const std::string& address);
    // Why the placeholder shows instead of a picture.
    NoPicture NoPictureReason() const { return noPicture_; }
    // The picture on the screen has stood still for a while.
    bool PictureStands() const { return frozenMark_ != nullptr && frozenMark_->Frozen(); }
    FrozenPictureMark* FrozenMark() const { return frozenMark_; }
    CameraChoiceOffers* ChoiceOffers() const { return choiceOffers_; }

    // Stops taking messages and joins every worker (see above); the close
    // button then ends the message loop. Does nothing the second time.
    void Shutdown();
    bool IsShutDown() const { return closing_; }
    // What the close button does: Shutdown, then the end of the message
    // loop.
    void CloseProgram();

    sys::Mutex wifiSetLock;
    // Tells what answers at the camera address: shared by the start-up
    // worker and the camera watcher, so that the diagnostics say it once.
    CameraIdentity cameraIdentity;
    std::unique_ptr<CameraWatcher> watcherThread;
    // The camera's button channel, started anew at every arrival (a worker
    // still running is ended by the new one, not by this thread).
    std::unique_ptr<EventChannel> eventThread;
    std::u16string recordPath;
    UsbCamera usbCamera;
    WifiCamera wifiCamera;
    CameraController camera; // over the two kinds above
    std::atomic<int32_t> zoomLevel {0};
    std::atomic<int64_t> recordElapsedMs {0};
    bool noVideo = true;
    bool maximized = false;
    std::atomic<int32_t> frameCount {0};
    // Snapshots that could not be written (a full disk...), as
    // WM_SNAPSHOT_FAILED tells them; user-interface thread only.
    int32_t failedSnapshots = 0;
    DuiLib::CTabLayoutUI* tabHelp = nullptr;
    DuiLib::CTabLayoutUI* tabTellUs = nullptr;
    DuiLib::CTabLayoutUI* tabMain = nullptr;
    DuiLib::CControlUI* layoutBk = nullptr;
    CWndUI* wndMedia = nullptr;
    std::unique_ptr<PageHome> pageHome;
    std::unique_ptr<PageSetting> pageSetting;
    std::unique_ptr<PageHelp> pageHelp;
    std::unique_ptr<PageTellUs> pageTellUs;
    // Registration for capture-device arrival notices, from window init to
    // close; none when registering failed.
    sys::HDEVNOTIFY devNotify = nullptr;

protected:
    DuiLib::CDuiString GetWindowClassName() const override { return u"ZUVA_EndoscopeClass"; }
    DuiLib::CDuiString GetSkinFile() override { return u"WinMainDlg.xml"; }

private:
    void SelectPage(WPARAM page);
    void FillFormats(const std::map<std::u16string, FormatRecord>* formats);
    void HideVideo();
    void UnhideVideo();
    void ActivateMain();
    void OnWifiCameraFound();
    void OnWifiCameraLost();
    void ShowPlaceholder(const std::u16string& text);
    // Shows or hides the video host; shown, it is visible as far as its
    // page is (a page change in between hid it with its page).
    void ShowVideoHost(bool shown);
    // The home page's action buttons.
    void OpenPictureFolder();
    // The notice for a save folder that no program opened.
    void TellFolderNotOpened(const std::u16string& folder);
    void SwitchLens();
    // Runs the camera selection window modally over this one: the chosen
    // position, or -1.
    int32_t RunSelectionWindow();
    // Opens the chosen USB device in the video host, its formats listed.
    // False when it would not open: the placeholder then says why.
    bool OpenChosenUsbCamera();
    // A USB camera that would not open lets the device go and says why.
    void ShowOpenFailure();
    // The placeholder with the text of reason.
    void ShowNoPicture(NoPicture reason);
    // The USB devices listed anew; the chosen index stays on the camera
    // shown, wherever it is in the new list.
    void RefreshUsbDevices();
    // The WiFi camera's stream and button channel stop, its formats go.
    void LeaveWifiCamera();
    // The button channel of the camera at the address in use.
    std::unique_ptr<EventChannel> MakeEventChannel();
    // Window init: the mark over a picture that stands, the offers to
    // choose a camera and to set the WiFi camera's address.
    void AttachFieldParts();
    // A snapshot or recording asked for while the picture stands: the
    // user is told at once that there is no picture.
    void TellNoPicture(bool recording);
    // A picture now, as the snapshot button takes one: without a camera, or
    // while the picture stands, the user is told why.
    void TakePicture();
    // WM_GRAPH_EVENT: drains the capture graph's events.
    void OnGraphEvent();
    // WM_USB_CAMERA_LOST.
    void OnUsbCameraLost();
    void OnDeviceChange(WPARAM event, LPARAM header);
    // The USB camera that is open and streaming is the chosen device.
    bool ChosenUsbCameraStreams();
    void RestoreNormalLayout();
    void MoveVideoHost(QRect rc);
    QRect MaximizedVideoRect() const;
    void SetInset(const char16_t* name, const QString& inset);
    void SetInsetPair(const char16_t* cn, const char16_t* en, const QString& inset);
    void EndRecordingForClose();
    // Runs stop on another thread while this one keeps answering messages:
    // the worker being stopped may be waiting for this window.
    void StopWhileAnswering(const std::function<void()>& stop);
    // Window init's USB start: looks for USB cameras and opens the chosen
    // one, unless the WiFi camera is in use.
    void StartUsbAtLaunch();

    AppContext& context_;
    const CameraWatcher::Probe probe_;
    MainCameraHost host_;
    WorkerThreads workers_;
    WifiWorkerContext workerContext_; // complete from window init on
    LanguageSwitch language_;
    WindowRecording recording_;
    WindowLiveView liveView_;
    bool closing_ = false; // closing: no new camera or worker is taken on
    // The USB picture's way into wndMedia; made at window init.
    std::unique_ptr<UsbVideoHost> usbVideo_;
    // Over the picture; made at window init, children of its widgets. The
    // mark is read from the button channel's thread too.
    FrozenPictureMark* frozenMark_ = nullptr;
    CameraChoiceOffers* choiceOffers_ = nullptr;
    NoPicture noPicture_ = NoPicture::NoCamera;
    CameraAddressStore addressStore_;

public:
    WifiFrameView wifiView; // WM_WIFI_FRAME
};
