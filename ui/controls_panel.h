// The image controls of the camera in use, in a panel of their own over the
// right side of the live picture: a slider for each integer (its range and
// step), a check box for each switch, a list for each menu, a reset to the
// camera's defaults, and a line that tells what the camera refused. Each
// change is applied at once, while the picture runs, and every control is
// then shown as the camera reports it: the value it really took, and
// greyed where it is read-only or does not apply now (a manual value while
// its automatic mode is on).
//
// The panel follows the picture: it moves and sizes with it and closes when
// the picture is hidden (another page, no camera). Closed, it does nothing
// at all, not even look at the picture's events.
//
// User-interface thread only.
#pragma once

#include "app/camera_controls.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;

// An integer control's slider: its last position (the first is 0), the
// position of a value, and the value at a position. A range of more steps
// than a slider has positions (a 64-bit control, or one of ±2^31) is spread
// evenly over them, both ends reached; nothing is counted where it could
// overflow.
int SliderPositions(const capture::CameraControl& control);
int SliderPositionOf(const capture::CameraControl& control, int64_t value);
int64_t SliderValueAt(const capture::CameraControl& control, int position);

class ControlsPanel : public QFrame {
public:
    static constexpr int kWidth = 300;
    // A slider being dragged applies its value at most this often.
    static constexpr int kDragApplyMs = 50;
    static constexpr QRgb kFailureColour = 0xFFFF5050u;

    // parent: the window; picture: the live picture it lies over.
    ControlsPanel(QWidget* parent, QWidget* picture);

    // Lists the controls of source and shows them; english: the language of
    // the panel's own texts.
    void Open(CameraControls& source, bool english);
    void Close();
    bool IsOpen() const { return isVisible(); }
    // The language changed.
    void ApplyLanguage(bool english);

    // What the panel shows, as the camera last reported it.
    const std::vector<capture::CameraControl>& Controls() const { return controls_; }
    // The widget that changes a control (a QSlider, QCheckBox or QComboBox),
    // or nullptr.
    QWidget* Editor(uint32_t id) const;
    // The text beside a control's slider: its value.
    QString ValueText(uint32_t id) const;
    QPushButton* ResetButton() const { return reset_; }
    // The line that tells what the camera refused; empty when all went well.
    QString Status() const;
    bool StatusIsFailure() const { return statusFailure_; }

    // The panel was closed (by its button, Escape or the picture going).
    std::function<void()> onClosed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        capture::CameraControl control;
        QLabel* name = nullptr;
        QLabel* value = nullptr; // integers
        QSlider* slider = nullptr;
        QCheckBox* check = nullptr;
        QComboBox* menu = nullptr;
    };

    void Place();
    void Build();
    void AddRow(const capture::CameraControl& control, int& line);
    // Shows controls as listed now, rebuilding when the list changed.
    void Show(const std::vector<capture::CameraControl>& controls);
    void ShowValue(Row& row);
    // keep: the value is the user's choice, to be remembered for the
    // camera; not while a slider is still being dragged.
    void Apply(uint32_t id, int64_t value, bool keep);
    // A dragged slider moved: applied now, or with the next tick.
    void SliderMoved(uint32_t id, int64_t value);
    // The slider was let go: where it stopped is applied and kept.
    void SliderReleased(uint32_t id);
    void Reset();
    // The source still serves the camera the panel was opened for; else
    // the panel shows the one open now, or closes without one.
    bool SameCamera();
    void Tell(const QString& text, bool failure);
    void Retext();
    QString NameOf(const capture::CameraControl& control) const;
    Row* RowOf(uint32_t id);
    const Row* RowOf(uint32_t id) const;

    QPointer<QWidget> picture_;
    CameraControls* source_ = nullptr;
    std::string camera_;
    bool english_ = false;
    std::vector<capture::CameraControl> controls_;
    std::vector<Row> rows_;
    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QWidget* list_ = nullptr; // the rows, inside a scroll area
    QGridLayout* grid_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* status_ = nullptr;
    bool statusFailure_ = false;
    QString statusText_;
    // While a slider is dragged: the value it waits to apply.
    QTimer dragTimer_;
    uint32_t pendingId_ = 0;
    int64_t pendingValue_ = 0;
    bool pending_ = false;
};
