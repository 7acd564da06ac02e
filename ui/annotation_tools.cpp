/*
 * The editor's tools and the undo commands they lead to. A static table gives each tool its key,
 * symbol and Chinese and English texts, and a second table lists the editor's other keys. MakeTool
 * builds a tool for an EditorTool against a ToolHost. The tool is fed points in picture
 * coordinates, reads the document and selection through the host, shows the shape it is making
 * through Making and Preview, and hands the result to AddShape, ChangeShape, AskText or
 * AskCalibration. Each command holds the document by reference, changes it in redo and undo, and
 * calls Done after either.
 */
#include "ui/annotation_tools.h"

#include "inspect/annotation_render.h"
#include "inspect/measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using inspect::Point;
using inspect::Shape;
using inspect::ShapeType;

// Built once, on the first call. Entries are in the order given here.
const std::vector<EditorToolInfo>& EditorTools()
{
    static const std::vector<EditorToolInfo> tools = {
        {EditorTool::Select, Qt::Key_V, u"\u2196", u"选择：移动、调整大小，Delete 删除", u"Select: move, resize, Delete removes"},
        {EditorTool::Arrow, Qt::Key_A, u"\u2197", u"箭头", u"Arrow"},
        {EditorTool::Line, Qt::Key_L, u"\u2571", u"直线", u"Line"},
        {EditorTool::Box, Qt::Key_B, u"\u25AD", u"矩形框", u"Box"},
        {EditorTool::Ellipse, Qt::Key_O, u"\u25EF", u"椭圆", u"Ellipse"},
        {EditorTool::Freehand, Qt::Key_F, u"\u270E", u"手绘", u"Freehand"},
        {EditorTool::Text, Qt::Key_T, u"T", u"文字标签", u"Text label"},
        {EditorTool::Marker, Qt::Key_N, u"\u2460", u"编号标记（1、2、3…）", u"Numbered marker (1, 2, 3…)"},
        {EditorTool::Calibrate, Qt::Key_C, u"\u21A6", u"标定：在已知尺寸的物体上拖一条线，再输入其长度",
            u"Calibrate: drag over something of known size, then type its length"},
        {EditorTool::Length, Qt::Key_M, u"\u27F7", u"测量长度", u"Measure a length"},
        {EditorTool::Path, Qt::Key_P, u"\u223F", u"沿路径测量（双击结束）", u"Measure along a path (double click ends)"},
        {EditorTool::Diameter, Qt::Key_D, u"\u2300", u"圆的直径", u"Circle diameter"},
    };
    return tools;
}

const EditorToolInfo& EditorToolInfoOf(EditorTool tool)
{
    for (const EditorToolInfo& info : EditorTools()) {
        if (info.tool == tool) {
            return info;
        }
    }
    // A tool missing from the table gets the first entry, so the returned reference is always one
    // of the table's.
    return EditorTools().front();
}

// Built once, like the tools' table. It only describes the keys; it does not act on them.
const std::vector<EditorKey>& EditorKeys()
{
    static const std::vector<EditorKey> keys = {
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Z), u"撤销", u"undo"},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z), u"重做", u"redo"},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_S), u"保存标注（图片旁的 .annotations.json）",
            u"keep the annotations (.annotations.json beside the picture)"},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S), u"导出带标注的图片（-annotated.png）",
            u"export the annotated copy (-annotated.png)"},
        {QKeyCombination(Qt::Key_Delete), u"删除选中的图形", u"delete the chosen shape"},
        {QKeyCombination(Qt::Key_Plus), u"放大（或滚轮）", u"zoom in (or the wheel)"},
        {QKeyCombination(Qt::Key_Minus), u"缩小", u"zoom out"},
        {QKeyCombination(Qt::Key_0), u"适应窗口", u"fit the picture again"},
        {QKeyCombination(Qt::Key_Space), u"按住拖动以平移（或鼠标中键）", u"held: drag to pan (or the middle button)"},
        {QKeyCombination(Qt::Key_Escape), u"关闭编辑器（有未保存的内容时询问）", u"close the editor (asks when something is not kept)"},
    };
    return keys;
}

