// The annotation editor's drawing tools, one class each behind one small
// interface (press, move, release, the shape being made), and the editor's
// commands: every change of the document is a command on the editor's
// QUndoStack, so that undo and redo come from the library.
//
// Points are the picture's pixels; the editor turns the mouse's position
// into them before a tool sees it.
//
// User-interface thread only.
#pragma once

#include "inspect/annotations.h"

#include <QKeyCombination>
#include <QPointF>
#include <QUndoCommand>

#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class EditorTool { Select, Arrow, Line, Box, Ellipse, Freehand, Text, Marker, Calibrate, Length, Path, Diameter };

struct EditorToolInfo {
    EditorTool tool;
    Qt::Key key; // the single letter that picks it
    const char16_t* glyph; // on its button
    const char16_t* chinese;
    const char16_t* english;
};

// Every tool in the order of the editor's tool bar.
const std::vector<EditorToolInfo>& EditorTools();
const EditorToolInfo& EditorToolInfoOf(EditorTool tool);

// The other keys of the editor, for the shortcuts sheet and the tooltips.
struct EditorKey {
    QKeyCombination key;
    const char16_t* chinese;
    const char16_t* english;
};
const std::vector<EditorKey>& EditorKeys();

// What a tool may do to the editor.
class ToolHost {
public:
    virtual ~ToolHost() = default;
    virtual const inspect::AnnotationDocument& Document() const = 0;
    // A new shape in the current colour and width.
    virtual inspect::Shape NewShape(inspect::ShapeType type) const = 0;
    virtual void AddShape(inspect::Shape shape) = 0;
    virtual void ChangeShape(size_t index, inspect::Shape before, inspect::Shape after) = 0;
    // The shape being made or dragged changed: paint again.
    virtual void Preview() = 0;
    // The chosen shape, if any.
    virtual std::optional<size_t> Selected() const = 0;
    virtual void Select(std::optional<size_t> index) = 0;
    // How far a screen pixel is in the picture (for hitting a line).
    virtual double PixelsPerScreenPixel() const = 0;
    // A text label to be typed at point; a reference's length to be typed
    // for the line from a to b.
    virtual void AskText(inspect::Point point) = 0;
    virtual void AskCalibration(inspect::Point a, inspect::Point b) = 0;
};

class AnnotationTool {
public:
    explicit AnnotationTool(ToolHost& host)
        : host_(host)
    {
    }
    virtual ~AnnotationTool() = default;
    virtual void Press(inspect::Point point) = 0;
    virtual void Move(inspect::Point point) = 0;
    virtual void Release(inspect::Point point) = 0;
    virtual void DoubleClick(inspect::Point) { }
    // The shape being made, painted over the document; with the index it
    // stands in for (a shape being moved), or none for a new one.
    virtual std::optional<inspect::Shape> Making() const { return std::nullopt; }
    virtual std::optional<size_t> Replacing() const { return std::nullopt; }
    // Escape: drops what is being made; false when nothing was.
    virtual bool Cancel() { return false; }

protected:
    ToolHost& host_;
};

std::unique_ptr<AnnotationTool> MakeTool(EditorTool tool, ToolHost& host);

// The index of the topmost shape under point within tolerance picture
// pixels; none.
std::optional<size_t> ShapeAt(const inspect::AnnotationDocument& document, inspect::Point point, double tolerance);

// The commands. Each keeps what it needs to undo itself; done() runs after
// every redo and undo (the editor paints again).
class DocumentCommand : public QUndoCommand {
public:
    DocumentCommand(inspect::AnnotationDocument& document, std::function<void()> done, const QString& text)
        : QUndoCommand(text)
        , document_(document)
        , done_(std::move(done))
    {
    }

protected:
    void Done() const
    {
        if (done_) {
            done_();
        }
    }
    inspect::AnnotationDocument& document_;

private:
    std::function<void()> done_;
};

class AddShapeCommand : public DocumentCommand {
public:
    AddShapeCommand(inspect::AnnotationDocument& document, std::function<void()> done, inspect::Shape shape);
    void redo() override;
    void undo() override;

private:
    inspect::Shape shape_;
};

class RemoveShapeCommand : public DocumentCommand {
public:
    RemoveShapeCommand(inspect::AnnotationDocument& document, std::function<void()> done, size_t index);
    void redo() override;
    void undo() override;

private:
    size_t index_;
    inspect::Shape shape_;
};

class ChangeShapeCommand : public DocumentCommand {
public:
    ChangeShapeCommand(inspect::AnnotationDocument& document, std::function<void()> done, size_t index,
        inspect::Shape before, inspect::Shape after);
    void redo() override;
    void undo() override;

private:
    size_t index_;
    inspect::Shape before_;
    inspect::Shape after_;
};

class CalibrateCommand : public DocumentCommand {
public:
    CalibrateCommand(inspect::AnnotationDocument& document, std::function<void()> done,
        std::optional<inspect::Calibration> after);
    void redo() override;
    void undo() override;

private:
    std::optional<inspect::Calibration> before_;
    std::optional<inspect::Calibration> after_;
};
