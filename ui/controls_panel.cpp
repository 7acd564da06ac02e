/*
 * Shows a side panel over the picture that lists a camera's V4L2 controls as rows (a check box, a
 * menu, or a slider with its value) and writes the user's changes through CameraControls. Open
 * reads the controls, builds the rows, puts the panel against the picture's right edge and watches
 * the picture's events. Each write goes through Apply: it checks that the camera is still the
 * same, calls set, then shows what the camera reports through Show, which rebuilds rows only when
 * their shape changed. While a slider is dragged, a single-shot timer limits writes to one per
 * kDragApplyMs, each with keep false. Releasing the slider writes once with keep true. Ranges as
 * wide as 64 bits are mapped onto at most kMaxSliderSteps slider positions.
 */
#include "ui/controls_panel.h"

#include <linux/videodev2.h>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using capture::CameraControl;
using capture::ControlKind;

namespace {

constexpr int kValueWidth = 56;
// Caps the slider's positions so the range fits in QSlider's int.
constexpr int kMaxSliderSteps = INT_MAX / 2;

QString Text(bool english, const char16_t* chinese, const char16_t* inEnglish)
{
    return QString::fromUtf16(english ? inEnglish : chinese);
}

// The standard controls in Chinese; the others keep the driver's name.
struct ControlName {
    uint32_t id;
    const char16_t* chinese;
};

// Looked up by id in NameOf; an id not listed here keeps the driver's name in Chinese as well.
const ControlName kChineseNames[] = {
    {V4L2_CID_BRIGHTNESS, u"亮度"},
    {V4L2_CID_CONTRAST, u"对比度"},
    {V4L2_CID_SATURATION, u"饱和度"},
    {V4L2_CID_HUE, u"色调"},
    {V4L2_CID_GAMMA, u"伽马"},
    {V4L2_CID_GAIN, u"增益"},
    {V4L2_CID_SHARPNESS, u"锐度"},
    {V4L2_CID_BACKLIGHT_COMPENSATION, u"背光补偿"},
    {V4L2_CID_AUTO_WHITE_BALANCE, u"自动白平衡"},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, u"白平衡色温"},
    {V4L2_CID_POWER_LINE_FREQUENCY, u"电源频率（防闪烁）"},
    {V4L2_CID_EXPOSURE_AUTO, u"曝光模式"},
    {V4L2_CID_EXPOSURE_ABSOLUTE, u"曝光时间"},
    {V4L2_CID_EXPOSURE_AUTO_PRIORITY, u"曝光时允许降低帧率"},
    {V4L2_CID_FOCUS_ABSOLUTE, u"对焦"},
    {V4L2_CID_FOCUS_AUTO, u"自动对焦"},
    {V4L2_CID_ZOOM_ABSOLUTE, u"缩放"},
    {V4L2_CID_AUTOGAIN, u"自动增益"},
    {V4L2_CID_HUE_AUTO, u"自动色调"},
    {V4L2_CID_PAN_ABSOLUTE, u"水平转动"},
    {V4L2_CID_TILT_ABSOLUTE, u"垂直转动"},
    {V4L2_CID_IRIS_ABSOLUTE, u"光圈"},
};

struct MenuName {
    const char* english;
    const char16_t* chinese;
};

// The entries of the standard menus as the drivers name them.
const MenuName kChineseMenuNames[] = {
    {"Disabled", u"关闭"},
    {"Auto", u"自动"},
    {"Auto Mode", u"自动"},
    {"Manual Mode", u"手动"},
    {"Shutter Priority Mode", u"快门优先"},
    {"Aperture Priority Mode", u"光圈优先"},
};

// Matches the driver's name exactly; English, and any entry not in the table, show the driver's
// name.
QString MenuText(const capture::ControlMenuEntry& entry, bool english)
{
    if (!english) {
        for (const MenuName& name : kChineseMenuNames) {
            if (entry.name == name.english) {
                return QString::fromUtf16(name.chinese);
            }
        }
    }
    return QString::fromStdString(entry.name);
}

