/*
 * Maps the main window's keys to actions and turns those actions into the names, texts and
 * tooltips the user sees, in Chinese or English. One static table of bindings drives all of it:
 * ActionOfKey searches it for a pressed key, and KeyNames walks it in order to list an action's
 * keys, which tooltips and menu entries then append. Button tooltips come from a second table,
 * which ApplyButtonHints matches against the controls a paint manager finds by name.
 */
#include "ui/window_keys.h"

#include <QKeySequence>

using namespace DuiLib;

const std::vector<KeyBinding>& KeyBindings()
{
    // Built on the first call and kept for the program's life. Its order is the order KeyNames
    // lists keys in, so Record reads "Space, F9". Entries marked false still act through
    // ActionOfKey but are left out of every list of names.
    static const std::vector<KeyBinding> bindings = {
        {QKeyCombination(Qt::Key_Space), KeyAction::Record},
        {QKeyCombination(Qt::Key_F9), KeyAction::Record},
        {QKeyCombination(Qt::Key_Return), KeyAction::Snapshot},
        {QKeyCombination(Qt::Key_Enter), KeyAction::Snapshot, false},
        {QKeyCombination(Qt::Key_F8), KeyAction::Snapshot},
        {QKeyCombination(Qt::Key_F11), KeyAction::FullScreen},
        {QKeyCombination(Qt::Key_Escape), KeyAction::LeaveFullScreen},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_O), KeyAction::OpenFolder},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_1), KeyAction::PageHome},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_2), KeyAction::PageSettings},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_3), KeyAction::PageHelp},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_4), KeyAction::PageContact},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Q), KeyAction::Close},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_I), KeyAction::ImageControls},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_G), KeyAction::Gallery},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_E), KeyAction::Annotate},
        {QKeyCombination(Qt::Key_F1), KeyAction::Shortcuts},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Question), KeyAction::Shortcuts},
        // "?" is a shifted key on most keyboards.
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Question), KeyAction::Shortcuts, false},
    };
    return bindings;
}

std::optional<KeyAction> ActionOfKey(QKeyCombination key)
{
    // Only the keypad flag is dropped, so keypad Enter compares equal to the table's plain
    // Key_Enter. Every other modifier stays, so Shift+Space or Alt+F9 match nothing.
    const QKeyCombination plain(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key());
    // The first match wins; no key appears twice in the table, so the order matters only for
    // naming.
    for (const KeyBinding& binding : KeyBindings()) {
        if (binding.key == plain) {
            return binding.action;
        }
    }
    return std::nullopt;
}

const char16_t* ButtonOfAction(KeyAction action)
{
    // The actions that break out of the switch have no button and give nullptr, which callers pass
    // to FindControl.
    switch (action) {
    case KeyAction::Record:
        return u"opt_video";
    case KeyAction::Snapshot:
        return u"opt_picture";
    case KeyAction::OpenFolder:
        return u"opt_directory";
    case KeyAction::PageHome:
        return u"opt_home";
    case KeyAction::PageSettings:
        return u"opt_cfg";
    case KeyAction::PageHelp:
        return u"opt_help";
    case KeyAction::PageContact:
        return u"opt_tellus";
    case KeyAction::Close:
        return u"btn_close";
    case KeyAction::FullScreen:
    case KeyAction::LeaveFullScreen:
    case KeyAction::Gallery:
    case KeyAction::Shortcuts:
    case KeyAction::ImageControls:
    case KeyAction::Annotate:
        break;
    }
    return nullptr;
}

std::u16string ActionText(KeyAction action, bool english)
{
    struct Text {
        KeyAction action;
        const char16_t* chinese;
        const char16_t* english;
    };
    static const Text texts[] = {
        {KeyAction::Record, u"开始或停止录像（录像按钮）", u"start or stop a recording (the record button)"},
        {KeyAction::Snapshot, u"拍照（拍照按钮）", u"take a picture (the snapshot button)"},
        {KeyAction::FullScreen, u"全屏：只显示画面；再按一次或按 Esc 退出",
            u"full screen: the live picture alone; again or Escape leaves it"},
        {KeyAction::LeaveFullScreen, u"退出全屏，取消倒计时或连拍，关闭本表，隐藏焦点框",
            u"leave full screen, cancel a countdown or a series, close this sheet, hide the focus ring"},
        {KeyAction::OpenFolder, u"打开保存文件夹（图库按钮）", u"open the save folder (the gallery button)"},
        {KeyAction::PageHome, u"主页", u"home"},
        {KeyAction::PageSettings, u"设置", u"settings"},
        {KeyAction::PageHelp, u"帮助", u"help"},
        {KeyAction::PageContact, u"联系我们", u"contact"},
        {KeyAction::Close, u"关闭，与关闭按钮相同", u"close, as the close button does"},
        {KeyAction::Gallery, u"显示或隐藏图库（最新的图片和录像）", u"show or hide the gallery of the newest pictures and videos"},
        {KeyAction::ImageControls, u"打开或关闭图像调节", u"open or close the camera's image controls"},
        {KeyAction::Shortcuts, u"显示或关闭本快捷键表", u"show or close this sheet of keys"},
        {KeyAction::Annotate, u"冻结并标注：拍照，然后在标注编辑器中打开", u"freeze and annotate: take a picture, then open it in the annotation editor"},
    };
    // A linear scan; an action missing from the table gives an empty string rather than failing.
    for (const Text& text : texts) {
        if (text.action == action) {
            return english ? text.english : text.chinese;
        }
    }
    return {};
}

