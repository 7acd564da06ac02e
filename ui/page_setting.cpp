/*
 * Holds the WiFi field rules and the settings page's handlers. OnClick sends each button, by name,
 * to one private method. Confirm checks the save folder first and stops if it is refused;
 * otherwise it copies the fields and language into the context, returns home, saves the settings
 * and applies a changed format. SetWifi runs the full rules on both fields before it stores them
 * and posts WM_SET_WIFI. OnKillFocus only recolours a field's border from its length.
 */
#include "ui/page_setting.h"

#include "app/app_context.h"
#include "app/camera_controller.h"
#include "app/common.h"
#include "app/messages.h"
#include "media/media_names.h"
#include "platform/system/dialogs.h"
#include "wifi/camera_workers.h"

#include <algorithm>

using namespace DuiLib;

bool HasWifiNameLength(const std::u16string& name)
{
    // Counts UTF-16 code units: "abcd" (4) passes and an 11-character name fails.
    return name.size() >= 4 && name.size() <= 10;
}

bool HasWifiPasswordLength(const std::u16string& password)
{
    // Only the length is checked; digits are tested by IsValidWifiPassword.
    return password.size() == 8;
}

bool IsValidWifiName(const std::u16string& name)
{
    // The ASCII test runs on the converted bytes, while the length test uses the UTF-16 text; each
    // byte must be below 0x80.
    const std::string bytes = WideToAnsi(name);
    return HasWifiNameLength(name)
        && std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsValidWifiPassword(const std::u16string& password)
{
    // Both length and digits must hold: "12345678" passes, while "1234567a" fails on its last
    // character.
    return HasWifiPasswordLength(password)
        && std::all_of(password.begin(), password.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

DUI_BEGIN_MESSAGE_MAP(PageSetting, DuiLib::CNotifyPump)
DUI_ON_MSGTYPE(DuiLib::DUI_MSGTYPE_CLICK, OnClick)
DUI_ON_MSGTYPE(DuiLib::DUI_MSGTYPE_KILLFOCUS, OnKillFocus)
DUI_END_MESSAGE_MAP()

PageSetting::PageSetting(AppContext& context, CameraController& camera, WifiCameraHost& host)
    : context_(context)
    , camera_(camera)
    , host_(host)
{
}

void PageSetting::OnClick(TNotifyUI& msg)
{
    const std::u16string name = msg.pSender->GetName();
    if (name == u"btn_cfg_ok") {
        Confirm();
    } else if (name == u"btn_cfg_back") {
        SelectHomePage();
    } else if (name == u"btn_picture_save") {
        ChooseFolder();
    } else if (name == u"btn_setting_wifi") {
        SetWifi();
    }
}

void PageSetting::OnKillFocus(TNotifyUI& msg)
{
    const std::u16string name = msg.pSender->GetName();
    bool valid = true;
    if (name == u"edt_wifiname") {
        valid = HasWifiNameLength(msg.pSender->GetText());
    } else if (name == u"edt_wifipasswd") {
        valid = HasWifiPasswordLength(msg.pSender->GetText());
    } else {
        // Focus loss on any other control leaves its border alone.
        return;
    }
    msg.pSender->SetBorderColor(valid ? kValidBorder : kInvalidBorder);
}

void PageSetting::SelectHomePage()
{
    sys::SendMessage(paintManager->GetPaintWindow(), WM_SELECT_PAGE, 0, 0);
}

void PageSetting::Confirm()
{
    CPaintManagerUI& pm = *paintManager;
    // With no folder field on the page, the folder step is skipped and the other fields are still
    // taken.
    if (CControlUI* folder = pm.FindControl(u"edt_picture")) {
        // A folder that cannot take files is not taken: the old one stays,
        // and the page stays for the user to mend it.
        std::string reason;
        if (!PrepareSaveFolder(folder->GetText(), &reason)) {
            folder->SetBorderColor(kInvalidBorder);
            // The typed path is converted so it can fill a %s of the message alongside the reason.
            const std::string typed = WideToAnsi(folder->GetText());
            ShowErrorBox(pm.GetPaintWindow(),
                context_.language != 0 ? u"Pictures and videos cannot be saved in this folder:\n%s\n%s"
                                       : u"无法在此文件夹中保存图片和录像：\n%s\n%s",
                typed.c_str(), reason.c_str());
            return;
        }
        // Puts back the layout's white border, which an earlier refused folder may have turned
        // red.
        folder->SetBorderColor(kFolderBorder);
        context_.SetSaveFolder(folder->GetText());
    }
    if (CControlUI* name = pm.FindControl(u"edt_wifiname")) {
        context_.wifiName = name->GetText();
    }
    if (CControlUI* password = pm.FindControl(u"edt_wifipasswd")) {
        context_.wifiPassword = password->GetText();
    }
    auto* chinese = dynamic_cast<COptionUI*>(pm.FindControl(u"chk_Chinese"));
    // With the Chinese box absent or unselected, the choice is English (1).
    context_.language = chinese != nullptr && chinese->IsSelected() ? 0 : 1;
    SelectHomePage();
    // Saving follows the page switch, so the saved file holds the folder, WiFi values and language
    // set above.
    context_.SaveConfig();
    if (CControlUI* combo = pm.FindControl(u"combo_format")) {
        const std::u16string chosen = combo->GetText();
        // The camera is asked to change format only when the chosen name differs from the host's
        // current one.
        if (chosen != host_.currentFormatName()) {
            camera_.applyChosenFormat(chosen);
        }
    }
}

void PageSetting::ChooseFolder()
{
    // The browser starts at the folder the field shows (typed or saved).
    CControlUI* edit = paintManager->FindControl(u"edt_picture");
    // The browser starts at the field's text, or at the context's folder when the field is absent.
    std::u16string folder = edit != nullptr ? edit->GetText() : context_.PictureFolder();
    const std::u16string title
        = context_.language.load() != 0 ? u"Choose a folder for pictures and videos:" : u"请选择一个文件夹作为存放图片文件：";
    // The field changes only when the browser reports a choice; a cancel keeps the old text.
    if (sys::BrowseForFolder(nullptr, title, folder) && edit != nullptr) {
        edit->SetText(folder);
    }
}

void PageSetting::SetWifi()
{
    CControlUI* name = paintManager->FindControl(u"edt_wifiname");
    CControlUI* password = paintManager->FindControl(u"edt_wifipasswd");
    // Without both fields nothing is checked, coloured or sent.
    if (name == nullptr || password == nullptr) {
        return;
    }
    const std::u16string nameText = name->GetText();
    const std::u16string passwordText = password->GetText();
    const bool nameValid = IsValidWifiName(nameText);
    const bool passwordValid = IsValidWifiPassword(passwordText);
    // Both borders are set before returning, so the user sees every bad field at once.
    name->SetBorderColor(nameValid ? kValidBorder : kInvalidBorder);
    password->SetBorderColor(passwordValid ? kValidBorder : kInvalidBorder);
    if (!nameValid || !passwordValid) {
        return;
    }
    // The context changes only once both values pass; the posted message is handled after this
    // method returns.
    context_.wifiPassword = passwordText;
    context_.wifiName = nameText;
    sys::PostMessage(paintManager->GetPaintWindow(), WM_SET_WIFI, 0, 0);
}