// The steps from the least value to the greatest. Counted unsigned: the
// span of a 64-bit range is past what int64_t holds.
uint64_t StepsOf(const CameraControl& control)
{
    // A range with maximum ≤ minimum holds one value and so has no steps.
    if (control.maximum <= control.minimum) {
        return 0;
    }
    // The unsigned difference wraps to the true span: minimum -64, maximum 64, step 8 gives 128 /
    // 8 = 16 steps. A step of zero or less counts as 1.
    const uint64_t span = static_cast<uint64_t>(control.maximum) - static_cast<uint64_t>(control.minimum);
    return span / static_cast<uint64_t>(std::max<int64_t>(control.step, 1));
}

// a * b / c rounded to the nearest, without overflow (c > 0; a * b / c is
// at most max(a, b) here).
uint64_t Scale(uint64_t a, uint64_t b, uint64_t c)
{
    // A 128-bit product of two 64-bit values cannot overflow; adding c / 2 rounds halves up, so
    // Scale(3, 10, 4) = (30 + 2) / 4 = 8.
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>((product + c / 2) / c);
}

} // namespace

int SliderPositions(const CameraControl& control)
{
    // The slider runs from 0 to this number, so it has one more value than it has steps.
    return static_cast<int>(std::min<uint64_t>(StepsOf(control), kMaxSliderSteps));
}

int SliderPositionOf(const CameraControl& control, int64_t value)
{
    const uint64_t steps = StepsOf(control);
    if (steps == 0) {
        return 0;
    }
    // A value outside the range is first clamped to its nearer end.
    const int64_t kept = std::clamp(value, control.minimum, control.maximum);
    const uint64_t step = static_cast<uint64_t>(std::max<int64_t>(control.step, 1));
    const uint64_t offset = static_cast<uint64_t>(kept) - static_cast<uint64_t>(control.minimum);
    // Rounds to the nearer step, ties going up: minimum 0, step 3, value 8 has remainder 2 ≥ 1, so
    // index 3; value 7 has remainder 1 < 2, so index 2. The cap stops a partial last step from
    // rounding past the maximum.
    const uint64_t index = std::min(offset / step + (offset % step >= step - offset % step ? 1 : 0), steps);
    // Spreads the step index over the slider's positions; for ranges within the cap, the position
    // equals the index.
    return static_cast<int>(Scale(index, static_cast<uint64_t>(SliderPositions(control)), steps));
}

int64_t SliderValueAt(const CameraControl& control, int position)
{
    const uint64_t steps = StepsOf(control);
    const int positions = SliderPositions(control);
    if (steps == 0 || positions == 0) {
        // A single-valued control always reads as its minimum.
        return control.minimum;
    }
    // A range of more steps than the slider has positions is spread over
    // them evenly, both ends included.
    const uint64_t at = static_cast<uint64_t>(std::clamp(position, 0, positions));
    const uint64_t index = Scale(at, steps, static_cast<uint64_t>(positions));
    const uint64_t step = static_cast<uint64_t>(std::max<int64_t>(control.step, 1));
    // Adds in unsigned arithmetic so that a negative minimum wraps correctly: minimum -64, step 8,
    // position 5 gives -64 + 40 = -24. Since index ≤ steps, the result never passes the maximum.
    return static_cast<int64_t>(static_cast<uint64_t>(control.minimum) + index * step);
}