// ------------------------------------------------------------- hit tests

namespace {

// Projects p on the line through a and b, clamping t to 0..1 so the nearest point stays on the
// segment. Example: a=(0,0), b=(10,0), p=(15,3): t=1.5 is clamped to 1, so the nearest point is
// (10,0) and the distance is about 5.83. A segment of zero length gives t=0, the distance to a.
double SegmentDistance(Point p, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    double t = squared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / squared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return inspect::Distance(p, Point {a.x + t * dx, a.y + t * dy});
}

// The distance from p to the shape's drawn outline, or 0 inside a label's reach. A shape without
// points is never hit (infinity). Boxes, ellipses and diameters read q[1], so they need two
// points.
double ShapeDistance(const Shape& shape, Point p, double labelPixels)
{
    const std::vector<Point>& q = shape.points;
    if (q.empty()) {
        return INFINITY;
    }
    switch (shape.type) {
    case ShapeType::Marker:
    case ShapeType::Text: {
        // A label or marker is hit anywhere near its point, as big as it is drawn.
        const double reach = labelPixels * (shape.type == ShapeType::Text ? std::max<double>(1, shape.text.size() / 2.0) : 1);
        const double d = inspect::Distance(p, q[0]);
        return d <= reach ? 0 : d - reach;
    }
    case ShapeType::Box: {
        // Only the four edges count, so a click well inside a large box does not hit it.
        const double left = std::min(q[0].x, q[1].x), right = std::max(q[0].x, q[1].x);
        const double top = std::min(q[0].y, q[1].y), bottom = std::max(q[0].y, q[1].y);
        return std::min({SegmentDistance(p, {left, top}, {right, top}), SegmentDistance(p, {right, top}, {right, bottom}),
            SegmentDistance(p, {right, bottom}, {left, bottom}), SegmentDistance(p, {left, bottom}, {left, top})});
    }
    case ShapeType::Ellipse: {
        const double cx = (q[0].x + q[1].x) / 2, cy = (q[0].y + q[1].y) / 2;
        // The 1e-6 floor keeps a flat ellipse from dividing by zero. r is 1 on the outline, and
        // |r−1|·min(rx,ry) approximates the distance. Example: rx=10, ry=5 with p at the centre
        // gives 5.
        const double rx = std::max(1e-6, std::abs(q[1].x - q[0].x) / 2), ry = std::max(1e-6, std::abs(q[1].y - q[0].y) / 2);
        const double r = std::hypot((p.x - cx) / rx, (p.y - cy) / ry);
        return std::abs(r - 1) * std::min(rx, ry);
    }
    case ShapeType::Diameter: {
        const Point centre {(q[0].x + q[1].x) / 2, (q[0].y + q[1].y) / 2};
        const double radius = inspect::Distance(q[0], q[1]) / 2;
        // Hit near the circle drawn on the two points as a diameter, or near the diameter itself.
        return std::min(std::abs(inspect::Distance(p, centre) - radius), SegmentDistance(p, q[0], q[1]));
    }
    // Arrow, line, length, path and freehand: the nearest of the consecutive segments. One point
    // gives infinity.
    default: {
        double best = INFINITY;
        for (size_t i = 1; i < q.size(); ++i) {
            best = std::min(best, SegmentDistance(p, q[i - 1], q[i]));
        }
        return best;
    }
    }
}

// -------------------------------------------------------------- the tools

// A tool that makes one shape at a time, shown while it is being made.
class MakingTool : public AnnotationTool {
public:
    using AnnotationTool::AnnotationTool;
    std::optional<Shape> Making() const override { return shape_; }
    // True when a shape in progress was dropped, so the caller knows whether the key was used.
    bool Cancel() override
    {
        const bool was = shape_.has_value();
        shape_.reset();
        host_.Preview();
        return was;
    }

protected:
    std::optional<Shape> shape_;
};

// Arrow, line, box, ellipse, length and diameter: one drag from one point
// to the other; they differ only in what they make.
class DragTool : public MakingTool {
public:
    DragTool(ToolHost& host, ShapeType type)
        : MakingTool(host)
        , type_(type)
    {
    }
    // Both ends start on the press point; Move then drags the second.
    void Press(Point point) override
    {
        shape_ = host_.NewShape(type_);
        shape_->points = {point, point};
        host_.Preview();
    }
    void Move(Point point) override
    {
        if (shape_) {
            shape_->points[1] = point;
            host_.Preview();
        }
    }
    void Release(Point point) override
    {
        if (!shape_) {
            return;
        }
        shape_->points[1] = point;
        // shape_ is emptied before Finish. A calibration's question then comes with no shape still
        // shown as being made.
        Shape made = std::move(*shape_);
        shape_.reset();
        // A click without a drag makes nothing.
        if (inspect::Distance(made.points[0], made.points[1]) >= 3 * host_.PixelsPerScreenPixel()) {
            Finish(std::move(made));
        }
        host_.Preview();
    }

protected:
    // What a finished drag becomes; here a shape on the undo stack.
    virtual void Finish(Shape made) { host_.AddShape(std::move(made)); }

private:
    ShapeType type_;
};

// A line over the reference; its length is then asked for.
class CalibrateTool : public DragTool {
public:
    explicit CalibrateTool(ToolHost& host)
        : DragTool(host, ShapeType::Line)
    {
    }

protected:
    // The line is never added as a shape; only its two ends go on, to ask for the length.
    void Finish(Shape made) override { host_.AskCalibration(made.points[0], made.points[1]); }
};

class FreehandTool : public MakingTool {
public:
    using MakingTool::MakingTool;
    // No preview until the first Move adds a second point.
    void Press(Point point) override
    {
        shape_ = host_.NewShape(ShapeType::Freehand);
        shape_->points = {point};
    }
    void Move(Point point) override
    {
        // A point for every screen pixel or so: the line stays smooth
        // without a point for each mouse event.
        if (shape_ && shape_->points.size() < inspect::kMaxPointsPerShape
            && inspect::Distance(shape_->points.back(), point) >= host_.PixelsPerScreenPixel()) {
            shape_->points.push_back(point);
            host_.Preview();
        }
    }
    void Release(Point point) override
    {
        if (!shape_) {
            return;
        }
        // The release point goes through Move, so it is added only if it is far enough from the
        // last one.
        Move(point);
        // A click without movement leaves one point and makes nothing.
        if (shape_->points.size() >= 2) {
            host_.AddShape(std::move(*shape_));
        }
        shape_.reset();
        host_.Preview();
    }
};

// A polyline: each click a point, the last one following the mouse; a
// double click ends it.
class PathTool : public MakingTool {
public:
    using MakingTool::MakingTool;
    // The first press starts two points, the last one following the mouse. Each later press fixes
    // that point where it is and adds a new moving one. At the limit, presses add nothing, though
    // Move still moves the last point.
    void Press(Point point) override
    {
        if (!shape_) {
            shape_ = host_.NewShape(ShapeType::Path);
            shape_->points = {point, point};
        } else if (shape_->points.size() < inspect::kMaxPointsPerShape) {
            shape_->points.back() = point;
            shape_->points.push_back(point);
        }
        host_.Preview();
    }
    void Move(Point point) override
    {
        if (shape_) {
            shape_->points.back() = point;
            host_.Preview();
        }
    }
    // A release does not end the path; only a double click does.
    void Release(Point) override { }
    void DoubleClick(Point point) override
    {
        if (!shape_) {
            return;
        }
        // The double click's presses each added a point where it ends.
        std::vector<Point>& points = shape_->points;
        points.back() = point;
        // Drops trailing points within two screen pixels of the point before them. Example: A, B,
        // C, C becomes A, B, C. Points all in one place shrink to one, and nothing is added.
        while (points.size() >= 2 && inspect::Distance(points[points.size() - 2], points.back()) < 2 * host_.PixelsPerScreenPixel()) {
            points.pop_back();
        }
        if (points.size() >= 2) {
            host_.AddShape(std::move(*shape_));
        }
        shape_.reset();
        host_.Preview();
    }
};

class TextTool : public AnnotationTool {
public:
    using AnnotationTool::AnnotationTool;
    // Adds nothing itself; the host asks for the text at the point.
    void Press(Point point) override { host_.AskText(point); }
    void Move(Point) override { }
    void Release(Point) override { }
};

class MarkerTool : public AnnotationTool {
public:
    using AnnotationTool::AnnotationTool;
    void Press(Point point) override
    {
        // The next number after the highest one on the picture.
        int highest = 0;
        // atoi reads the leading number, and text without one counts as 0. Markers "1" and "4"
        // give a new marker "5"; gaps are not filled.
        for (const Shape& shape : host_.Document().shapes) {
            if (shape.type == ShapeType::Marker) {
                highest = std::max(highest, std::atoi(shape.text.c_str()));
            }
        }
        Shape marker = host_.NewShape(ShapeType::Marker);
        marker.points = {point};
        marker.text = std::to_string(highest + 1);
        host_.AddShape(std::move(marker));
    }
    void Move(Point) override { }
    void Release(Point) override { }
};

// Chooses a shape; drags it whole, or one of its points by its handle.
class SelectTool : public AnnotationTool {
public:
    using AnnotationTool::AnnotationTool;
    // With a shape already chosen, a press within 6 screen pixels of one of its points grabs that
    // point. Freehand shapes have no handles. Otherwise the press chooses the last shape under it,
    // or none.
    void Press(Point point) override
    {
        const inspect::AnnotationDocument& document = host_.Document();
        const double reach = 6 * host_.PixelsPerScreenPixel();
        handle_.reset();
        if (const std::optional<size_t> selected = host_.Selected(); selected && *selected < document.shapes.size()) {
            const Shape& shape = document.shapes[*selected];
            if (shape.type != ShapeType::Freehand) {
                for (size_t i = 0; i < shape.points.size(); ++i) {
                    if (inspect::Distance(shape.points[i], point) <= reach) {
                        handle_ = i;
                        break;
                    }
                }
            }
        }
        if (!handle_) {
            host_.Select(ShapeAt(document, point, reach));
        }
        index_ = host_.Selected();
        if (index_) {
            // The shape as it was before the drag, both for redrawing each Move and for the
            // command's undo.
            before_ = document.shapes[*index_];
            moved_ = before_;
            from_ = point;
        }
    }
    void Move(Point point) override
    {
        if (!index_) {
            return;
        }
        // Each Move starts again from before_ and the press point, so offsets do not add up.
        // Example: press at (10,10), move to (13,14): every point shifts by (3,4).
        moved_ = before_;
        if (handle_) {
            moved_->points[*handle_] = point;
        } else {
            for (Point& p : moved_->points) {
                p.x += point.x - from_.x;
                p.y += point.y - from_.y;
            }
        }
        host_.Preview();
    }
    void Release(Point point) override
    {
        if (!index_) {
            return;
        }
        Move(point);
        const size_t index = *index_;
        Shape after = std::move(*moved_);
        index_.reset();
        moved_.reset();
        // A click that only chooses leaves the document and the undo stack unchanged.
        if (after != before_) {
            host_.ChangeShape(index, before_, std::move(after));
        }
        host_.Preview();
    }
    // The moved copy and the index of the shape it stands for, while a drag is on.
    std::optional<Shape> Making() const override { return moved_; }
    std::optional<size_t> Replacing() const override { return index_; }
    bool Cancel() override
    {
        if (!index_) {
            return false;
        }
        index_.reset();
        moved_.reset();
        host_.Preview();
        return true;
    }

private:
    std::optional<size_t> index_;
    std::optional<size_t> handle_;
    Shape before_;
    std::optional<Shape> moved_;
    Point from_;
};

} // namespace

