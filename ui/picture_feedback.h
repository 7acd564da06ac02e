// What the user sees when a picture or a video has been saved: a short
// flash of the live picture, and a small notice with the file's name over
// the bottom of the picture for about two seconds, which opens the folder
// when clicked. A file that could not be written gets the notice in red.
//
// User-interface thread only.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

class NoticeOverlay : public QWidget {
public:
    static constexpr int kShownMs = 2000;
    // A notice that says why something did not happen, with a folder's
    // path perhaps, is given the time to be read.
    static constexpr int kProblemShownMs = 4000;
    // The panel and the two colours of its text.
    static constexpr QRgb kPanelColour = 0xFF202020u;
    static constexpr QRgb kTextColour = 0xFFFFFFFFu;
    static constexpr QRgb kFailureColour = 0xFFFF5050u;

    explicit NoticeOverlay(QWidget* parent);

    // Shows text centred over the bottom of area (the parent's coordinates)
    // for shownMs, above its sibling widgets; failure: in red. A notice
    // still shown gives way to the new one.
    void Show(const QString& text, bool failure, QRect area, int shownMs = kShownMs);
    // Puts the notice over the bottom of area again (the picture moved).
    void Place(QRect area);
    const QString& Text() const { return text_; }
    bool IsFailure() const { return failure_; }

    // A click on the notice (which then goes away).
    std::function<void()> onClicked;
    // An action offered at the right of the next notice shown ("Annotate"),
    // which a click there runs instead of onClicked; the notice then stays
    // for kProblemShownMs at least. Other notices offer none.
    void OfferNext(const QString& label, std::function<void()> action);
    const QString& ActionLabel() const { return actionLabel_; }
    static constexpr QRgb kActionColour = 0xFF6BB8FFu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int ActionWidth() const;

    QString text_;
    bool failure_ = false;
    QTimer hideTimer_;
    QString actionLabel_;
    std::function<void()> action_;
    QString nextLabel_;
    std::function<void()> nextAction_;
};

// A white veil over the picture that fades out: the picture was taken.
class PictureFlash : public QWidget {
public:
    static constexpr int kFlashMs = 250;

    // picture: the window it flashes; the veil covers it whole.
    explicit PictureFlash(QWidget* picture);
    void Start();
    bool IsRunning() const { return isVisible(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Step();

    QElapsedTimer clock_;
    QTimer frameTimer_;
};