namespace {

// Rows are rebuilt only when what they show changes shape: other controls,
// another range or other menu entries.
bool SameShape(const CameraControl& a, const CameraControl& b)
{
    // The value, readOnly and inactive are left out: ShowValue shows those without a rebuild.
    if (a.id != b.id || a.kind != b.kind || a.minimum != b.minimum || a.maximum != b.maximum || a.step != b.step
        || a.menu.size() != b.menu.size()) {
        return false;
    }
    for (size_t i = 0; i < a.menu.size(); ++i) {
        if (a.menu[i].index != b.menu[i].index || a.menu[i].name != b.menu[i].name) {
            return false;
        }
    }
    return true;
}

const CameraControl* Find(const std::vector<CameraControl>& controls, uint32_t id)
{
    const auto found = std::find_if(
        controls.begin(), controls.end(), [&](const CameraControl& control) { return control.id == id; });
    // Returns the first control with the id; the pointer lives as long as the vector.
    return found != controls.end() ? &*found : nullptr;
}

// What the user must hear after values were written: a damaged file of
// remembered values was kept aside, with the other cameras' values in it.
QString KeptAsideText(CameraControls& source, bool english)
{
    // An empty name means nothing was kept aside. The text is then empty, and Tell hides the
    // status.
    const std::string kept = source.takeKeptAside();
    if (kept.empty()) {
        return {};
    }
    const QString path = QString::fromStdString(kept);
    return english ? QStringLiteral("The file of remembered camera values could not be read; it was kept as %1 "
                                    "and a new one started.")
                         .arg(path)
                   : QStringLiteral("无法读取保存的相机参数文件，已另存为 %1，并新建了一个。").arg(path);
}

} // namespace

// Builds a header (title and close), a scrolling grid of rows, an empty-list note, a status line
// and a reset button. The panel starts hidden until Open.
ControlsPanel::ControlsPanel(QWidget* parent, QWidget* picture)
    : QFrame(parent)
    , picture_(picture)
{
    setObjectName(QStringLiteral("controlsPanel"));
    setStyleSheet(QStringLiteral(
        "QFrame#controlsPanel { background-color: #181818; border-left: 1px solid #3c3c3c; }"
        "QLabel, QCheckBox { color: #ffffff; background: transparent; }"
        "QLabel:disabled, QCheckBox:disabled { color: #6e6e6e; }"
        "QLabel#controlsTitle { font-size: 16px; font-weight: bold; }"
        "QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #8a8a8a; border-radius: 2px;"
        " background-color: #2a2a2a; }"
        "QCheckBox::indicator:checked { border-color: #3a9ae6; background-color: #3a9ae6; }"
        "QCheckBox::indicator:disabled { border-color: #4a4a4a; }"
        "QPushButton { color: #ffffff; background-color: #3a3a3a; border: 1px solid #5a5a5a;"
        " border-radius: 3px; padding: 5px 12px; }"
        "QPushButton:hover { background-color: #4a4a4a; }"
        "QPushButton#controlsClose { border: none; background: transparent; font-size: 18px; padding: 0px 6px; }"
        "QComboBox { color: #ffffff; background-color: #3a3a3a; border: 1px solid #5a5a5a; border-radius: 3px;"
        " padding: 2px 6px; }"
        "QComboBox:disabled { color: #6e6e6e; }"
        "QComboBox QAbstractItemView { color: #ffffff; background-color: #2a2a2a;"
        " selection-background-color: #505050; }"
        "QScrollArea { background: transparent; border: none; }"
        "QWidget#controlsList { background: transparent; }"));
    QFont font = this->font();
    font.setPixelSize(13);
    setFont(font);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 10, 10, 12);
    outer->setSpacing(8);
    auto* header = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("controlsTitle"));
    close_ = new QPushButton(QStringLiteral("×"), this);
    close_->setObjectName(QStringLiteral("controlsClose"));
    close_->setFocusPolicy(Qt::NoFocus);
    header->addWidget(title_);
    header->addStretch();
    header->addWidget(close_);
    outer->addLayout(header);

    auto* scroll = new QScrollArea(this);
    // The list takes the viewport's width, so there is never a horizontal scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("controlsList"));
    auto* listLayout = new QVBoxLayout(list_);
    listLayout->setContentsMargins(0, 0, 4, 0);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(4);
    // Column 0 (name, slider, check box, menu) takes the spare width; the value label in column 1
    // keeps its fixed width.
    grid_->setColumnStretch(0, 1);
    listLayout->addLayout(grid_);
    // Keeps the rows at the top when they do not fill the area.
    listLayout->addStretch();
    scroll->setWidget(list_);
    outer->addWidget(scroll, 1);

    empty_ = new QLabel(this);
    empty_->setWordWrap(true);
    outer->addWidget(empty_);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    outer->addWidget(status_);
    reset_ = new QPushButton(this);
    reset_->setFocusPolicy(Qt::ClickFocus);
    outer->addWidget(reset_, 0, Qt::AlignLeft);

    QObject::connect(close_, &QPushButton::clicked, this, [this] { Close(); });
    QObject::connect(reset_, &QPushButton::clicked, this, [this] { Reset(); });
    dragTimer_.setSingleShot(true);
    dragTimer_.setInterval(kDragApplyMs);
    // When it fires with a value held back, that value is written and the timer runs again. With
    // none, it stops, so the next move writes at once.
    QObject::connect(&dragTimer_, &QTimer::timeout, this, [this] {
        if (pending_) {
            pending_ = false;
            Apply(pendingId_, pendingValue_, false);
            dragTimer_.start();
        }
    });
    hide();
}

