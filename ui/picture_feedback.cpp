/*
 * Draws the feedback shown over the live picture. NoticeOverlay is a rounded dark panel: its text
 * sits centred and an optional action label sits at its right, and a single-shot timer hides it.
 * OfferNext stages an action that the next Show takes over and clears, so only that one notice
 * carries it. PictureFlash is a white veil over its parent: a frame timer repaints it every 16 ms,
 * and its opacity falls from 0.75 to 0 over kFlashMs, after which it hides.
 */
#include "ui/picture_feedback.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kNoticeHeight = 36;
constexpr int kNoticePadding = 16; // left and right of the text
constexpr int kNoticeMargin = 20; // from the bottom of the picture
constexpr int kFlashFrameMs = 16;
constexpr double kFlashStartOpacity = 0.75;

} // namespace

// -------------------------------------------------------------- NoticeOverlay

NoticeOverlay::NoticeOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    QFont big = font();
    big.setPixelSize(15);
    setFont(big);
    hideTimer_.setSingleShot(true);
    // When the timer runs out, the notice is hidden and nothing else happens.
    QObject::connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
    // The notice starts hidden until Show is called.
    hide();
}

void NoticeOverlay::OfferNext(const QString& label, std::function<void()> action)
{
    nextLabel_ = label;
    nextAction_ = std::move(action);
}

int NoticeOverlay::ActionWidth() const
{
    // The action column is the label's advance plus padding on both sides: a 60-pixel label gives
    // 92; with no label it is 0.
    return actionLabel_.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(actionLabel_) + 2 * kNoticePadding;
}

void NoticeOverlay::Show(const QString& text, bool failure, QRect area, int shownMs)
{
    text_ = text;
    failure_ = failure;
    // Taking the staged label and action empties them, so a later Show offers none unless
    // OfferNext is called again.
    actionLabel_ = std::move(nextLabel_);
    action_ = std::move(nextAction_);
    nextLabel_.clear();
    nextAction_ = nullptr;
    if (action_) {
        // A notice with an action stays at least 4000 ms: the default 2000 becomes 4000.
        shownMs = std::max(shownMs, kProblemShownMs); // time to reach it with the mouse
    }
    Place(area);
    show();
    raise();
    update();
    // Restarting the timer gives a replacing notice its full time rather than what was left of the
    // old one.
    hideTimer_.start(shownMs);
}

void NoticeOverlay::Place(QRect area)
{
    const QFontMetrics metrics(font());
    // A pixel or two more than the text needs: the measure rounds, and the
    // name must not be shortened when it fits.
    const int wanted
        = metrics.boundingRect(text_).width() + metrics.averageCharWidth() + 2 * kNoticePadding + ActionWidth();
    // The width never exceeds the area less 20 pixels and is never negative: wanting 400 in a
    // 300-wide area gives 280.
    const int width = std::min(wanted, std::max(0, area.width() - 20));
    // Centred on the area and lifted 20 pixels above its bottom edge.
    setGeometry(area.center().x() - width / 2, area.bottom() - kNoticeMargin - kNoticeHeight, width, kNoticeHeight);
}

void NoticeOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kPanelColour));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    painter.setPen(QColor::fromRgba(failure_ ? kFailureColour : kTextColour));
    const int action = ActionWidth();
    // The text's box leaves out both paddings and the action column, so the two never overlap.
    const QRect inner = rect().adjusted(kNoticePadding, 0, -kNoticePadding - action, 0);
    // A text too long for the box loses its middle, which keeps the start and the file's ending.
    painter.drawText(inner, Qt::AlignCenter, QFontMetrics(font()).elidedText(text_, Qt::ElideMiddle, inner.width()));
    if (action > 0) {
        const QRect offered(width() - action, 0, action, height());
        painter.setPen(QColor(0x60, 0x60, 0x60));
        // A grey divider between text and action, inset 8 pixels from the top and bottom.
        painter.drawLine(offered.left(), 8, offered.left(), height() - 8);
        painter.setPen(QColor::fromRgba(kActionColour));
        QFont underlined = font();
        underlined.setUnderline(true);
        painter.setFont(underlined);
        painter.drawText(offered, Qt::AlignCenter, actionLabel_);
    }
}

void NoticeOverlay::mousePressEvent(QMouseEvent* event)
{
    // Accepting keeps the press from reaching the widget beneath the notice.
    event->accept();
    hide();
    // Stopping the timer keeps a pending timeout from hiding a notice that the click shows next.
    hideTimer_.stop();
    if (action_ && event->position().x() >= width() - ActionWidth()) {
        // The action runs from a copy, so it stays alive even if it calls Show and replaces
        // action_.
        const std::function<void()> action = action_;
        action();
        return;
    }
    if (onClicked) {
        onClicked();
    }
}

// --------------------------------------------------------------- PictureFlash

PictureFlash::PictureFlash(QWidget* picture)
    : QWidget(picture)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    frameTimer_.setInterval(kFlashFrameMs);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { Step(); });
    hide();
}

void PictureFlash::Start()
{
    if (parentWidget() != nullptr) {
        // The veil is sized to its parent on each start, following any resize since the last one.
        setGeometry(parentWidget()->rect());
    }
    clock_.start();
    show();
    raise();
    update();
    frameTimer_.start();
}

void PictureFlash::Step()
{
    // The flash ends once 250 ms have passed, whatever frame the timer is on.
    if (clock_.elapsed() >= kFlashMs) {
        frameTimer_.stop();
        hide();
        return;
    }
    update();
}

void PictureFlash::paintEvent(QPaintEvent*)
{
    // The fraction done sets the opacity: at 125 ms it is 0.5, so the veil is drawn at 0.375.
    const double done = std::clamp(static_cast<double>(clock_.elapsed()) / kFlashMs, 0.0, 1.0);
    QPainter painter(this);
    painter.setOpacity(kFlashStartOpacity * (1.0 - done));
    painter.fillRect(rect(), Qt::white);
}
