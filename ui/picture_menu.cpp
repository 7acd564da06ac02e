/*
 * Gives the picture widget its right-click menu, and intercepts its mouse events. The constructor
 * installs an event filter, and each context-menu event builds a fresh menu from the Hooks, so
 * checks and enabled states show their values at that moment. A view option reads the current
 * options again when triggered, changes one field and passes them back, and the three rotations
 * exclude each other. Entries that open modal windows fire through queued connections. A left
 * double-click toggles full screen, and in full screen every press, release and move is swallowed.
 */
#include "ui/picture_menu.h"

#include "ui/camera_choice.h"
#include "ui/window_keys.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace {

QString Text(bool english, const char16_t* chinese, const char16_t* inEnglish)
{
    return QString::fromUtf16(english ? inEnglish : chinese);
}

// "Full screen\tF11": the menu shows the keys in a column of their own.
QString WithKeys(const QString& text, KeyAction action, bool english)
{
    // Key labels come from MenuEntryText in the chosen language, so each entry lists its own key.
    return MenuEntryText(text, action, english);
}

} // namespace

PictureMenu::PictureMenu(QWidget* picture, Hooks hooks)
    : QObject(picture)
    , picture_(picture)
    , hooks_(std::move(hooks))
{
    picture->installEventFilter(this);
}

QMenu* PictureMenu::Build(QWidget* parent) const
{
    // A missing hook counts as Chinese; a missing options hook starts from default ViewOptions.
    const bool english = hooks_.english && hooks_.english();
    const ViewOptions current = hooks_.options ? hooks_.options() : ViewOptions();
    auto* menu = new QMenu(parent);
    // turn: one of the turns, which leave each other out.
    const auto choice = [&](const char16_t* chinese, const char16_t* inEnglish, bool ViewOptions::*field,
                            bool turn = false) {
        QAction* action = menu->addAction(Text(english, chinese, inEnglish));
        action->setCheckable(true);
        action->setChecked(current.*field);
        // The lambda keeps its own copy of the hooks and reads the options again when it fires, so
        // changes made after the menu opened are kept.
        QObject::connect(action, &QAction::triggered, menu, [hooks = hooks_, field, turn](bool checked) {
            ViewOptions options = hooks.options ? hooks.options() : ViewOptions();
            if (turn) {
                // All turns are cleared before the chosen one is set: with 90° on, choosing 180°
                // leaves only 180°; unchecking the active turn leaves none.
                options.rotate90 = options.rotate180 = options.rotate270 = false;
            }
            options.*field = checked;
            if (hooks.setOptions) {
                hooks.setOptions(options);
            }
        });
    };
    choice(u"保持宽高比", u"Keep aspect ratio", &ViewOptions::keepAspect);
    choice(u"镜像（左右）", u"Mirror", &ViewOptions::mirror);
    choice(u"翻转（上下）", u"Flip", &ViewOptions::flip);
    choice(u"顺时针旋转 90°", u"Rotate 90° clockwise", &ViewOptions::rotate90, true);
    choice(u"旋转 180°", u"Rotate 180°", &ViewOptions::rotate180, true);
    choice(u"逆时针旋转 90°", u"Rotate 90° anticlockwise", &ViewOptions::rotate270, true);
    QAction* controls
        = menu->addAction(WithKeys(Text(english, u"图像调节", u"Image controls"), KeyAction::ImageControls, english));
    controls->setCheckable(true);
    controls->setChecked(hooks_.imageControlsOpen && hooks_.imageControlsOpen());
    // The WiFi camera, and no camera, have none.
    controls->setEnabled(hooks_.imageControlsOffered && hooks_.imageControlsOffered());
    QObject::connect(controls, &QAction::triggered, menu, [hooks = hooks_] {
        if (hooks.toggleImageControls) {
            hooks.toggleImageControls();
        }
    });
    menu->addSeparator();
    QAction* full = menu->addAction(WithKeys(Text(english, u"全屏", u"Full screen"), KeyAction::FullScreen, english));
    full->setCheckable(true);
    full->setChecked(hooks_.fullScreen && hooks_.fullScreen());
    QObject::connect(full, &QAction::triggered, menu, [hooks = hooks_] {
        if (hooks.toggleFullScreen) {
            hooks.toggleFullScreen();
        }
    });
    QAction* folder = menu->addAction(
        WithKeys(Text(english, u"打开保存文件夹", u"Open save folder"), KeyAction::OpenFolder, english));
    QObject::connect(folder, &QAction::triggered, menu, [hooks = hooks_] {
        if (hooks.openFolder) {
            hooks.openFolder();
        }
    });
    menu->addSeparator();
    // Queued: each opens a modal window, which must not run inside the
    // menu's own handling of the click.
    const auto later = [this](QAction* action, const std::function<void()>& act) {
        QObject::connect(
            action, &QAction::triggered, picture_,
            [act] {
                if (act) {
                    act();
                }
            },
            Qt::QueuedConnection);
    };
    QAction* choose = menu->addAction(CameraChoiceOffers::ChooseText(english));
    // Choose is disabled unless the hook exists and reports a choice; the address entry is always
    // enabled.
    choose->setEnabled(hooks_.choiceOffered && hooks_.choiceOffered());
    later(choose, hooks_.chooseCamera);
    later(menu->addAction(CameraChoiceOffers::AddressText(english)), hooks_.setCameraAddress);
    // Extra entries are added last, after the camera entries.
    if (hooks_.addEntries) {
        hooks_.addEntries(*menu);
    }
    return menu;
}

bool PictureMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != picture_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ContextMenu: {
        // A menu still open is deleted before the new one; when it has already closed, the guarded
        // pointer is null and the delete does nothing.
        delete open_.data();
        QMenu* menu = Build(picture_);
        // A closed menu deletes itself, which also clears open_.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        open_ = menu;
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Returning true keeps the picture from handling the context menu itself.
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Only a left double-click with a full-screen hook is consumed; anything else goes on to
        // the picture.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && hooks_.toggleFullScreen) {
            hooks_.toggleFullScreen();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // Unhandled, a click would travel on to the window beneath, whose
        // buttons full screen covers.
        if (hooks_.fullScreen && hooks_.fullScreen()) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    // Events not handled above are passed on to the picture unchanged.
    return false;
}
