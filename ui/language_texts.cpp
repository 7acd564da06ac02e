/*
 * Gives the interface's two languages their texts and applies them to the main window's controls.
 * LanguageTable holds, per control name, a Chinese and an English ControlLook. Apply walks that
 * table and sets only the non-empty parts of the chosen look. The Select methods then turn the
 * help and contact pages' tabs to the item of that language. ConnectCameraText and AboutFilesText
 * build whole strings for one language from values given at the call, and keep no state.
 */
#include "ui/language_texts.h"

#include "app/app_context.h"

#include <QString>

using namespace DuiLib;

const std::vector<LanguageRow>& LanguageTable()
{
    // The layouts give btn_setting_wifi a width of 100; the English set
    // narrows it, and the Chinese set puts it back, so that a switch there
    // and back leaves the layout's look.
    static const std::vector<LanguageRow> table = {
        {u"lab_edt_wifiname", {u"设置WIFI名称", 96, u"94,0,0,0", u""}, {u"Set the WiFi name", 136, u"94,0,0,0", u""}},
        {u"edt_wifiname", {u"", 200, u"", u"请输入WIFI名称(长度4-10位)"},
            {u"", 260, u"", u"Enter WiFi name(4-10 size)"}},
        {u"lab_resetpasswd", {u"重置WIFI密码", 84, u"53,0,0,0", u""}, {u"Reset WiFi password", 134, u"25,0,0,0", u""}},
        {u"lab_setpasswd", {u"设置WIFI密码", 96, u"69,0,0,0", u""}, {u"Setting WiFi Password", 169, u"45,0,0,0", u""}},
        {u"edt_wifipasswd", {u"", 200, u"60,8,0,0", u"请输入WIFI密码(八位数字)"},
            {u"", 260, u"29,8,0,0", u"Enter WiFi password(8 digital)"}},
        {u"lab_Resolution", {u"选择分辨率", 70, u"0,8,0,0", u""}, {u"Resolution", 80, u"0,8,0,0", u""}},
        {u"lb_sw", {u"切换语言", 56, u"67,0,0,0", u""}, {u"Switch Language", 110, u"37,0,0,0", u""}},
        {u"chk_English", {u"", 0, u"76,10,0,0", u""}, {u"", 0, u"52,10,0,0", u""}},
        {u"lab_picpath", {u"图库保存路径", 96, u"45,24,0,0", u""}, {u"Picture File", 96, u"45,24,0,0", u""}},
        {u"btn_cfg_back", {u"返回", 0, u"", u""}, {u"Return", 0, u"", u""}},
        {u"btn_cfg_ok", {u"确定", 0, u"", u""}, {u"Confirm", 0, u"", u""}},
        {u"btn_setting_wifi", {u"设置wifi", 100, u"", u""}, {u"set wifi", 90, u"", u""}},
    };
    return table;
}

std::u16string ConnectCameraText(int32_t language, const std::string& address)
{
    // The address is the one in use, so that a user on another camera
    // network sees where the program looks.
    const std::u16string at = QString::fromStdString(address).toStdU16String();
    // Any language other than 0 gets the English text; the address is put in unchanged in either
    // language.
    return language != 0 ? u"Looking for a USB camera, and for the WiFi camera at " + at
            + u".\nPlug in a USB camera, or join the WiFi camera's network."
                         : u"正在查找 USB 摄像头，以及地址为 " + at
            + u" 的 WiFi 摄像头。\n请插入 USB 摄像头，或连接 WiFi 摄像头的网络。";
}

std::u16string AboutFilesText(bool english, const std::string& version, const std::u16string& saveFolder,
    const std::u16string& configFile, const std::u16string& crashFolder)
{
    const std::u16string release = QString::fromStdString(version).toStdU16String();
    // An empty crash folder is shown as a note in the chosen language, so the line never ends
    // bare.
    const std::u16string crashes
        = crashFolder.empty() ? (english ? u"(none can be written)" : u"（无法写入）") : crashFolder;
    if (english) {
        return u"ZUVA " + release + u"\nPictures and videos: " + saveFolder + u"\nSettings: " + configFile
            + u"\nCrash dumps: " + crashes;
    }
    return u"ZUVA " + release + u" 版\n图片和录像：" + saveFolder + u"\n设置文件：" + configFile + u"\n崩溃转储："
        + crashes;
}

LanguageSwitch::LanguageSwitch(AppContext& context, CPaintManagerUI& manager)
    : context_(context)
    , manager_(manager)
{
}

void LanguageSwitch::ApplyChineseTexts()
{
    // Only the in-memory choice changes here; nothing is written to the settings file.
    context_.language = 0;
    Apply(false);
}

void LanguageSwitch::ApplyEnglishTexts()
{
    context_.language = 1;
    Apply(true);
}

void LanguageSwitch::SelectChinese()
{
    ApplyChineseTexts();
    // The tab item index follows the language value: item 0 is the Chinese page, item 1 the
    // English one.
    SelectPageItems(0);
}

void LanguageSwitch::SelectEnglish()
{
    ApplyEnglishTexts();
    SelectPageItems(1);
}

void LanguageSwitch::SelectStored()
{
    // Treats every non-zero value as English, the same rule ConnectCameraText uses.
    if (context_.language != 0) {
        SelectEnglish();
    } else {
        SelectChinese();
    }
}

void LanguageSwitch::Apply(bool english)
{
    // Rows are applied in table order, so a later row overrides an earlier one for the same
    // control.
    for (const LanguageRow& row : LanguageTable()) {
        CControlUI* control = manager_.FindControl(row.control);
        // A layout that lacks a control in the table still switches: that row is simply passed
        // over.
        if (control == nullptr) {
            continue;
        }
        const ControlLook& look = english ? row.english : row.chinese;
        // An empty member leaves the layout's value. For example, chk_English has no text and
        // width 0, so only its padding changes.
        if (!look.text.empty()) {
            control->SetText(look.text);
        }
        if (look.width != 0) {
            control->SetFixedWidth(look.width);
        }
        if (!look.padding.empty()) {
            control->SetAttribute(u"padding", look.padding);
        }
        if (!look.hint.empty()) {
            control->SetAttribute(u"tipvalue", look.hint);
        }
    }
}

void LanguageSwitch::SelectPageItems(int item)
{
    for (const char16_t* name : {u"tab_HelpPage", u"tab_TellUsPage"}) {
        // The cast yields null both when the name is not found and when the control is not a tab
        // layout, so either page may be absent.
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(manager_.FindControl(name))) {
            tab->SelectItem(item);
        }
    }
}
