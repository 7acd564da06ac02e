// The main window's keyboard: which key does what, and the tooltips of the
// icon-only buttons of the header and the home page's column, which name
// the keys, in both languages.
//
// A key stands for a button: it acts by pressing that button, so it acts
// only where a click would (the button shown and enabled). Full screen, the
// image controls, the gallery and the shortcuts sheet have no button; the
// picture's menu names their keys.
#pragma once

#include "platform/dui/dui.h"

#include <QKeyCombination>
#include <QString>

#include <optional>
#include <string>
#include <vector>

enum class KeyAction {
    Record, // opt_video: start or stop a recording
    Snapshot, // opt_picture
    FullScreen, // the picture alone over the screen, and back
    LeaveFullScreen,
    OpenFolder, // opt_directory: the save folder
    PageHome, // opt_home, opt_cfg, opt_help, opt_tellus
    PageSettings,
    PageHelp,
    PageContact,
    Close, // btn_close
    ImageControls, // the camera's image controls panel, opened and closed
    Gallery, // the strip of the newest pictures and videos, shown and hidden
    Shortcuts, // the sheet of every key, shown and hidden
    Annotate, // freeze and annotate: a picture taken, then opened in the annotation editor
};

struct KeyBinding {
    QKeyCombination key;
    KeyAction action;
    bool named = true; // named in tooltips (the keypad's Enter is not)
};

// Every key of the main window, in the order tooltips name them.
const std::vector<KeyBinding>& KeyBindings();

// What a key pressed with its modifiers does; the keypad counts as the main
// keys.
std::optional<KeyAction> ActionOfKey(QKeyCombination key);

// The button an action presses, or nullptr (full screen, the image controls,
// the gallery and the shortcuts sheet have none).
const char16_t* ButtonOfAction(KeyAction action);

// What an action does, as the shortcuts sheet says it; empty for an action
// without a text (a test keeps every bound action's).
std::u16string ActionText(KeyAction action, bool english);

// A key as the user reads it on the keyboard: "Space" / "空格", "F9",
// "Ctrl+O".
std::u16string KeyName(QKeyCombination key, bool english);

// The keys of an action as a tooltip names them: "Space, F9"; empty for
// none.
std::u16string KeyNames(KeyAction action, bool english);

// A menu entry's text with the keys of action in a column of their own:
// "Full screen\tF11".
QString MenuEntryText(const QString& text, KeyAction action, bool english);

struct ButtonHint {
    std::u16string control;
    std::u16string chinese;
    std::u16string english;
    std::optional<KeyAction> action; // whose keys the tooltip names
    std::u16string userData = {}; // only while the control's user data is this; empty: always
};

// Every icon-only button of the main window and the home page's column.
// btn_max is listed twice: as it maximises (user data "0") and as it
// restores ("1").
const std::vector<ButtonHint>& ButtonHints();

// "Name (keys)" in the language, or the name alone for a button without
// keys.
std::u16string ButtonToolTip(const ButtonHint& hint, bool english);

// Gives the buttons of manager their tooltips in the language; btn_max the
// one of its state. Absent controls are skipped.
void ApplyButtonHints(DuiLib::CPaintManagerUI& manager, bool english);
