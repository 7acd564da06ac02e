// The live picture's own mouse: a right click opens the view menu (keep the
// aspect ratio, mirror, flip, turn by quarters, the camera's image controls,
// full screen, open the save folder, then the camera: choose another, the
// WiFi camera's address; then the gallery, the timed captures and the keys),
// a double click turns full screen on and off. In full screen the picture
// keeps every click to itself, so that nothing of the covered window
// underneath is pressed.
//
// User-interface thread only.
#pragma once

#include "ui/view_options.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>

class PictureMenu : public QObject {
public:
    struct Hooks {
        std::function<ViewOptions()> options;
        std::function<void(const ViewOptions&)> setOptions;
        std::function<bool()> fullScreen;
        std::function<void()> toggleFullScreen;
        // The camera in use has image controls; their panel is open.
        std::function<bool()> imageControlsOffered;
        std::function<bool()> imageControlsOpen;
        std::function<void()> toggleImageControls;
        std::function<void()> openFolder;
        std::function<bool()> english;
        // Another camera than the one shown could be chosen.
        std::function<bool()> choiceOffered;
        std::function<void()> chooseCamera;
        std::function<void()> setCameraAddress;
        // Adds the entries that follow the camera's.
        std::function<void(QMenu&)> addEntries;
    };

    // picture: the video window whose events the menu takes.
    PictureMenu(QWidget* picture, Hooks hooks);

    // A new menu of the choices as they stand; its actions apply them. The
    // caller owns it.
    QMenu* Build(QWidget* parent) const;
    // The menu the last right click opened, while it is open.
    QMenu* OpenMenu() const { return open_ != nullptr && open_->isVisible() ? open_.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* picture_;
    Hooks hooks_;
    QPointer<QMenu> open_;
};
