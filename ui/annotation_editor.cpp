/*
 * An overlay widget that shows one picture with an editable annotation layer, saved beside the
 * picture and exported as a PNG. A child canvas forwards paint, mouse, wheel and key events to the
 * editor, which turns canvas positions into picture coordinates with scale_ and offset_ and hands
 * them to the active tool object that MakeTool builds for the current tool. Each document change
 * the editor makes goes through undo_ as a command that edits document_ and calls Changed; the
 * stack's signals refresh the bar and status. Open must succeed before Save, Export or drawing do
 * anything, and Close clears the stack before it resets the document the commands refer to.
 */
#include "ui/annotation_editor.h"

#include "app/common.h"
#include "inspect/annotation_render.h"
#include "inspect/measurement.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

using inspect::Point;
using inspect::Shape;

namespace {

// The largest picture file opened: the camera's pictures are a few
// megabytes.
constexpr size_t kMaxPictureBytes = 128u << 20;
// Bounds on scale_ for Zoom and the wheel: from a twentieth of the picture's size up to sixteen
// times it.
constexpr double kLeastScale = 0.05;
constexpr double kMostScale = 16;
// Opaque near-black, painted by both the editor and the canvas behind the picture.
constexpr QRgb kBackground = 0xFF101010u;

// Chooses between the two UTF-16 literals; both must stay null-terminated.
QString Text(bool english, const char16_t* chinese, const char16_t* inEnglish)
{
    return QString::fromUtf16(english ? inEnglish : chinese);
}

// Only '/' is taken as a separator; a path without one is returned whole.
std::u16string FileNameOf(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// "Ctrl+Shift+Z"; the letters as they are on the keys.
QString KeyText(QKeyCombination key)
{
    // Native text shows the platform's own names for modifiers, as in the tooltips.
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

QPointF Q(Point point)
{
    return {point.x, point.y};
}

} // namespace

// Colours are 0xRRGGBB without alpha; the first is the editor's starting colour.
const std::vector<uint32_t>& AnnotationColours()
{
    // Red, yellow, green, cyan, magenta, white: each stands out from the
    // browns, greys and metal of what an endoscope looks at.
    static const std::vector<uint32_t> colours = {0xFF3B30, 0xFFD60A, 0x30D158, 0x40C8FF, 0xFF40FF, 0xFFFFFF};
    return colours;
}

// ------------------------------------------------------------ the canvas

// Where the picture is shown; its events go to the editor.
class AnnotationCanvas : public QWidget {
public:
    // Opaque because PaintCanvas fills its whole area first; mouse tracking delivers moves with no
    // button held, which the Path tool takes; strong focus lets the canvas keep the keys.
    explicit AnnotationCanvas(AnnotationEditor* editor)
        : QWidget(editor)
        , editor_(editor)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        editor_->PaintCanvas(painter, rect());
    }
    void mousePressEvent(QMouseEvent* event) override { editor_->CanvasPress(event); }
    void mouseMoveEvent(QMouseEvent* event) override { editor_->CanvasMove(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { editor_->CanvasRelease(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { editor_->CanvasDoubleClick(event); }
    void wheelEvent(QWheelEvent* event) override { editor_->CanvasWheel(event); }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Keys CanvasKey does not take go on to the default handler and so to the parents.
        if (!editor_->CanvasKey(event, true)) {
            QWidget::keyPressEvent(event);
        }
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!editor_->CanvasKey(event, false)) {
            QWidget::keyReleaseEvent(event);
        }
    }

private:
    AnnotationEditor* editor_;
};

// ------------------------------------------------------------ the editor

AnnotationEditor::AnnotationEditor(QWidget* parent, Hooks hooks)
    : QWidget(parent)
    , hooks_(std::move(hooks))
    , colour_(AnnotationColours().front())
{
    // The editor stays hidden until Open succeeds.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    canvas_ = new AnnotationCanvas(this);
    status_ = new QLabel(this);
    status_->setStyleSheet(QStringLiteral("QLabel { color: #d0d0d0; background: #181818; padding: 0 8px; }"));
    BuildBar();
    // Every push, undo and redo moves the index, so buttons and status follow each change.
    QObject::connect(&undo_, &QUndoStack::indexChanged, this, [this] {
        UpdateBar();
        UpdateStatus();
    });
    QObject::connect(&undo_, &QUndoStack::cleanChanged, this, [this] { UpdateBar(); });
    hide();
}

AnnotationEditor::~AnnotationEditor()
{
    // The commands refer to the document; they go first.
    undo_.clear();
}

QWidget* AnnotationEditor::Canvas() const
{
    return canvas_;
}

// Every control on the bar refuses focus so that keys keep going to the canvas; the tool and
// colour buttons are kept in pairs for UpdateBar and ApplyLanguage.
void AnnotationEditor::BuildBar()
{
    bar_ = new QWidget(this);
    bar_->setAutoFillBackground(true);
    bar_->setStyleSheet(QStringLiteral(
        "QWidget { background: #202020; color: #e8e8e8; }"
        "QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 1px 3px; min-width: 20px; }"
        "QToolButton:checked { background: #3a5f95; border-color: #6b9ad8; }"
        "QToolButton:hover { border-color: #808080; }"
        "QToolButton:disabled { color: #707070; }"));
    auto* layout = new QHBoxLayout(bar_);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    QFont glyphs = font();
    glyphs.setPixelSize(16);
    for (const EditorToolInfo& info : EditorTools()) {
        auto* button = new QToolButton(bar_);
        button->setText(QString::fromUtf16(info.glyph));
        button->setFont(glyphs);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QToolButton::clicked, this, [this, tool = info.tool] { SetTool(tool); });
        layout->addWidget(button);
        toolButtons_.emplace_back(info.tool, button);
    }
    layout->addSpacing(8);
    for (const uint32_t colour : AnnotationColours()) {
        auto* button = new QToolButton(bar_);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(20, 20);
        button->setStyleSheet(QStringLiteral("QToolButton { background: #%1; border: 2px solid #202020; }"
                                             "QToolButton:checked { border: 2px solid #ffffff; }")
                                  .arg(colour, 6, 16, QLatin1Char('0')));
        // Each palette button applies its own colour, also to the selected shape.
        QObject::connect(button, &QToolButton::clicked, this, [this, colour] { SetColour(colour); });
        layout->addWidget(button);
        colourButtons_.emplace_back(colour, button);
    }
    customColour_ = new QToolButton(bar_);
    customColour_->setText(QStringLiteral("\u2026"));
    customColour_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(customColour_, &QToolButton::clicked, this, [this] {
        // The dialog's result loses its alpha; a cancelled dialog gives an invalid colour and
        // changes nothing.
        const QColor chosen = QColorDialog::getColor(QColor::fromRgb(static_cast<QRgb>(colour_)), this);
        if (chosen.isValid()) {
            SetColour(chosen.rgb() & 0xFFFFFFu);
        }
        canvas_->setFocus(Qt::OtherFocusReason);
    });
    layout->addWidget(customColour_);
    widthChoice_ = new QComboBox(bar_);
    widthChoice_->setFocusPolicy(Qt::NoFocus);
    for (const int width : {2, 4, 8, 12, 20}) {
        widthChoice_->addItem(QString::number(width), width);
    }
    widthChoice_->setCurrentIndex(1);
    // activated fires only on a user's choice, so the setCurrentIndex above does not call
    // SetLineWidth.
    QObject::connect(widthChoice_, &QComboBox::activated, this, [this](int index) {
        SetLineWidth(widthChoice_->itemData(index).toDouble());
        canvas_->setFocus(Qt::OtherFocusReason);
    });
    layout->addWidget(widthChoice_);
    layout->addStretch(1);
    // Every action button hands focus back to the canvas after its action runs.
    const auto action = [&](const QString& glyph, const std::function<void()>& run) {
        auto* button = new QToolButton(bar_);
        button->setText(glyph);
        button->setFont(glyphs);
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QToolButton::clicked, this, [this, run] {
            run();
            canvas_->setFocus(Qt::OtherFocusReason);
        });
        layout->addWidget(button);
        return button;
    };
    undoButton_ = action(QStringLiteral("\u21B6"), [this] { undo_.undo(); });
    redoButton_ = action(QStringLiteral("\u21B7"), [this] { undo_.redo(); });
    captionChoice_ = new QCheckBox(bar_);
    captionChoice_->setChecked(true);
    captionChoice_->setFocusPolicy(Qt::NoFocus);
    // Read by Export to decide whether the PNG gets the caption strip.
    QObject::connect(captionChoice_, &QCheckBox::toggled, this, [this](bool on) { caption_ = on; });
    layout->addWidget(captionChoice_);
    saveButton_ = action(QString(), [this] { Save(); });
    exportButton_ = action(QString(), [this] { Export(); });
    closeButton_ = action(QStringLiteral("\u2715"), [this] { Close(); });

    // The reference's length: a line of its own over the top of the
    // picture, the length field first, Enter accepts.
    calPanel_ = new QWidget(this);
    calPanel_->setAutoFillBackground(true);
    calPanel_->setStyleSheet(QStringLiteral("QWidget { background: #2a2a2a; color: #f0f0f0; }"
                                            "QLineEdit, QComboBox { background: #f0f0f0; color: #101010; }"));
    auto* cal = new QHBoxLayout(calPanel_);
    cal->setContentsMargins(8, 4, 8, 4);
    calPrompt_ = new QLabel(calPanel_);
    calLength_ = new QLineEdit(calPanel_);
    calLength_->setFixedWidth(70);
    // Accepts 0.0001 to a million with four decimals in C-locale notation; AcceptCalibration also
    // takes a comma as the decimal point.
    auto* validator = new QDoubleValidator(0.0001, 1e6, 4, calLength_);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    calLength_->setValidator(validator);
    calUnit_ = new QComboBox(calPanel_);
    calUnit_->addItem(QStringLiteral("mm"), QStringLiteral("mm"));
    calUnit_->addItem(QStringLiteral("in"), QStringLiteral("in"));
    calName_ = new QLineEdit(calPanel_);
    calName_->setMaxLength(100);
    calKeep_ = new QCheckBox(calPanel_);
    cal->addWidget(calPrompt_);
    cal->addWidget(calLength_);
    cal->addWidget(calUnit_);
    cal->addWidget(calName_, 1);
    cal->addWidget(calKeep_);
    for (QLineEdit* field : {calLength_, calName_}) {
        // Enter in either the length or the name field accepts the calibration.
        QObject::connect(field, &QLineEdit::returnPressed, this, [this] { AcceptCalibration(); });
    }
    calPanel_->hide();

    textInput_ = new QLineEdit(this);
    // Limit in characters; AcceptText cuts the UTF-8 further to kMaxTextBytes.
    textInput_->setMaxLength(200);
    textInput_->setFixedWidth(260);
    QObject::connect(textInput_, &QLineEdit::returnPressed, this, [this] { AcceptText(); });
    textInput_->hide();
    // Gives the Keep and Export buttons their text, which was left empty above, and all tooltips.
    ApplyLanguage();
}

// Rebuilds every visible text from English(); the tool tooltips pair each tool's name with its key
// from EditorToolInfoOf.
void AnnotationEditor::ApplyLanguage()
{
    const bool english = English();
    for (auto& [tool, button] : toolButtons_) {
        const EditorToolInfo& info = EditorToolInfoOf(tool);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(Text(english, info.chinese, info.english),
            QKeySequence(info.key).toString(QKeySequence::NativeText)));
    }
    for (auto& [colour, button] : colourButtons_) {
        button->setToolTip(Text(english, u"颜色", u"Colour"));
    }
    customColour_->setToolTip(Text(english, u"自定义颜色…", u"Custom colour…"));
    widthChoice_->setToolTip(Text(english, u"线宽（图片像素）", u"Line width (picture pixels)"));
    const auto tip = [english](QToolButton* button, const char16_t* chinese, const char16_t* inEnglish, QKeyCombination key) {
        button->setToolTip(QStringLiteral("%1 (%2)").arg(Text(english, chinese, inEnglish), KeyText(key)));
    };
    tip(undoButton_, u"撤销", u"Undo", QKeyCombination(Qt::ControlModifier, Qt::Key_Z));
    tip(redoButton_, u"重做", u"Redo", QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z));
    tip(saveButton_, u"保存标注", u"Keep the annotations", QKeyCombination(Qt::ControlModifier, Qt::Key_S));
    tip(exportButton_, u"导出带标注的图片", u"Export the annotated copy",
        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S));
    tip(closeButton_, u"关闭编辑器", u"Close the editor", QKeyCombination(Qt::Key_Escape));
    captionChoice_->setText(Text(english, u"说明栏", u"Caption"));
    saveButton_->setText(Text(english, u"保存", u"Keep"));
    exportButton_->setText(Text(english, u"导出", u"Export"));
    captionChoice_->setToolTip(Text(english, u"导出的图片底部显示拍摄时间和标定", u"The export's strip with the capture's time and the calibration"));
    calPrompt_->setText(Text(english, u"参考长度：", u"The reference is"));
    calName_->setPlaceholderText(Text(english, u"名称，如“8 毫米探头，距离 20 毫米”", u"name, such as \"8 mm tip at 20 mm\""));
    calKeep_->setText(Text(english, u"用于此摄像头以后的图片", u"Use for this camera's later pictures"));
    textInput_->setPlaceholderText(Text(english, u"文字，回车确定", u"Text, Enter places it"));
    UpdateStatus();
}

