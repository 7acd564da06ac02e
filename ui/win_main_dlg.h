// The main window: the view of the user-interface thread. Workers reach it
// only through the custom messages of app/messages.h; it lays out and paints
// the pages and the WiFi camera's frames, switches pages, maximises and
// restores, and ends the program.
//
// The cameras are the camera session's (app/camera_session.h): every
// arrival, choice and loss of a camera, and every change of the camera mode,
// is decided there. The window hands on what the user and the system did
// (its named handlers delegate to the session) and shows what the session
// tells it through CameraSessionView. usbCamera, wifiCamera and camera name
// the session's two kinds and its router.
//
// Threads: every member function runs on the user-interface thread, except
// pictureStands, which the camera's button channel asks. zoomLevel,
// frameCount and recordElapsedMs are atomics because workers' messages may
// be sent while the window paints.
//
// Closing (the close button, or the destructor): the window first stops
// taking messages (BeginClose), which releases every worker waiting in
// SendMessage for its answer; then it unregisters its device notices and
// closes the session, which ends a recording and joins every worker (the
// camera watcher, the event channel, the stream worker, the capture thread,
// the short workers) while the window answers the toolkit; only then does
// the message loop end.
#pragma once

#include "app/camera_session.h"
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

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class AppContext;
class CWndUI;
class WinMainDlg;

class WinMainDlg : public WinDuiBase, private CameraSessionView {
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

    // The language of the interface (also for the pages' texts).
    LanguageSwitch& Language() { return language_; }
    // Keys, full screen, the picture's menu and view choices, notices.
    WindowLiveView& LiveView() { return liveView_; }

    // Camera arrival and loss, decided by the session. DetectUsbCamera:
    // looks for USB cameras and opens the chosen one, unless the WiFi camera
    // is in use.
    void DetectUsbCamera() { session.detectUsbCamera(); }
    // The USB device to open: -1 when there is none (camera mode 0) or the
    // user chose none; with two or more the selection window decides (or,
    // when one is open already, is refreshed, and -1 is returned).
    int32_t ChooseUsbDevice() { return session.chooseUsbDevice(); }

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

    CameraSession session;
    UsbCamera& usbCamera; // the session's
    WifiCamera& wifiCamera; // the session's
    CameraController& camera; // the session's router over the two kinds
    std::u16string recordPath;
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
    void OnWifiCameraFound() { session.onWifiCameraFound(); }
    void OnWifiCameraLost() { session.onWifiCameraLost(); }
    void ShowPlaceholder(const std::u16string& text);
    // Shows or hides the video host; shown, it is visible as far as its
    // page is (a page change in between hid it with its page).
    void ShowVideoHost(bool shown);
    // The home page's action buttons.
    void OpenPictureFolder();
    void SwitchLens();
    // The placeholder with the text of reason.
    void ShowNoPicture(NoPicture reason);
    // The help page's version and where the files go, as they are now.
    void TellAboutFiles();
    // The placeholder's text anew (another language, another camera
    // address), shown or not as it was.
    void RetellNoPicture();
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
    void OnGraphEvent() { session.onGraphEvent(); }
    // WM_USB_CAMERA_LOST.
    void OnUsbCameraLost() { session.onUsbCameraLost(); }
    // WM_DEVICECHANGE: a capture device's arrival is DetectUsbCamera.
    void OnDeviceChange(WPARAM event, LPARAM header);
    void RestoreNormalLayout();
    void MoveVideoHost(QRect rc);
    QRect MaximizedVideoRect() const;
    void SetInset(const char16_t* name, const QString& inset);
    void SetInsetPair(const char16_t* cn, const char16_t* en, const QString& inset);

    // CameraSessionView: what the session shows through this window.
    bool selectionOpen() override;
    void refreshSelection() override;
    int32_t runSelection() override;
    void showUsbPicture(int32_t& width, int32_t& height) override;
    void showOpenFailure(NoPicture reason) override;
    void showHomePage() override;
    void showUsbLost() override;
    void showWifiPicture() override;
    void showWifiLost() override;
    void showWifiLeft() override;
    void showLensSwitch() override;
    void endRecordingWithCamera() override;
    void tellUsbCameraReplaced(const std::u16string& name) override;
    void tellNoUsbCamera() override;
    bool pictureStands() override { return PictureStands(); }
    void whileAnswering(const std::function<void()>& stop) override;

    AppContext& context_;
    LanguageSwitch language_;
    WindowRecording recording_;
    WindowLiveView liveView_;
    bool closing_ = false; // closing: no new camera or worker is taken on
    // Why a recording ending now ends, for its notice: the camera that made
    // it went away, or anything else (a stop).
    RecordingEndCause recordingEndCause_ = RecordingEndCause::Stopped;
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