// source_ is a raw pointer kept until Close clears it. Whatever list filled is shown even when it
// reports an error.
void ControlsPanel::Open(CameraControls& source, bool english)
{
    source_ = &source;
    english_ = english;
    camera_ = source.cameraName();
    std::vector<CameraControl> controls;
    const int error = source.list(controls);
    controls_ = controls;
    // Build reads controls_, so controls_ is set first.
    Build();
    Retext();
    // An empty text hides the status line, dropping any message from an earlier opening.
    Tell(error != 0 ? Text(english_, u"无法读取相机的图像参数。", u"The camera's image controls cannot be read.")
                    : QString(),
        error != 0);
    Place();
    show();
    raise();
    // The picture's events are looked at only while the panel is open: closed,
    // it costs the picture nothing.
    if (picture_ != nullptr) {
        picture_->installEventFilter(this);
    }
}

// Drops any held drag value so nothing is written after closing. onClosed runs only when the panel
// was shown, so a second Close does not call it again.
void ControlsPanel::Close()
{
    dragTimer_.stop();
    pending_ = false;
    source_ = nullptr;
    if (picture_ != nullptr) {
        picture_->removeEventFilter(this);
    }
    if (isVisible()) {
        hide();
        if (onClosed) {
            onClosed();
        }
    }
}

void ControlsPanel::ApplyLanguage(bool english)
{
    english_ = english;
    // A closed panel is built anew when it opens.
    if (isVisible()) {
        Build();
        Retext();
        Tell(QString(), false);
    }
}

void ControlsPanel::Retext()
{
    title_->setText(Text(english_, u"图像调节", u"Image controls"));
    close_->setToolTip(Text(english_, u"关闭（Esc）", u"Close (Esc)"));
    reset_->setText(Text(english_, u"恢复默认", u"Reset to defaults"));
    empty_->setText(Text(english_, u"此相机没有可调节的图像参数。", u"This camera has no image controls."));
}

QString ControlsPanel::NameOf(const CameraControl& control) const
{
    if (!english_) {
        for (const ControlName& name : kChineseNames) {
            if (name.id == control.id) {
                return QString::fromUtf16(name.chinese);
            }
        }
    }
    return QString::fromStdString(control.name);
}

void ControlsPanel::Place()
{
    if (picture_ == nullptr || parentWidget() == nullptr) {
        return;
    }
    // Maps the picture's top-left corner through global coordinates into the parent's, because the
    // picture need not be a direct child of the parent. A picture at (100, 50), 800 wide, puts a
    // panel of width w at left 900 - w.
    const QRect area(parentWidget()->mapFromGlobal(picture_->mapToGlobal(QPoint(0, 0))), picture_->size());
    const int width = std::min(kWidth, area.width());
    setGeometry(area.right() - width + 1, area.top(), width, area.height());
}

bool ControlsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Always returns false, so the picture still gets every event.
    if (watched == picture_) {
        switch (event->type()) {
        case QEvent::Hide:
            // Hidden by the program (another page, no camera), not by the
            // window being minimised.
            if (!event->spontaneous()) {
                Close();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible()) {
                Place();
                raise();
            }
            break;
        default:
            break;
        }
    }
    return false;
}

void ControlsPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Close();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ControlsPanel::Build()
{
    // Deleted later: the change that rebuilds may come from one of them.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // RowOf must no longer find the old widgets. line is passed by reference so each row takes the
    // next free grid lines.
    rows_.clear();
    int line = 0;
    for (const CameraControl& control : controls_) {
        AddRow(control, line);
    }
    empty_->setVisible(controls_.empty());
    reset_->setEnabled(!controls_.empty());
}

void ControlsPanel::AddRow(const CameraControl& control, int& line)
{
    // The lambdas capture only id and look up the row with RowOf when they run, because rows_ is
    // rebuilt and may reallocate.
    Row row;
    row.control = control;
    const uint32_t id = control.id;
    switch (control.kind) {
    case ControlKind::Boolean:
        row.check = new QCheckBox(NameOf(control), list_);
        row.check->setFocusPolicy(Qt::ClickFocus);
        grid_->addWidget(row.check, line++, 0, 1, 2);
        // clicked, unlike toggled, fires only for the user's clicks; the panel's own updates are
        // blocked anyway.
        QObject::connect(row.check, &QCheckBox::clicked, this, [this, id](bool on) { Apply(id, on ? 1 : 0, true); });
        break;
    case ControlKind::Menu:
        row.name = new QLabel(NameOf(control), list_);
        grid_->addWidget(row.name, line++, 0, 1, 2);
        row.menu = new QComboBox(list_);
        row.menu->setFocusPolicy(Qt::ClickFocus);
        for (const capture::ControlMenuEntry& entry : control.menu) {
            // Each item carries the driver's entry index, and that index, not the item's place in
            // the list, is the value written.
            row.menu->addItem(MenuText(entry, english_), QVariant::fromValue<qlonglong>(entry.index));
        }
        grid_->addWidget(row.menu, line++, 0, 1, 2);
        QObject::connect(row.menu, &QComboBox::activated, this, [this, id](int index) {
            if (const Row* shown = RowOf(id); shown != nullptr && shown->menu != nullptr) {
                Apply(id, shown->menu->itemData(index).toLongLong(), true);
            }
        });
        break;
    case ControlKind::Integer:
        row.name = new QLabel(NameOf(control), list_);
        grid_->addWidget(row.name, line++, 0, 1, 2);
        row.slider = new QSlider(Qt::Horizontal, list_);
        row.slider->setFocusPolicy(Qt::ClickFocus);
        row.slider->setRange(0, SliderPositions(control));
        row.slider->setSingleStep(1);
        // A page step is a tenth of the positions, at least 1.
        row.slider->setPageStep(std::max(1, SliderPositions(control) / 10));
        row.slider->setToolTip(english_ ? QStringLiteral("From %1 to %2 in steps of %3; default %4")
                                              .arg(control.minimum)
                                              .arg(control.maximum)
                                              .arg(control.step)
                                              .arg(control.defaultValue)
                                        : QStringLiteral("范围 %1 至 %2，步长 %3，默认 %4")
                                              .arg(control.minimum)
                                              .arg(control.maximum)
                                              .arg(control.step)
                                              .arg(control.defaultValue));
        row.value = new QLabel(list_);
        // Wide enough for the longest value of the range (a 64-bit one
        // has twenty characters), so that none is cut.
        row.value->setFixedWidth(
            std::max({kValueWidth, row.value->fontMetrics().horizontalAdvance(QString::number(control.minimum)) + 4,
                row.value->fontMetrics().horizontalAdvance(QString::number(control.maximum)) + 4}));
        row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid_->addWidget(row.slider, line, 0);
        grid_->addWidget(row.value, line++, 1);
        // Fires for drags, keys and clicks on the track. While the handle is held, the write is
        // throttled with keep false; otherwise the value is written once with keep true.
        QObject::connect(row.slider, &QSlider::valueChanged, this, [this, id](int position) {
            const Row* shown = RowOf(id);
            if (shown == nullptr) {
                return;
            }
            const int64_t value = SliderValueAt(shown->control, position);
            if (shown->slider->isSliderDown()) {
                SliderMoved(id, value);
            } else {
                Apply(id, value, true);
            }
        });
        QObject::connect(row.slider, &QSlider::sliderReleased, this, [this, id] { SliderReleased(id); });
        break;
    }
    rows_.push_back(row);
    // Uses the stored copy, whose widgets now take the control's value and state.
    ShowValue(rows_.back());
}

