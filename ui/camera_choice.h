// What the home page offers while no picture shows, and beside a picture
// when another camera could be shown:
// - the placeholder's text says why there is no picture: no camera, a
//   camera this user may not open (and how to get access), a camera busy in
//   another program, a camera that failed to open;
// - under that text, two links: "Choose camera…" (while a USB camera is
//   listed that is not the one shown) and "WiFi camera address…";
// - the layout's camera-choice button (opt_Scaleadd), in the row of the lens
//   switch while that is hidden, whenever another camera can be chosen.
//
// The links are widgets of their own over the placeholder; they follow it a
// few times a second (the placeholder is shown and hidden from many places,
// and moves with the window's size).
//
// User-interface thread only.
#pragma once

#include "app/camera_mode.h"
#include "platform/dui/dui.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

// The placeholder's text for the reason, in the language; NoCamera is the
// connect-camera text, which names address, where the WiFi camera is
// looked for.
std::u16string NoPictureText(NoPicture reason, bool english, const std::string& address);

class CameraChoiceOffers : public QObject {
public:
    static constexpr int kFollowMs = 200;

    struct Hooks {
        // A camera could be chosen that is not the one shown.
        std::function<bool()> choiceOffered;
        std::function<void()> chooseCamera;
        std::function<void()> setCameraAddress;
        std::function<bool()> english;
    };

    // window: the main window's widget, which holds the layout of manager.
    CameraChoiceOffers(DuiLib::CPaintManagerUI& manager, QWidget* window, Hooks hooks);

    // Puts the links over the placeholder and the button in its row, shown
    // or hidden as things stand (the timer does it every kFollowMs).
    void Follow();
    static QString ChooseText(bool english);
    static QString AddressText(bool english);

    QPushButton* ChooseLink() const { return choose_; }
    QPushButton* AddressLink() const { return address_; }

private:
    QPushButton* MakeLink(QWidget* window, std::function<void()> act);
    // The layout's button in the lens switch's row: shown while a choice is
    // offered and the lens switch is not.
    void FollowButton(bool offered);

    DuiLib::CPaintManagerUI& manager_;
    Hooks hooks_;
    QPointer<QPushButton> choose_;
    QPointer<QPushButton> address_;
    QTimer timer_;
    bool buttonShown_ = false; // as the layout has it at first
};
