// The annotation editor: a captured picture shown whole in the live
// picture's place, with tools to mark what was found on it and to measure
// it against a reference of known size.
//
// The capture is never written. The annotations are kept beside it in its
// sidecar (inspect/annotations.h) with Ctrl+S; Ctrl+Shift+S exports a copy
// with the shapes burned in (STEM-annotated.png), painted by the same code
// that paints them here. Escape closes, asking only when something is not
// kept. Every change is a command on the editor's undo stack.
//
// The editor is made the first time it is opened and stays out of the way
// until then; while it is open the window's buttons stay, and a recording
// running goes on.
//
// User-interface thread only.
#pragma once

#include "inspect/annotations.h"
#include "ui/annotation_tools.h"

#include <QImage>
#include <QPointer>
#include <QUndoStack>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class AnnotationCanvas;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The colours offered: strong ones that read on camera pictures.
const std::vector<uint32_t>& AnnotationColours();

class AnnotationEditor : public QWidget, private ToolHost {
public:
    static constexpr int kBarHeight = 34;
    static constexpr int kStatusHeight = 22;

    struct Hooks {
        std::function<bool()> english;
        // Tells the user what became of an action (failure: in red).
        std::function<void(const std::u16string& text, const std::u16string& path, bool failure)> notice;
        // The editor closed.
        std::function<void()> closed;
        // The name of the camera in use, for the calibrations kept per
        // camera; empty: none are kept.
        std::function<std::string()> cameraName;
    };

    AnnotationEditor(QWidget* parent, Hooks hooks);
    ~AnnotationEditor() override;

    // Opens the picture at path (UTF-8 or UTF-16 path) with its sidecar;
    // false (and told) when the picture cannot be read. The editor shows,
    // the keyboard in it.
    bool Open(const std::u16string& path);
    bool IsOpen() const { return open_; }
    // Keeps the annotations in the sidecar; true when written.
    bool Save();
    // Writes STEM-annotated.png; true when written.
    bool Export();
    // Closes, asking first when something is not kept (ask false: drops
    // it). False when the user chose to stay.
    bool Close(bool ask = true);
    // In area (the parent's coordinates).
    void Place(QRect area);
    void ApplyLanguage();

    void SetTool(EditorTool tool);
    EditorTool Tool() const { return tool_; }
    void SetColour(uint32_t colour);
    void SetLineWidth(double width);
    void SetCaption(bool caption) { caption_ = caption; }
    // Fits the picture to the area again.
    void Fit();
    // Zooms by factor around the centre of the picture's area.
    void Zoom(double factor);

    const inspect::AnnotationDocument& Document() const override { return document_; }
    QUndoStack& Undo() { return undo_; }
    bool Kept() const { return undo_.isClean(); }
    const QImage& Picture() const { return picture_; }
    std::u16string Path() const { return path_; }
    // The sidecar could not be read when the editor opened.
    bool SidecarDamaged() const { return damaged_; }
    QString StatusText() const;
    // The picture's point under a point of the editor, and back.
    QPointF ToPicture(QPointF widget) const;
    QPointF ToWidget(QPointF picture) const;
    double ViewScale() const { return scale_; }
    QWidget* Canvas() const;
    // The input of a reference's length, shown after a calibration line.
    QLineEdit* CalibrationLength() const { return calLength_; }
    // The text of the export's caption strip.
    QString Caption() const;
    // Paints the picture and the annotations as they are shown.
    void PaintCanvas(QPainter& painter, QRect area);

    // The canvas's events, handed to the tool.
    void CanvasPress(QMouseEvent* event);
    void CanvasMove(QMouseEvent* event);
    void CanvasRelease(QMouseEvent* event);
    void CanvasDoubleClick(QMouseEvent* event);
    void CanvasWheel(QWheelEvent* event);
    bool CanvasKey(QKeyEvent* event, bool pressed);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // ToolHost
    inspect::Shape NewShape(inspect::ShapeType type) const override;
    void AddShape(inspect::Shape shape) override;
    void ChangeShape(size_t index, inspect::Shape before, inspect::Shape after) override;
    void Preview() override;
    std::optional<size_t> Selected() const override { return selected_; }
    void Select(std::optional<size_t> index) override;
    double PixelsPerScreenPixel() const override { return scale_ > 0 ? 1 / scale_ : 1; }
    void AskText(inspect::Point point) override;
    void AskCalibration(inspect::Point a, inspect::Point b) override;

    bool English() const { return hooks_.english && hooks_.english(); }
    // The calibration's length and unit put in format ("%1 %2"), with its
    // name; empty without a usable calibration.
    QString ReferenceText(const QString& format) const;
    void Notice(const std::u16string& text, bool failure);
    void BuildBar();
    void UpdateBar();
    void UpdateStatus();
    void Changed();
    void DeleteSelected();
    void AcceptCalibration();
    void AcceptText();
    void HideInputs();
    void LayoutChildren();
    void ClampView();

    Hooks hooks_;
    bool open_ = false;
    std::u16string path_;
    QImage picture_;
    inspect::AnnotationDocument document_;
    bool damaged_ = false;
    QUndoStack undo_;
    EditorTool tool_ = EditorTool::Arrow;
    std::unique_ptr<AnnotationTool> active_;
    std::optional<size_t> selected_;
    uint32_t colour_;
    double width_ = 4;
    bool caption_ = true;
    std::string lastUnit_ = "mm";

    // The view: widget = picture * scale_ + offset_ (in the canvas).
    double scale_ = 1;
    QPointF offset_;
    bool fitted_ = true;
    bool spaceHeld_ = false;
    std::optional<QPointF> panFrom_;
    QPixmap scaled_; // the picture at scale_, made once per zoom

    QWidget* bar_ = nullptr;
    AnnotationCanvas* canvas_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<std::pair<EditorTool, QToolButton*>> toolButtons_;
    std::vector<std::pair<uint32_t, QToolButton*>> colourButtons_;
    QToolButton* customColour_ = nullptr;
    QComboBox* widthChoice_ = nullptr;
    QCheckBox* captionChoice_ = nullptr;
    QToolButton* undoButton_ = nullptr;
    QToolButton* redoButton_ = nullptr;
    QToolButton* saveButton_ = nullptr;
    QToolButton* exportButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;

    // The reference's length, asked after a calibration line.
    QWidget* calPanel_ = nullptr;
    QLabel* calPrompt_ = nullptr;
    QLineEdit* calLength_ = nullptr;
    QComboBox* calUnit_ = nullptr;
    QLineEdit* calName_ = nullptr;
    QCheckBox* calKeep_ = nullptr;
    std::optional<inspect::Calibration> pendingCalibration_;
    // A text label's input.
    QLineEdit* textInput_ = nullptr;
    std::optional<inspect::Point> pendingText_;
};
