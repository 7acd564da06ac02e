// The cameras of one run of the program and everything that happens to
// them: a USB camera plugged in, chosen, refused or pulled out, the WiFi
// camera found or lost by its watcher, a new camera address, the start and
// the close. The session decides; the main window only shows what it is told
// (CameraSessionView) and hands on what the user and the system did.
//
// It owns both camera kinds, the router between them (CameraController, with
// the camera-mode machine, app/camera_mode.h, which alone moves the mode),
// the WiFi camera's watcher, its button channel (EventChannel) and the short
// workers, and stops and joins them all in close.
//
// Threads: every member function runs on the user-interface thread, except
// the WifiCameraHost calls, which the watcher and the workers make.
// wifiSetLock lets one WiFi name change run at a time.
#pragma once

#include "app/camera_controller.h"
#include "capture/usb_camera.h"
#include "platform/system/thread_annotations.h"
#include "wifi/camera_presence.h"
#include "wifi/camera_workers.h"
#include "wifi/event_channel.h"
#include "wifi/wifi_camera.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace capture {
class VideoHost;
}

// What the session asks of the window: showing, never deciding. Every call
// comes on the user-interface thread, except pictureStands, which the
// button channel's thread asks.
class CameraSessionView {
public:
    virtual ~CameraSessionView() = default;

    // The camera selection window over the USB list: whether one is open;
    // an open one shown the new list (it delivers the choice itself); a new
    // one run modally: the position chosen, or -1.
    virtual bool selectionOpen() = 0;
    virtual void refreshSelection() = 0;
    virtual int32_t runSelection() = 0;
    // A USB camera opens: the video host shown, the placeholder hidden;
    // width × height is the host's size.
    virtual void showUsbPicture(int32_t& width, int32_t& height) = 0;
    // The USB camera would not open: its picture and formats gone, the
    // placeholder says why.
    virtual void showOpenFailure(NoPicture reason) = 0;
    // A camera opened by an arrival or a choice: the home page shows it.
    virtual void showHomePage() = 0;
    // The USB camera in use was lost: its recording ended and told, the
    // user interface back to no camera.
    virtual void showUsbLost() = 0;
    // The WiFi camera found: its picture shown.
    virtual void showWifiPicture() = 0;
    // The WiFi camera lost: its recording ended and told, no picture.
    virtual void showWifiLost() = 0;
    // The WiFi camera left (lost, or replaced by a USB camera): its formats
    // and its lens switch gone, its frame count back to 0.
    virtual void showWifiLeft() = 0;
    // The lens switch of a camera with two lenses.
    virtual void showLensSwitch() = 0;
    // A recording running ends, and is told, before another camera shows.
    virtual void endRecordingWithCamera() = 0;
    // The USB camera in use was unplugged and another one, name, took its
    // place.
    virtual void tellUsbCameraReplaced(const std::u16string& name) = 0;
    // ChooseCamera with no USB camera listed.
    virtual void tellNoUsbCamera() = 0;
    // The picture shown stands still (a snapshot asked for then is refused).
    virtual bool pictureStands() = 0;
    // Runs stop on another thread while this one keeps answering the
    // window's messages: the worker being stopped may be waiting for it.
    virtual void whileAnswering(const std::function<void()>& stop) = 0;
};

class CameraSession : public WifiCameraHost {
public:
    // endpoints and probe: the WiFi camera to talk to and how to tell that it
    // is there (the real camera and its ICMP probe unless given).
    CameraSession(
        AppContext& context, CameraSessionView& view, wifi::CameraEndpoints endpoints, CameraWatcher::Probe probe = {});
    ~CameraSession() override;
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    UsbCamera& usb() { return usb_; }
    WifiCamera& wifi() { return wifi_; }
    CameraController& router() { return router_; }
    CameraIdentity& identity() { return identity_; }
    const CameraWatcher* watcher() const { return watcher_.get(); }
    const EventChannel* events() const { return events_.get(); }

    // Window init: where the messages and the USB picture go.
    void attach(HWND window, capture::VideoHost* usbVideo, bool hasVideoHost);
    // Window init, after attach: the USB camera looked for and opened (unless
    // the start-up worker found the WiFi camera), the button channel made,
    // the watcher started.
    void start();
    // Every worker stopped and joined (the watcher first: it alone announces
    // the WiFi camera), a recording ended, the USB camera closed; the mode
    // moves no more. Does nothing the second time.
    void close();
    bool closed() const { return router_.modes.closed(); }

    // A capture device arrived (DetectUsbCamera): the USB list read again
    // and, unless the WiFi camera is in use, the chosen camera opened.
    void detectUsbCamera();
    // The USB device to open: -1 when there is none or none was chosen.
    int32_t chooseUsbDevice();
    // WM_GRAPH_EVENT: the capture graph's events drained; a lost device is
    // posted as WM_USB_CAMERA_LOST.
    void onGraphEvent();
    // WM_USB_CAMERA_LOST.
    void onUsbCameraLost();
    // WM_WIFI_CAMERA_FOUND and WM_WIFI_CAMERA_LOST, from the watcher.
    void onWifiCameraFound();
    void onWifiCameraLost();
    // The user chooses the camera to show in the selection window (see
    // WinMainDlg::ChooseCamera).
    void chooseCamera();
    // A USB camera is listed that is not the one shown.
    bool usbChoiceOffered(bool pictureShown);
    // The WiFi camera's address is now address (checked by the caller): a
    // WiFi camera in use at the old one is given up and the new one looked
    // for.
    void changeAddress(const std::string& address);

    // WM_SET_WIFI: the camera's WiFi name and password sent by a worker.
    void setWifi(const std::u16string& name, const std::u16string& password);
    // The lens switch: the WiFi camera's next format, by a worker.
    void switchLens();

    // WifiCameraHost, for the watcher and the workers.
    CameraModeMachine& cameraModes() override { return router_.modes; }
    std::u16string currentFormatName() override { return router_.currentFormatName(); }
    void setCurrentFormatName(const std::u16string& name) override { router_.setCurrentFormatName(name); }
    bool hasVideoHost() override { return hasVideoHost_; }

private:
    // Opens the chosen USB device, its formats listed; false when it would
    // not open (the device let go, the view told why).
    bool openChosenUsbCamera();
    // The USB camera that is open and streaming is the chosen device.
    bool chosenUsbCameraStreams();
    // The USB devices listed anew; the chosen index stays on the camera
    // shown, wherever it is in the new list.
    void refreshUsbDevices();
    // The WiFi camera's stream and button channel stop, its formats go.
    void leaveWifiCamera();
    std::unique_ptr<EventChannel> makeEventChannel();

    AppContext& context_;
    CameraSessionView& view_;
    const CameraWatcher::Probe probe_;
    UsbCamera usb_;
    WifiCamera wifi_;
    CameraController router_;
    // Shared by the start-up worker and the watcher, so that the
    // diagnostics say once what answers at the camera address.
    CameraIdentity identity_;
    HWND window_ = nullptr;
    bool hasVideoHost_ = false;
    WifiWorkerContext workerContext_; // complete from start on
    sys::Mutex wifiSetLock_;
    WorkerThreads workers_;
    std::unique_ptr<CameraWatcher> watcher_;
    // Started anew at every arrival of the WiFi camera.
    std::unique_ptr<EventChannel> events_;
    bool stopped_ = false;
};
