// The camera selection window: a small modal window that lists the USB
// cameras when there are several and lets the user pick one. It works on a
// copy of the device list and writes the chosen position into the camera
// controller's chosen-device index; its modal result is the position, or -1
// when no USB camera was chosen.
//
// Only one exists at a time: while it runs, the main window refreshes it
// with WM_REFRESH_DEVICES instead of opening another. User-interface thread
// only; it never outlives the call that runs it.
#pragma once

#include "capture/usb_capture.h"
#include "ui/win_dui_base.h"

#include <cstdint>
#include <map>

class AppContext;

// How a device is listed: its name, and where another listed device has the
// same name, what tells the two apart: its serial number, or for a camera
// without one, the USB port it is plugged into (from its by-path link; the
// name alone where there is none).
std::u16string DeviceLabel(const std::map<int32_t, DeviceRecord>& devices, int32_t position, bool english);

class WinSelectDev : public WinDuiBase {
public:
    // Style of the popup over the main window: popup, border, caption,
    // system menu, visible, clipping siblings and children.
    static constexpr DuiLib::DWORD kStyle = 0x96C80000;
    // The entry that stands for the WiFi camera: choosing it opens no USB
    // camera.
    static constexpr const char16_t* kWifiCameraEntry = u"Wifi_Camera";

    // chosenIndex: written on OK; devices: copied.
    WinSelectDev(AppContext& context, int32_t& chosenIndex, const std::map<int32_t, DeviceRecord>& devices);

    DUI_DECLARE_MESSAGE_MAP()

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;
    void OnWindowInit(DuiLib::TNotifyUI& msg);

    const std::map<int32_t, DeviceRecord>& devices() const { return devices_; }

protected:
    DuiLib::CDuiString GetWindowClassName() const override { return u"WinSelectDev"; }
    DuiLib::CDuiString GetSkinFile() override { return u"WinSelectDev.xml"; }

private:
    // The list's items from the copy, one per entry at its position.
    void FillList(DuiLib::CListUI& list);
    // The result of OK: the selected position, or -1.
    int32_t Confirm();

    AppContext& context_;
    int32_t* chosenIndex_;
    std::map<int32_t, DeviceRecord> devices_;
};
