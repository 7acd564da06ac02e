// The interface's two languages. The layouts are written in Chinese; the
// English look replaces the texts, widths, paddings and input hints of the
// settings page's controls and the placeholder, and turns the help and
// contact pages to their English items. language of AppContext holds the
// choice: 0 Chinese, anything else English.
//
// User-interface thread only.
#pragma once

#include "platform/dui/dui.h"

#include <cstdint>
#include <string>
#include <vector>

class AppContext;

// What one language sets on one control; an empty member leaves that
// property as it is.
struct ControlLook {
    std::u16string text;
    int width = 0;
    std::u16string padding; // "left,top,right,bottom"
    std::u16string hint; // the edit field's "tipvalue"
};

struct LanguageRow {
    std::u16string control;
    ControlLook chinese;
    ControlLook english;
};

// Every control the switch changes, in the order the switch changes them.
const std::vector<LanguageRow>& LanguageTable();

// The placeholder's text while no camera is shown, in language: what is
// looked for, a USB camera and the WiFi camera at address.
std::u16string ConnectCameraText(int32_t language, const std::string& address);

// What the help page says of the program: its version, and where its
// files go (pictures and videos, the settings file, crash dumps), in one
// language. The folders and the file are given as they are now.
std::u16string AboutFilesText(bool english, const std::string& version, const std::u16string& saveFolder,
    const std::u16string& configFile, const std::u16string& crashFolder);

// Applies the language to the main window's controls (all pages share its
// paint manager). Absent controls are skipped.
class LanguageSwitch {
public:
    LanguageSwitch(AppContext& context, DuiLib::CPaintManagerUI& manager);

    // Set language, then the text set; no tab change, no save.
    void ApplyChineseTexts();
    void ApplyEnglishTexts();
    // The text set, then the help and contact pages' item of that language.
    void SelectChinese();
    void SelectEnglish();
    // SelectChinese or SelectEnglish by the stored language.
    void SelectStored();

private:
    void Apply(bool english);
    void SelectPageItems(int item);

    AppContext& context_;
    DuiLib::CPaintManagerUI& manager_;
};
