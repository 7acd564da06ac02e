/*
 * Builds and runs the camera selection window. At window init it sets the captions in the chosen
 * language, fills the list from its copy of the devices with one labelled row per position, and
 * selects the first row. OK writes the selected row into the caller's index and closes with that
 * row as the modal result; it closes with -1 when nothing is selected or the WiFi camera entry is
 * chosen. Cancel closes with -1. While the window is open, WM_REFRESH_DEVICES replaces both the
 * copy and the index pointer, refills the list and selects the position the new index holds.
 */
#include "ui/win_select_dev.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "ui/custom_controls.h"

#include <algorithm>

using namespace DuiLib;

namespace {

struct SelectDevText {
    const char16_t* control;
    const char16_t* chinese;
    const char16_t* english;
};

// Each entry holds a control name, its Chinese caption and its English caption. OnWindowInit sets
// the one the language picks, but only on controls the skin actually has.
constexpr SelectDevText kTexts[] = {
    {u"WinSelectDev_lb", u"请选择要打开的摄像头：", u"Select Camera Device:"},
    {u"btn_dev_cancel", u"取消", u"Cancel"},
    {u"btn_dev_ok", u"确认", u"Confirm"},
};

// The USB port of a by-path link, as "/dev/v4l/by-path/pci-0000:00:14.0-
// usb-0:1.4:1.0-video-index0" gives "1.4"; empty when the path is none.
std::u16string UsbPort(const std::u16string& path)
{
    const std::u16string marker = u"-usb-";
    const size_t at = path.find(marker);
    // Only by-path links count, and rfind at 0 tests the prefix. The port is the text between the
    // first and second colon after "-usb-".
    if (path.rfind(u"/dev/v4l/by-path/", 0) != 0 || at == std::u16string::npos) {
        return {};
    }
    const size_t first = path.find(u':', at + marker.size());
    const size_t second = first == std::u16string::npos ? first : path.find(u':', first + 1);
    // A missing second colon, or two colons side by side, gives no port.
    if (second == std::u16string::npos || second == first + 1) {
        return {};
    }
    return path.substr(first + 1, second - first - 1);
}

} // namespace

// An unknown position gives an empty label. Names are compared exactly: two cameras both named "X"
// at positions 0 and 1 each get a suffix, while a third camera with another name keeps its plain
// name. A serial number is used in preference to the port, and Chinese labels use full-width
// parentheses.
std::u16string DeviceLabel(const std::map<int32_t, DeviceRecord>& devices, int32_t position, bool english)
{
    const auto found = devices.find(position);
    if (found == devices.end()) {
        return {};
    }
    const DeviceRecord& device = found->second;
    const bool shared = std::any_of(devices.begin(), devices.end(),
        [&](const auto& other) { return other.first != position && other.second.friendlyName == device.friendlyName; });
    if (!shared) {
        return device.friendlyName;
    }
    if (!device.serial.empty()) {
        return device.friendlyName + (english ? u" (serial " : u"（序列号 ") + device.serial + (english ? u")" : u"）");
    }
    const std::u16string port = UsbPort(device.devicePath);
    if (!port.empty()) {
        return device.friendlyName + (english ? u" (USB port " : u"（USB 端口 ") + port + (english ? u")" : u"）");
    }
    return device.friendlyName;
}

DUI_BEGIN_MESSAGE_MAP(WinSelectDev, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, OnWindowInit)
DUI_END_MESSAGE_MAP()

WinSelectDev::WinSelectDev(AppContext& context, int32_t& chosenIndex, const std::map<int32_t, DeviceRecord>& devices)
    : context_(context)
    , chosenIndex_(&chosenIndex)
    , devices_(devices)
{
}

// Only ChildLayoutEx is made here; any other class name gives null.
CControlUI* WinSelectDev::CreateControl(LPCTSTR pstrClass)
{
    if (std::u16string_view(pstrClass) == u"ChildLayoutEx") {
        return new CChildLayoutExUI;
    }
    return nullptr;
}

void WinSelectDev::OnWindowInit(TNotifyUI&)
{
    // Any nonzero language is English, and 0 is Chinese.
    const bool english = context_.language != 0;
    for (const SelectDevText& text : kTexts) {
        if (CControlUI* control = m_PaintManager.FindControl(text.control)) {
            control->SetText(english ? text.english : text.chinese);
        }
    }
    if (auto* list = dynamic_cast<CListUI*>(m_PaintManager.FindControl(u"DevList"))) {
        FillList(*list);
        // Selecting the first row means OK without a click picks row 0 when the list has rows.
        list->SelectItem(0, false, true);
    }
}

void WinSelectDev::FillList(CListUI& list)
{
    // Clearing first lets a refresh rebuild the rows from the new copy without doubling them.
    list.RemoveAll();
    for (const auto& [position, device] : devices_) {
        auto* element = new CListLabelElementUI;
        element->SetText(DeviceLabel(devices_, position, context_.language.load() != 0));
        // Positions run 0, 1, 2, ...; one that does not fit goes last.
        if (!list.AddAt(element, position) && !list.Add(element)) {
            delete element;
        }
    }
}

void WinSelectDev::OnClick(TNotifyUI& msg)
{
    const std::u16string name = msg.pSender->GetName();
    if (name == u"btn_dev_cancel") {
        // -1 cast to UINT is the modal result for no USB camera; the caller's index is left
        // untouched.
        Close(static_cast<UINT>(-1));
    } else if (name == u"btn_dev_ok") {
        Close(static_cast<UINT>(Confirm()));
    }
}

// The list missing or no row selected gives -1 and leaves the index alone. Otherwise the row is
// written before the WiFi check, so choosing the WiFi entry at row 2 leaves the index at 2 but
// returns -1. The row equals the position while positions run 0, 1, 2.
int32_t WinSelectDev::Confirm()
{
    auto* list = dynamic_cast<CListUI*>(m_PaintManager.FindControl(u"DevList"));
    if (list == nullptr) {
        return -1;
    }
    const int selected = list->GetCurSel();
    if (selected < 0) {
        return -1;
    }
    *chosenIndex_ = selected;
    CControlUI* item = list->GetItemAt(selected);
    // The position is kept all the same: the caller sees -1 and uses no
    // USB camera.
    if (item != nullptr && item->GetText() == kWifiCameraEntry) {
        return -1;
    }
    return selected;
}

LRESULT WinSelectDev::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Both parameters must be nonzero: wParam is the index to write on OK, and lParam the new
    // device map. If that map is this window's own copy, it is not copied onto itself.
    if (uMsg == WM_REFRESH_DEVICES && wParam != 0 && lParam != 0) {
        const auto* devices = reinterpret_cast<const std::map<int32_t, DeviceRecord>*>(lParam);
        if (devices != &devices_) {
            devices_ = *devices;
        }
        chosenIndex_ = reinterpret_cast<int32_t*>(wParam);
        if (auto* list = dynamic_cast<CListUI*>(m_PaintManager.FindControl(u"DevList"))) {
            FillList(*list);
            // The refreshed list selects the row the new index holds.
            list->SelectItem(*chosenIndex_, false, true);
        }
    }
    return WinDuiBase::HandleMessage(uMsg, wParam, lParam);
}