// Searched from the last shape back, so a later shape wins over an earlier one it overlaps. The
// label size comes from the picture's size.
std::optional<size_t> ShapeAt(const inspect::AnnotationDocument& document, Point point, double tolerance)
{
    const double label = inspect::LabelPixels(document.width, document.height);
    for (size_t i = document.shapes.size(); i-- > 0;) {
        if (ShapeDistance(document.shapes[i], point, label) <= tolerance) {
            return i;
        }
    }
    return std::nullopt;
}

// A value not listed falls back to the Select tool.
std::unique_ptr<AnnotationTool> MakeTool(EditorTool tool, ToolHost& host)
{
    switch (tool) {
    case EditorTool::Select:
        return std::make_unique<SelectTool>(host);
    case EditorTool::Arrow:
        return std::make_unique<DragTool>(host, ShapeType::Arrow);
    case EditorTool::Line:
        return std::make_unique<DragTool>(host, ShapeType::Line);
    case EditorTool::Box:
        return std::make_unique<DragTool>(host, ShapeType::Box);
    case EditorTool::Ellipse:
        return std::make_unique<DragTool>(host, ShapeType::Ellipse);
    case EditorTool::Length:
        return std::make_unique<DragTool>(host, ShapeType::Length);
    case EditorTool::Diameter:
        return std::make_unique<DragTool>(host, ShapeType::Diameter);
    case EditorTool::Freehand:
        return std::make_unique<FreehandTool>(host);
    case EditorTool::Path:
        return std::make_unique<PathTool>(host);
    case EditorTool::Text:
        return std::make_unique<TextTool>(host);
    case EditorTool::Marker:
        return std::make_unique<MarkerTool>(host);
    case EditorTool::Calibrate:
        return std::make_unique<CalibrateTool>(host);
    }
    return std::make_unique<SelectTool>(host);
}

