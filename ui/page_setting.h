// The settings page: the capture resolution, the save folder, the language
// (its check boxes are the main window's) and the WiFi camera's network name
// and password. Values reach the context only through OK and the WiFi
// button; back leaves the context and the camera as they are.
//
// User-interface thread only.
#pragma once

#include "ui/pages.h"

#include <string>

class AppContext;
class CameraController;
class WifiCameraHost;

// The WiFi fields' rules. A name has 4 to 10 characters, all of them ASCII
// (the camera takes nothing else); a password exactly 8 digits. The length
// alone is what focus loss checks, while the user is still typing.
bool IsValidWifiName(const std::u16string& name);
bool IsValidWifiPassword(const std::u16string& password);
bool HasWifiNameLength(const std::u16string& name);
bool HasWifiPasswordLength(const std::u16string& password);

class PageSetting : public PageBase {
public:
    static constexpr DuiLib::DWORD kInvalidBorder = 0xFFFF0000;
    static constexpr DuiLib::DWORD kValidBorder = 0;
    // The save folder's field keeps the layout's white border while valid.
    static constexpr DuiLib::DWORD kFolderBorder = 0xFFFFFFFF;

    // host: the current format name, shared with the camera's workers.
    PageSetting(AppContext& context, CameraController& camera, WifiCameraHost& host);

    DUI_DECLARE_MESSAGE_MAP()
    void OnClick(DuiLib::TNotifyUI& msg);
    void OnKillFocus(DuiLib::TNotifyUI& msg);

private:
    void Confirm();
    void ChooseFolder();
    void SetWifi();
    void SelectHomePage();

    AppContext& context_;
    CameraController& camera_;
    WifiCameraHost& host_;
};