std::u16string KeyName(QKeyCombination key, bool english)
{
    // Only unmodified Space, Return and Enter get names written here in both languages; Return and
    // the keypad Enter both read as Enter.
    if (key.keyboardModifiers() == Qt::NoModifier) {
        switch (key.key()) {
        case Qt::Key_Space:
            return english ? u"Space" : u"空格";
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return english ? u"Enter" : u"回车";
        default:
            break;
        }
    }
    // Every other key, modifiers included, takes Qt's portable text, which is the same in either
    // language, for example "Ctrl+O" or "F11".
    return QKeySequence(key).toString(QKeySequence::PortableText).toStdU16String();
}

std::u16string KeyNames(KeyAction action, bool english)
{
    std::u16string names;
    for (const KeyBinding& binding : KeyBindings()) {
        if (binding.action == action && binding.named) {
            // Joined with a comma and a space: Snapshot gives "Enter, F8", since Return is named
            // Enter and the keypad Enter is unnamed; Shortcuts gives "F1, Ctrl+?", leaving out the
            // shifted binding.
            names += (names.empty() ? u"" : u", ") + KeyName(binding.key, english);
        }
    }
    return names;
}

QString MenuEntryText(const QString& text, KeyAction action, bool english)
{
    // The tab puts the keys in the menu's right-hand shortcut column, apart from the entry's
    // label.
    return text + u'\t' + QString::fromStdU16String(KeyNames(action, english));
}

const std::vector<ButtonHint>& ButtonHints()
{
    // Entries with nullopt get a tooltip holding the name alone. The two btn_max entries differ
    // only in user data, so just one of them fits the button at any time.
    static const std::vector<ButtonHint> hints = {
        {u"opt_home", u"主页", u"Home", KeyAction::PageHome},
        {u"opt_cfg", u"设置", u"Settings", KeyAction::PageSettings},
        {u"opt_help", u"帮助", u"Help", KeyAction::PageHelp},
        {u"opt_tellus", u"联系我们", u"Contact us", KeyAction::PageContact},
        {u"btn_min", u"最小化", u"Minimise", std::nullopt},
        {u"btn_max", u"最大化", u"Maximise", std::nullopt, u"0"},
        {u"btn_max", u"还原", u"Restore", std::nullopt, u"1"},
        {u"btn_close", u"关闭", u"Close", KeyAction::Close},
        {u"opt_video", u"开始或停止录像", u"Start or stop recording", KeyAction::Record},
        {u"opt_picture", u"拍照", u"Take a picture", KeyAction::Snapshot},
        {u"opt_directory", u"打开保存文件夹", u"Open the save folder", KeyAction::OpenFolder},
        {u"opt_switch", u"切换镜头", u"Switch lens", std::nullopt},
    };
    return hints;
}

std::u16string ButtonToolTip(const ButtonHint& hint, bool english)
{
    std::u16string tip = english ? hint.english : hint.chinese;
    if (hint.action) {
        const std::u16string keys = KeyNames(*hint.action, english);
        // Chinese appends full-width parentheses with no space, English a space and ASCII ones:
        // Record gives "Start or stop recording (Space, F9)".
        tip += english ? u" (" + keys + u")" : u"（" + keys + u"）";
    }
    return tip;
}

void ApplyButtonHints(CPaintManagerUI& manager, bool english)
{
    for (const ButtonHint& hint : ButtonHints()) {
        CControlUI* control = manager.FindControl(hint.control);
        // A control missing from the layout is skipped. A hint with user data applies only when
        // the control's user data equals it, so btn_max gets "Maximise" at "0" and "Restore" at
        // "1".
        if (control != nullptr && (hint.userData.empty() || control->GetUserData() == hint.userData)) {
            control->SetToolTip(ButtonToolTip(hint, english));
        }
    }
}