// ------------------------------------------------------------ the commands

AddShapeCommand::AddShapeCommand(inspect::AnnotationDocument& document, std::function<void()> done, Shape shape)
    : DocumentCommand(document, std::move(done), QStringLiteral("add"))
    , shape_(std::move(shape))
{
}

void AddShapeCommand::redo()
{
    document_.shapes.push_back(shape_);
    Done();
}

void AddShapeCommand::undo()
{
    // Removes the last shape, so it is right only when undone in the stack's order, straight after
    // its redo.
    document_.shapes.pop_back();
    Done();
}

RemoveShapeCommand::RemoveShapeCommand(inspect::AnnotationDocument& document, std::function<void()> done, size_t index)
    : DocumentCommand(document, std::move(done), QStringLiteral("remove"))
    , index_(index)
    , shape_(document.shapes.at(index))
{
}

void RemoveShapeCommand::redo()
{
    document_.shapes.erase(document_.shapes.begin() + static_cast<ptrdiff_t>(index_));
    Done();
}

void RemoveShapeCommand::undo()
{
    document_.shapes.insert(document_.shapes.begin() + static_cast<ptrdiff_t>(index_), shape_);
    Done();
}

ChangeShapeCommand::ChangeShapeCommand(
    inspect::AnnotationDocument& document, std::function<void()> done, size_t index, Shape before, Shape after)
    : DocumentCommand(document, std::move(done), QStringLiteral("change"))
    , index_(index)
    , before_(std::move(before))
    , after_(std::move(after))
{
}

void ChangeShapeCommand::redo()
{
    // at() throws if the shapes no longer reach index_.
    document_.shapes.at(index_) = after_;
    Done();
}

void ChangeShapeCommand::undo()
{
    document_.shapes.at(index_) = before_;
    Done();
}

CalibrateCommand::CalibrateCommand(
    inspect::AnnotationDocument& document, std::function<void()> done, std::optional<inspect::Calibration> after)
    : DocumentCommand(document, std::move(done), QStringLiteral("calibrate"))
    , before_(document.calibration)
    , after_(std::move(after))
{
}

void CalibrateCommand::redo()
{
    document_.calibration = after_;
    Done();
}

void CalibrateCommand::undo()
{
    document_.calibration = before_;
    Done();
}