bool AnnotationEditor::Open(const std::u16string& path)
{
    // The read is bounded to kMaxPictureBytes; a read error or undecodable data leaves picture
    // null, and the editor's current state is left untouched.
    const std::string file = WideToAnsi(path);
    std::string bytes;
    const int error = inspect::ReadBoundedFile(file, kMaxPictureBytes, bytes);
    QImage picture;
    if (error == 0) {
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    if (picture.isNull()) {
        Notice((English() ? u"The picture cannot be opened to annotate: " : u"无法打开图片进行标注：") + FileNameOf(path),
            true);
        return false;
    }
    // Cleared before document_ is replaced because the commands refer to it.
    undo_.clear();
    path_ = path;
    picture_ = std::move(picture);
    std::string why;
    inspect::AnnotationDocument read;
    const inspect::SidecarRead result = inspect::ReadSidecar(inspect::SidecarPath(file), read, &why);
    // Only a good read supplies the layer; a damaged or absent sidecar starts from an empty
    // document, and damaged_ reaches WriteSidecar on the next Save.
    damaged_ = result == inspect::SidecarRead::Damaged;
    document_ = result == inspect::SidecarRead::Read ? std::move(read) : inspect::AnnotationDocument {};
    // A picture without annotations is measured against the reference kept
    // for the camera in use, when it was made on pictures of this size.
    const std::string camera = hooks_.cameraName ? hooks_.cameraName() : std::string();
    // A kept reference is applied only when there is no sidecar at all, not when one is damaged,
    // and only when its size matches the picture exactly.
    if (result == inspect::SidecarRead::Absent && !camera.empty()) {
        const std::optional<inspect::KeptCalibration> kept = inspect::ReadKeptCalibration(inspect::KeptCalibrationsPath(), camera);
        if (kept && kept->width == picture_.width() && kept->height == picture_.height()) {
            document_.calibration = kept->calibration;
        }
    }
    // Always overwritten, so a sidecar's own name and size never outlive the picture actually
    // opened.
    document_.pictureFile = WideToAnsi(FileNameOf(path));
    document_.width = picture_.width();
    document_.height = picture_.height();
    if (damaged_) {
        // Told, and opened as an empty layer; the damaged file is kept
        // aside when the annotations are first kept.
        Notice((English() ? u"The annotations of this picture cannot be read (" : u"此图片的标注无法读取（")
                + AnsiToWide(why) + (English() ? u"): starting on an empty layer" : u"），从空白图层开始"),
            true);
    }
    // Nothing of an earlier picture's selection, pending input or typing fields survives.
    selected_.reset();
    pendingCalibration_.reset();
    pendingText_.reset();
    HideInputs();
    // Makes a fresh Arrow tool, dropping any gesture of the previous tool.
    SetTool(EditorTool::Arrow);
    open_ = true;
    fitted_ = true;
    scaled_ = QPixmap();
    show();
    raise();
    // The layout comes before Fit so that Fit measures the canvas at its current size.
    LayoutChildren();
    Fit();
    UpdateStatus();
    canvas_->setFocus(Qt::OtherFocusReason);
    return true;
}

bool AnnotationEditor::Save()
{
    // Nothing is open: nothing to keep.
    if (!open_) {
        return false;
    }
    const std::string sidecar = inspect::SidecarPath(WideToAnsi(path_));
    std::string why;
    if (!inspect::WriteSidecar(sidecar, document_, damaged_, &why)) {
        Notice((English() ? u"The annotations could not be kept (" : u"标注无法保存（") + AnsiToWide(why)
                + (English() ? u")" : u"）"),
            true);
        return false;
    }
    // The damaged file has now been dealt with; setClean marks this point of the stack as kept and
    // fires cleanChanged.
    damaged_ = false;
    undo_.setClean();
    Notice((English() ? u"Annotations kept: " : u"标注已保存：") + FileNameOf(AnsiToWide(sidecar)), false);
    return true;
}

// "name · time · reference", with the file's modification time as the capture's time; a failed
// stat leaves the time empty.
QString AnnotationEditor::Caption() const
{
    const bool english = English();
    struct stat info { };
    QString when;
    if (::stat(WideToAnsi(path_).c_str(), &info) == 0) {
        when = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    QString reference = ReferenceText(Text(english, u"标定：参考 %1 %2", u"calibration: reference of %1 %2"));
    if (reference.isEmpty()) {
        reference = Text(english, u"未标定（长度单位为像素）", u"no calibration (lengths in pixels)");
    } else {
        reference += Text(english, u"，仅在参考物所在平面内有效", u", valid in the reference's plane only");
    }
    return QStringLiteral("%1  \u00B7  %2  \u00B7  %3")
        .arg(QString::fromStdU16String(FileNameOf(path_)), when, reference);
}

bool AnnotationEditor::Export()
{
    if (!open_) {
        return false;
    }
    const std::string target = inspect::ExportPath(WideToAnsi(path_));
    const QByteArray png = inspect::EncodeAnnotatedPng(picture_, document_, caption_ ? Caption() : QString());
    // An empty PNG is reported as EIO so that both failures share one strerror message.
    const int error = png.isEmpty() ? EIO
                                    : inspect::WriteWholeFileAt(target, std::string(png.constData(), static_cast<size_t>(png.size())));
    if (error != 0) {
        Notice((English() ? u"The annotated copy could not be written (" : u"带标注的图片无法写入（")
                + AnsiToWide(std::strerror(error)) + (English() ? u")" : u"）"),
            true);
        return false;
    }
    Notice((English() ? u"Annotated copy saved: " : u"带标注的图片已保存：") + FileNameOf(AnsiToWide(target)), false);
    return true;
}

// Returns false when the user chooses to go on editing or keeping fails; choosing to drop falls
// through and closes. Escape in the dialog means go on editing.
bool AnnotationEditor::Close(bool ask)
{
    if (!open_) {
        return true;
    }
    if (ask && !Kept()) {
        const bool english = English();
        QMessageBox box(QMessageBox::Question, Text(english, u"标注", u"Annotations"),
            Text(english, u"标注尚未保存。关闭前保存吗？", u"The annotations are not kept. Keep them before closing?"),
            QMessageBox::NoButton, this);
        QPushButton* keep = box.addButton(Text(english, u"保存", u"Keep"), QMessageBox::AcceptRole);
        box.addButton(Text(english, u"不保存", u"Drop them"), QMessageBox::DestructiveRole);
        QPushButton* stay = box.addButton(Text(english, u"继续编辑", u"Go on editing"), QMessageBox::RejectRole);
        box.setDefaultButton(keep);
        box.setEscapeButton(stay);
        box.exec();
        if (box.clickedButton() == stay || (box.clickedButton() == keep && !Save())) {
            canvas_->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    open_ = false;
    // Taken before hide(), which moves focus away.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    // The stack is cleared before document_ is reset since its commands refer to it.
    undo_.clear();
    active_.reset();
    picture_ = QImage();
    scaled_ = QPixmap();
    document_ = {};
    if (hadFocus && parentWidget() != nullptr) {
        parentWidget()->setFocus(Qt::OtherFocusReason);
    }
    // Called last, when the editor is already empty and hidden.
    if (hooks_.closed) {
        hooks_.closed();
    }
    return true;
}

void AnnotationEditor::Place(QRect area)
{
    setGeometry(area);
}

void AnnotationEditor::resizeEvent(QResizeEvent*)
{
    // A fitted view refits to the new size; a zoomed or panned one only keeps its offset within
    // the margins.
    LayoutChildren();
    if (fitted_) {
        Fit();
    } else {
        ClampView();
    }
}

void AnnotationEditor::LayoutChildren()
{
    // Bar at the top, status line at the bottom, canvas between them; the calibration panel lies
    // over the canvas's top 34 pixels.
    bar_->setGeometry(0, 0, width(), kBarHeight);
    status_->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
    canvas_->setGeometry(0, kBarHeight, width(), std::max(0, height() - kBarHeight - kStatusHeight));
    calPanel_->setGeometry(0, kBarHeight, width(), 34);
}

void AnnotationEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBackground));
}

// ------------------------------------------------------------ the view

void AnnotationEditor::Fit()
{
    // fitted_ is set even when there is nothing to fit, so the next resize fits.
    fitted_ = true;
    const QSize area = canvas_->size();
    if (picture_.isNull() || area.isEmpty()) {
        return;
    }
    // Whole picture shown and centred: 1920 x 1080 in a 960 x 600 canvas gives scale 0.5 and
    // offset (0, 30).
    scale_ = std::min(static_cast<double>(area.width()) / picture_.width(),
        static_cast<double>(area.height()) / picture_.height());
    offset_ = QPointF((area.width() - picture_.width() * scale_) / 2, (area.height() - picture_.height() * scale_) / 2);
    scaled_ = QPixmap();
    canvas_->update();
}

void AnnotationEditor::Zoom(double factor)
{
    if (picture_.isNull()) {
        return;
    }
    const QPointF centre(canvas_->width() / 2.0, canvas_->height() / 2.0);
    // ToPicture takes editor coordinates, hence the canvas position added to the canvas-local
    // centre; the picture point under the centre stays there after the zoom.
    const QPointF at = ToPicture(centre + canvas_->pos());
    scale_ = std::clamp(scale_ * factor, kLeastScale, kMostScale);
    offset_ = centre - Q({at.x(), at.y()}) * scale_;
    fitted_ = false;
    scaled_ = QPixmap();
    ClampView();
    canvas_->update();
}

void AnnotationEditor::ClampView()
{
    // Some of the picture always stays in view.
    const double w = picture_.width() * scale_;
    const double h = picture_.height() * scale_;
    const double margin = 40;
    // Keeps at least 40 pixels of picture on each axis: a picture 1000 wide in an 800-wide canvas
    // may have its left edge from -960 to 760.
    offset_.setX(std::clamp(offset_.x(), margin - w, canvas_->width() - margin));
    offset_.setY(std::clamp(offset_.y(), margin - h, canvas_->height() - margin));
}

// ToPicture and ToWidget are inverse, both in editor coordinates; the canvas handlers use
// canvas-local positions and so leave out canvas_->pos().
QPointF AnnotationEditor::ToPicture(QPointF widget) const
{
    const QPointF inCanvas = widget - canvas_->pos();
    return (inCanvas - offset_) / scale_;
}

QPointF AnnotationEditor::ToWidget(QPointF picture) const
{
    return picture * scale_ + offset_ + canvas_->pos();
}

void AnnotationEditor::PaintCanvas(QPainter& painter, QRect area)
{
    painter.fillRect(area, QColor::fromRgba(kBackground));
    if (picture_.isNull()) {
        return;
    }
    // Picture rectangle in canvas coordinates; shapes are clipped to it.
    const QRectF target(offset_, QSizeF(picture_.width() * scale_, picture_.height() * scale_));
    if (scale_ < 1) {
        // Scaled down once per zoom, not at every paint.
        if (scaled_.isNull()) {
            // The cache matches the target size rounded to whole pixels; Fit, Zoom, the wheel,
            // Open and Close drop it, so it is rebuilt after any scale change.
            scaled_ = QPixmap::fromImage(picture_.scaled(target.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        painter.drawPixmap(target.topLeft(), scaled_);
    } else {
        // At 1:1 or larger the picture is drawn directly at each paint.
        painter.drawImage(target, picture_);
    }
    painter.save();
    painter.setClipRect(target);
    painter.translate(offset_);
    // From here on, coordinates are picture pixels.
    painter.scale(scale_, scale_);
    if (document_.calibration) {
        // References are drawn under the shapes; a pending one shows before its length is
        // accepted.
        inspect::PaintCalibration(painter, *document_.calibration, document_);
    }
    if (pendingCalibration_) {
        inspect::PaintCalibration(painter, *pendingCalibration_, document_);
    }
    const std::optional<size_t> replaced = active_ ? active_->Replacing() : std::nullopt;
    for (size_t i = 0; i < document_.shapes.size(); ++i) {
        // A shape the active tool is replacing is left out, and its replacement is drawn
        // highlighted in its place.
        if (replaced == i) {
            continue;
        }
        inspect::PaintShape(painter, document_.shapes[i], document_, selected_ == i);
    }
    if (active_) {
        if (const std::optional<Shape> making = active_->Making()) {
            inspect::PaintShape(painter, *making, document_, replaced.has_value());
        }
    }
    painter.restore();
}

// ------------------------------------------------------------ the tools

void AnnotationEditor::SetTool(EditorTool tool)
{
    // Any gesture of the old tool is given up before its replacement is made, also when the same
    // tool is chosen again.
    if (active_) {
        active_->Cancel();
    }
    tool_ = tool;
    active_ = MakeTool(tool, *this);
    // A selection has meaning only to the Select tool.
    if (tool != EditorTool::Select) {
        selected_.reset();
    }
    canvas_->setCursor(tool == EditorTool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
    UpdateBar();
    UpdateStatus();
    canvas_->update();
}

void AnnotationEditor::SetColour(uint32_t colour)
{
    // Alpha is dropped; a selected shape of another colour gets one undoable change, one already
    // of this colour gets none.
    colour_ = colour & 0xFFFFFFu;
    // The chosen shape takes the colour too, as one change.
    if (selected_ && *selected_ < document_.shapes.size() && document_.shapes[*selected_].colour != colour_) {
        Shape after = document_.shapes[*selected_];
        after.colour = colour_;
        ChangeShape(*selected_, document_.shapes[*selected_], std::move(after));
    }
    UpdateBar();
}

void AnnotationEditor::SetLineWidth(double width)
{
    // The selected shape takes width_ as it is, without the per-picture scaling NewShape applies.
    width_ = std::clamp(width, inspect::kMinWidth, inspect::kMaxWidth);
    if (selected_ && *selected_ < document_.shapes.size() && document_.shapes[*selected_].width != width_) {
        Shape after = document_.shapes[*selected_];
        after.width = width_;
        ChangeShape(*selected_, document_.shapes[*selected_], std::move(after));
    }
    UpdateBar();
}

Shape AnnotationEditor::NewShape(inspect::ShapeType type) const
{
    Shape shape;
    shape.type = type;
    shape.colour = colour_;
    // The width is chosen for a 1080-line picture; a smaller or larger one
    // gets it in proportion, so that it looks the same shown whole.
    shape.width = std::clamp(width_ * std::max(1, std::min(picture_.width(), picture_.height())) / 1080.0,
        inspect::kMinWidth, inspect::kMaxWidth);
    return shape;
}

void AnnotationEditor::AddShape(Shape shape)
{
    // At the limit the user is told and nothing is pushed.
    if (document_.shapes.size() >= inspect::kMaxShapes) {
        Notice(English() ? u"There are too many shapes on this picture" : u"此图片上的图形太多", true);
        return;
    }
    // push runs the command at once, so the shape appears and Changed runs before this returns.
    undo_.push(new AddShapeCommand(document_, [this] { Changed(); }, std::move(shape)));
}

void AnnotationEditor::ChangeShape(size_t index, Shape before, Shape after)
{
    undo_.push(new ChangeShapeCommand(document_, [this] { Changed(); }, index, std::move(before), std::move(after)));
}

void AnnotationEditor::DeleteSelected()
{
    if (!selected_ || *selected_ >= document_.shapes.size()) {
        return;
    }
    const size_t index = *selected_;
    // Selection is dropped before the removal so that Changed never sees an index into the shorter
    // list.
    selected_.reset();
    undo_.push(new RemoveShapeCommand(document_, [this] { Changed(); }, index));
}

void AnnotationEditor::Changed()
{
    // An undo or removal can leave the selection past the end of the list; it is dropped then.
    if (selected_ && *selected_ >= document_.shapes.size()) {
        selected_.reset();
    }
    canvas_->update();
    UpdateStatus();
}

void AnnotationEditor::Preview()
{
    canvas_->update();
}

void AnnotationEditor::Select(std::optional<size_t> index)
{
    selected_ = index;
    canvas_->update();
}

void AnnotationEditor::AskText(Point point)
{
    pendingText_ = point;
    // The input sits just above the point, kept within the editor's width and between the bar and
    // 60 pixels above the bottom.
    const QPointF at = ToWidget(Q(point));
    textInput_->clear();
    textInput_->move(std::clamp(static_cast<int>(at.x()), 0, std::max(0, width() - textInput_->width())),
        std::clamp(static_cast<int>(at.y()) - textInput_->sizeHint().height(), kBarHeight, std::max(kBarHeight, height() - 60)));
    textInput_->show();
    textInput_->raise();
    textInput_->setFocus(Qt::OtherFocusReason);
}

void AnnotationEditor::AcceptText()
{
    const QString text = textInput_->text().trimmed();
    // Empty or whitespace-only text places nothing, but the pending point is still given up.
    if (pendingText_ && !text.isEmpty()) {
        Shape label = NewShape(inspect::ShapeType::Text);
        label.points = {*pendingText_};
        // Cut by bytes of the UTF-8 form, not by characters.
        label.text = text.toStdString().substr(0, inspect::kMaxTextBytes);
        AddShape(std::move(label));
    }
    pendingText_.reset();
    textInput_->hide();
    canvas_->setFocus(Qt::OtherFocusReason);
}

void AnnotationEditor::AskCalibration(Point a, Point b)
{
    inspect::Calibration calibration;
    calibration.a = a;
    calibration.b = b;
    calibration.unit = lastUnit_;
    // Length 0 until accepted; the pending reference is drawn meanwhile.
    calibration.length = 0;
    pendingCalibration_ = calibration;
    calLength_->clear();
    // The last unit used is preselected; an unknown unit falls back to the first, mm.
    calUnit_->setCurrentIndex(std::max(0, calUnit_->findData(QString::fromStdString(lastUnit_))));
    calName_->clear();
    calKeep_->setChecked(false);
    // Keeping for the camera is offered only when a camera name is at hand.
    calKeep_->setVisible(hooks_.cameraName && !hooks_.cameraName().empty());
    calPanel_->show();
    calPanel_->raise();
    calLength_->setFocus(Qt::OtherFocusReason);
    canvas_->update();
}

void AnnotationEditor::AcceptCalibration()
{
    if (!pendingCalibration_) {
        return;
    }
    bool number = false;
    // "2,5" is read as 2.5; text that is no number leaves number false.
    const double length = QLocale::c().toDouble(calLength_->text().trimmed().replace(u',', u'.'), &number);
    inspect::Calibration calibration = *pendingCalibration_;
    calibration.length = length;
    calibration.unit = calUnit_->currentData().toString().toStdString();
    calibration.name = calName_->text().trimmed().toStdString();
    // Rejected input keeps the panel open with focus on the length field.
    if (!number || !inspect::ScaleOf(calibration)) {
        Notice(English() ? u"Type the reference's length, a number above 0" : u"请输入参考物的长度（大于 0 的数字）", true);
        calLength_->setFocus(Qt::OtherFocusReason);
        return;
    }
    lastUnit_ = calibration.unit;
    if (calKeep_->isVisible() && calKeep_->isChecked() && hooks_.cameraName) {
        std::string why;
        // A failure to keep the reference for the camera is reported but still leaves it applied
        // to this picture.
        if (!inspect::WriteKeptCalibration(inspect::KeptCalibrationsPath(), hooks_.cameraName(),
                {calibration, picture_.width(), picture_.height()}, &why)) {
            Notice((English() ? u"The calibration could not be kept for this camera (" : u"无法为此摄像头保存标定（")
                    + AnsiToWide(why) + (English() ? u")" : u"）"),
                true);
        }
    }
    pendingCalibration_.reset();
    calPanel_->hide();
    // The new reference is an undoable change like any shape.
    undo_.push(new CalibrateCommand(document_, [this] { Changed(); }, calibration));
    canvas_->setFocus(Qt::OtherFocusReason);
}

void AnnotationEditor::HideInputs()
{
    calPanel_->hide();
    textInput_->hide();
}

// ------------------------------------------------------------ the status

void AnnotationEditor::UpdateBar()
{
    for (auto& [tool, button] : toolButtons_) {
        button->setChecked(tool == tool_);
    }
    bool known = false;
    for (auto& [colour, button] : colourButtons_) {
        button->setChecked(colour == colour_);
        known = known || colour == colour_;
    }
    // A colour outside the palette shows as a border of that colour on the custom-colour button.
    customColour_->setStyleSheet(known ? QString()
                                       : QStringLiteral("QToolButton { border: 2px solid #%1; }").arg(colour_, 6, 16, QLatin1Char('0')));
    undoButton_->setEnabled(undo_.canUndo());
    redoButton_->setEnabled(undo_.canRedo());
}

QString AnnotationEditor::ReferenceText(const QString& format) const
{
    // Empty when there is no reference or it gives no scale; callers substitute their own text.
    if (!document_.calibration || !inspect::ScaleOf(*document_.calibration)) {
        return {};
    }
    const inspect::Calibration& calibration = *document_.calibration;
    // The format's %1 is the length in up to six significant digits, %2 the unit: 2.5 mm gives
    // "2.5" and "mm".
    QString text = format.arg(QString::number(calibration.length, 'g', 6), QString::fromStdString(calibration.unit));
    if (!calibration.name.empty()) {
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(calibration.name));
    }
    return text;
}

QString AnnotationEditor::StatusText() const
{
    const bool english = English();
    QString reference = ReferenceText(Text(english, u"标定：%1 %2", u"Reference: %1 %2"));
    if (reference.isEmpty()) {
        reference = Text(english, u"未标定：长度单位为图片像素（按 C 标定）", u"No reference: lengths in picture pixels (C calibrates)");
    }
    return reference + QStringLiteral("  \u00B7  ")
        + Text(english, u"参考测量只在参考物所在的平面内成立。", u"A reference measurement holds only in the plane of the reference.");
}

void AnnotationEditor::UpdateStatus()
{
    status_->setText(StatusText());
}

void AnnotationEditor::Notice(const std::u16string& text, bool failure)
{
    if (hooks_.notice) {
        hooks_.notice(text, path_, failure);
    }
}

// ------------------------------------------------------------ the input

void AnnotationEditor::CanvasPress(QMouseEvent* event)
{
    // Middle button, or left button with Space held, starts a pan instead of reaching the tool.
    canvas_->setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && spaceHeld_)) {
        panFrom_ = event->position();
        canvas_->setCursor(Qt::ClosedHandCursor);
        return;
    }
    // Only a left press reaches the tool, and only when there is a tool and a picture.
    if (event->button() != Qt::LeftButton || !active_ || picture_.isNull()) {
        return;
    }
    if (calPanel_->isVisible() || textInput_->isVisible()) {
        // A click elsewhere gives up what was being typed.
        pendingCalibration_.reset();
        pendingText_.reset();
        HideInputs();
    }
    // Canvas-local position to picture pixels.
    const QPointF at = (event->position() - offset_) / scale_;
    active_->Press({at.x(), at.y()});
}

void AnnotationEditor::CanvasMove(QMouseEvent* event)
{
    if (panFrom_) {
        // Panning moves the offset by the mouse's travel since the last move and ends the fitted
        // view.
        offset_ += event->position() - *panFrom_;
        panFrom_ = event->position();
        fitted_ = false;
        ClampView();
        canvas_->update();
        return;
    }
    // Tools see moves only while the left button is held, except Path, which sees every move.
    if (active_ && (event->buttons() & Qt::LeftButton || tool_ == EditorTool::Path)) {
        const QPointF at = (event->position() - offset_) / scale_;
        active_->Move({at.x(), at.y()});
    }
}

void AnnotationEditor::CanvasRelease(QMouseEvent* event)
{
    // Ending a pan restores the cursor of the current tool; the release does not reach the tool.
    if (panFrom_) {
        panFrom_.reset();
        canvas_->setCursor(tool_ == EditorTool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
        return;
    }
    if (event->button() == Qt::LeftButton && active_) {
        const QPointF at = (event->position() - offset_) / scale_;
        active_->Release({at.x(), at.y()});
    }
}

void AnnotationEditor::CanvasDoubleClick(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && active_) {
        const QPointF at = (event->position() - offset_) / scale_;
        active_->DoubleClick({at.x(), at.y()});
    }
}

void AnnotationEditor::CanvasWheel(QWheelEvent* event)
{
    // One notch is 120; fine-grained wheels give fractional steps.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 || picture_.isNull()) {
        return;
    }
    // Around the point under the mouse, which stays where it is.
    const QPointF mouse = event->position();
    const QPointF at = (mouse - offset_) / scale_;
    // One notch from 1 gives 1.25, two notches back give 0.64; the point under the mouse stays
    // put.
    scale_ = std::clamp(scale_ * std::pow(1.25, steps), kLeastScale, kMostScale);
    offset_ = mouse - at * scale_;
    fitted_ = false;
    scaled_ = QPixmap();
    ClampView();
    canvas_->update();
    event->accept();
}

bool AnnotationEditor::CanvasKey(QKeyEvent* event, bool pressed)
{
    if (event->key() == Qt::Key_Space) {
        // Auto-repeat is ignored so that holding Space does not flicker the cursor; every Space
        // press and release is consumed.
        if (!event->isAutoRepeat()) {
            spaceHeld_ = pressed;
            canvas_->setCursor(pressed ? Qt::OpenHandCursor : tool_ == EditorTool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
        }
        return true;
    }
    // Other key releases are not consumed; presses all go to the editor's handler.
    if (!pressed) {
        return false;
    }
    keyPressEvent(event);
    return true;
}

void AnnotationEditor::keyPressEvent(QKeyEvent* event)
{
    // Every key is the editor's while it is open: the window's own keys
    // (Space records, Return takes a picture) would act behind it.
    event->accept();
    // The keypad flag is dropped so that keypad keys match the plain ones.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if (control && key == Qt::Key_Z) {
        if (active_) {
            // A gesture in progress is given up before undo or redo changes the document under it.
            active_->Cancel();
        }
        shift ? undo_.redo() : undo_.undo();
        return;
    }
    if (control && key == Qt::Key_Y) {
        undo_.redo();
        return;
    }
    if (control && key == Qt::Key_S) {
        shift ? Export() : Save();
        return;
    }
    // Escape first gives up typing, then the active tool's gesture, and closes only when the tool
    // had nothing to cancel.
    if (key == Qt::Key_Escape) {
        if (calPanel_->isVisible() || textInput_->isVisible()) {
            pendingCalibration_.reset();
            pendingText_.reset();
            HideInputs();
            canvas_->setFocus(Qt::OtherFocusReason);
            canvas_->update();
        } else if (!(active_ && active_->Cancel())) {
            Close();
        }
        return;
    }
    // Other Ctrl or Alt combinations do nothing but stay accepted.
    if (control || modifiers.testFlag(Qt::AltModifier)) {
        return;
    }
    switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        DeleteSelected();
        return;
    case Qt::Key_Plus:
    // Equal is the + key without Shift.
    case Qt::Key_Equal:
        Zoom(1.25);
        return;
    case Qt::Key_Minus:
        Zoom(0.8);
        return;
    case Qt::Key_0:
        Fit();
        return;
    default:
        break;
    }
    // A letter that matches no tool's key does nothing.
    for (const EditorToolInfo& info : EditorTools()) {
        if (info.key == key) {
            SetTool(info.tool);
            return;
        }
    }
}