void ControlsPanel::Show(const std::vector<CameraControl>& controls)
{
    // The rows are kept only when the count matches and every control has the same shape;
    // otherwise Build makes them again from the new list.
    bool sameShape = controls.size() == controls_.size() && controls.size() == rows_.size();
    for (size_t i = 0; sameShape && i < controls.size(); ++i) {
        sameShape = SameShape(controls[i], controls_[i]);
    }
    controls_ = controls;
    if (!sameShape) {
        Build();
        return;
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].control = controls_[i];
        ShowValue(rows_[i]);
    }
}

void ControlsPanel::ShowValue(Row& row)
{
    const CameraControl& control = row.control;
    // A read-only control, or one held by its automatic mode, is shown greyed out, and the tooltip
    // says why.
    const bool changeable = !control.readOnly && !control.inactive;
    QString why;
    if (control.readOnly) {
        why = Text(english_, u"此参数不能更改。", u"This control cannot be changed.");
    } else if (control.inactive) {
        why = Text(english_, u"由自动模式控制。", u"Set by its automatic mode.");
    }
    if (row.name != nullptr) {
        row.name->setEnabled(changeable);
        row.name->setToolTip(why);
    }
    if (row.slider != nullptr) {
        row.slider->setEnabled(changeable);
        // A slider in the user's hand keeps where the hand put it.
        if (!row.slider->isSliderDown()) {
            // Without the blocker, setValue would send valueChanged and write back the value just
            // read.
            const QSignalBlocker quiet(row.slider);
            row.slider->setValue(SliderPositionOf(control, control.value));
        }
        row.value->setText(QString::number(control.value));
        row.value->setEnabled(changeable);
    }
    if (row.check != nullptr) {
        const QSignalBlocker quiet(row.check);
        row.check->setChecked(control.value != 0);
        row.check->setEnabled(changeable);
        row.check->setToolTip(why);
    }
    if (row.menu != nullptr) {
        const QSignalBlocker quiet(row.menu);
        // findData gives -1 when the value is no entry's index, which leaves the menu with no
        // choice shown.
        row.menu->setCurrentIndex(row.menu->findData(QVariant::fromValue<qlonglong>(control.value)));
        row.menu->setEnabled(changeable);
    }
}

bool ControlsPanel::SameCamera()
{
    // No source, or a source with no camera name, closes the panel.
    const std::string camera = source_ != nullptr ? source_->cameraName() : std::string();
    if (camera.empty()) {
        Close();
        return false;
    }
    // Another camera is now behind the source. Its controls are shown and false is returned, so a
    // write meant for the old camera's control is dropped.
    if (camera != camera_) {
        camera_ = camera;
        std::vector<CameraControl> controls;
        source_->list(controls);
        Show(controls);
        Tell(QString(), false);
        return false;
    }
    return true;
}

void ControlsPanel::Apply(uint32_t id, int64_t value, bool keep)
{
    if (!SameCamera()) {
        return;
    }
    const Row* row = RowOf(id);
    if (row == nullptr) {
        return;
    }
    // Copied because Show below may rebuild rows_ and leave row pointing at nothing.
    const CameraControl control = row->control;
    std::vector<CameraControl> now;
    // now receives the controls as they stand after the write, whether or not it worked.
    const int error = source_->set(control, value, keep, now);
    Show(now);
    if (error == 0) {
        const QString kept = KeptAsideText(*source_, english_);
        Tell(kept, !kept.isEmpty());
        return;
    }
    // What the camera kept, as it reports it now.
    const CameraControl* kept = Find(now, id);
    QString keeps;
    if (kept != nullptr) {
        switch (kept->kind) {
        case ControlKind::Boolean:
            keeps = kept->value != 0 ? Text(english_, u"开", u"on") : Text(english_, u"关", u"off");
            break;
        case ControlKind::Menu:
            // When the menu has no entry for the kept value, keeps stays empty and the sentence
            // about it is left out.
            for (const capture::ControlMenuEntry& entry : kept->menu) {
                if (entry.index == kept->value) {
                    keeps = MenuText(entry, english_);
                }
            }
            break;
        case ControlKind::Integer:
            keeps = QString::number(kept->value);
            break;
        }
    }
    const QString name = NameOf(control);
    // Only the English text gives the system's error message.
    QString text = english_
        ? QStringLiteral("%1 could not be set (%2).").arg(name, QString::fromLocal8Bit(std::strerror(error)))
        : QStringLiteral("%1无法设置。").arg(name);
    if (!keeps.isEmpty()) {
        text += english_ ? QStringLiteral(" The camera keeps %1.").arg(keeps)
                         : QStringLiteral("相机保持 %1。").arg(keeps);
    }
    Tell(text, true);
}

// Only the latest drag value is kept. With the timer idle, that value is written at once and the
// interval starts; values that come during the interval wait for the timer.
void ControlsPanel::SliderMoved(uint32_t id, int64_t value)
{
    pendingId_ = id;
    pendingValue_ = value;
    pending_ = true;
    if (!dragTimer_.isActive()) {
        pending_ = false;
        Apply(id, value, false);
        dragTimer_.start();
    }
}

void ControlsPanel::SliderReleased(uint32_t id)
{
    // Drops a held drag value so it cannot land after the final write below.
    pending_ = false;
    dragTimer_.stop();
    if (const Row* row = RowOf(id); row != nullptr && row->slider != nullptr) {
        Apply(id, SliderValueAt(row->control, row->slider->value()), true);
    }
}

void ControlsPanel::Reset()
{
    if (!SameCamera()) {
        return;
    }
    std::vector<CameraControl> now;
    std::vector<uint32_t> refused;
    const int error = source_->reset(now, refused);
    Show(now);
    if (error != 0) {
        Tell(Text(english_, u"无法读取相机的图像参数。", u"The camera's image controls cannot be read."), true);
        return;
    }
    QStringList names;
    // Refused ids are named from the new list; an id missing from it is skipped.
    for (uint32_t id : refused) {
        if (const CameraControl* control = Find(now, id)) {
            names << NameOf(*control);
        }
    }
    if (names.isEmpty()) {
        const QString kept = KeptAsideText(*source_, english_);
        Tell(kept, !kept.isEmpty());
    } else {
        Tell(english_ ? QStringLiteral("Not back to its default: %1.").arg(names.join(QStringLiteral(", ")))
                      : QStringLiteral("未能恢复默认：%1。").arg(names.join(QStringLiteral("、"))),
            true);
    }
}

void ControlsPanel::Tell(const QString& text, bool failure)
{
    statusText_ = text;
    statusFailure_ = failure;
    status_->setText(text);
    // A failure is coloured with kFailureColour; otherwise the line uses the panel's style.
    status_->setStyleSheet(
        failure ? QStringLiteral("color: %1;").arg(QColor::fromRgba(kFailureColour).name()) : QString());
    status_->setVisible(!text.isEmpty());
}

QString ControlsPanel::Status() const
{
    return statusText_;
}

// Gives the row's slider, then its check box, then its menu, or null for an unknown id.
QWidget* ControlsPanel::Editor(uint32_t id) const
{
    const Row* row = RowOf(id);
    if (row == nullptr) {
        return nullptr;
    }
    if (row->slider != nullptr) {
        return row->slider;
    }
    if (row->check != nullptr) {
        return row->check;
    }
    return row->menu;
}

QString ControlsPanel::ValueText(uint32_t id) const
{
    const Row* row = RowOf(id);
    return row != nullptr && row->value != nullptr ? row->value->text() : QString();
}

// A linear search over rows_; the pointer stays good only until the next Build.
ControlsPanel::Row* ControlsPanel::RowOf(uint32_t id)
{
    for (Row& row : rows_) {
        if (row.control.id == id) {
            return &row;
        }
    }
    return nullptr;
}

const ControlsPanel::Row* ControlsPanel::RowOf(uint32_t id) const
{
    for (const Row& row : rows_) {
        if (row.control.id == id) {
            return &row;
        }
    }
    return nullptr;
}
