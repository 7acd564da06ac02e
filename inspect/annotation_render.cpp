/*
 * Paints annotation shapes, measurement labels and a calibration line with a QPainter in picture
 * pixels, and renders or PNG-encodes a picture with them burned in. PaintDocument draws the
 * calibration first and then each shape over it. PaintShape draws markers and text directly, and
 * sends every other shape through PaintFigure twice: a dark halo pass, then a coloured pass.
 * Measuring shapes also get a label that is kept inside the picture. Label sizes come from
 * LabelPixels of the document's width and height, so RenderAnnotated sets those to the real
 * image's size before painting.
 */
#include "inspect/annotation_render.h"

#include "inspect/measurement.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace inspect {

namespace {

// Black at alpha 0xE0, stroked under the fill of every label so that the text reads on bright and
// dark pictures alike.
constexpr QRgb kHalo = 0xE0000000u;

QPointF Q(Point point)
{
    return {point.x, point.y};
}

QColor ColourOf(const Shape& shape)
{
    // The stored colour carries no alpha (the sidecar keeps only #rrggbb), so it is forced opaque
    // here.
    return QColor::fromRgb(static_cast<QRgb>(shape.colour | 0xFF000000u));
}

double LabelSize(const AnnotationDocument& document)
{
    return LabelPixels(document.width, document.height);
}

QFont LabelFont(double pixels)
{
    QFont font;
    // Qt needs a positive pixel size, so the rounded size is held at 1 or more even for a tiny
    // request.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setBold(true);
    return font;
}

// Text whose baseline starts at origin, filled in colour over a dark halo.
void PaintLabel(QPainter& painter, const QString& text, QPointF origin, const QColor& colour, double pixels)
{
    if (text.isEmpty()) {
        return;
    }
    // addText takes origin as the start of the baseline. The halo pen straddles the glyph outlines
    // and the fill drawn after it covers the inner half, leaving a dark rim outside. At 30 pixels
    // the halo pen is 6 wide; for small labels it falls to its floor of 2.
    QPainterPath path;
    path.addText(origin, LabelFont(pixels), text);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(kHalo), std::max(2.0, pixels / 5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

// A label beside a point, moved so that it lies inside the picture.
void PaintLabelNear(QPainter& painter, const QString& text, QPointF at, const QColor& colour,
    const AnnotationDocument& document)
{
    const double pixels = LabelSize(document);
    const QFontMetricsF metrics(LabelFont(pixels));
    const double width = metrics.horizontalAdvance(text);
    // Starts up and to the right of the point, then is clamped into the picture. The max in the
    // upper bound covers a label wider than the picture: with pixels 12, a picture 100 wide and
    // text 200 wide, the bound is max(2.4, -102.4) = 2.4, so the label starts at x 2.4.
    QPointF origin(at.x() + pixels * 0.4, at.y() - pixels * 0.4);
    // A zero width or height, as a document without a size has, skips clamping on that axis.
    if (document.width > 0) {
        origin.setX(std::clamp(origin.x(), pixels * 0.2, std::max(pixels * 0.2, document.width - width - pixels * 0.2)));
    }
    if (document.height > 0) {
        // Keeps the ascent inside the top margin and the baseline 0.3 label sizes above the bottom
        // edge.
        origin.setY(std::clamp(origin.y(), metrics.ascent() + pixels * 0.2, std::max(metrics.ascent(), document.height - pixels * 0.3)));
    }
    PaintLabel(painter, text, origin, colour, pixels);
}

// A line with a dark edge around it, so that a colour reads on any picture.
void PrepareStroke(QPainter& painter, const QColor& colour, double width, bool halo)
{
    // The halo pen is the line width plus max(2, 0.6 × width) in translucent black. A 5-pixel line
    // gets an 8-pixel halo, which leaves 1.5 pixels showing on each side once the coloured pass is
    // drawn over it.
    if (halo) {
        painter.setPen(QPen(QColor::fromRgba(0x90000000u), width + std::max(2.0, width * 0.6), Qt::SolidLine,
            Qt::RoundCap, Qt::RoundJoin));
    } else {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.setBrush(Qt::NoBrush);
}

// The figure of a shape without its label, once as a halo and once in its
// colour.
void PaintFigure(QPainter& painter, const Shape& shape, bool halo)
{
    const QColor colour = ColourOf(shape);
    const double width = shape.width;
    PrepareStroke(painter, colour, width, halo);
    const std::vector<Point>& p = shape.points;
    // PaintShape returns early unless the shape has at least LeastPoints points, so p[0] and p[1]
    // exist here for every two-point shape.
    switch (shape.type) {
    case ShapeType::Line:
        painter.drawLine(Q(p[0]), Q(p[1]));
        break;
    case ShapeType::Arrow: {
        const QPointF from = Q(p[0]);
        const QPointF to = Q(p[1]);
        painter.drawLine(from, to);
        // The head is two points set back head pixels from the tip, 0.45 radian either side of the
        // shaft; width 2 gives a head of 16. The halo pass fills it with translucent black so that
        // its edge shows around the coloured head.
        const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
        const double head = width * 3 + 10;
        const QPointF left(to.x() - head * std::cos(angle - 0.45), to.y() - head * std::sin(angle - 0.45));
        const QPointF right(to.x() - head * std::cos(angle + 0.45), to.y() - head * std::sin(angle + 0.45));
        painter.setBrush(halo ? QColor::fromRgba(0x90000000u) : colour);
        painter.drawPolygon(QPolygonF({to, left, right}));
        break;
    }
    case ShapeType::Box:
        painter.drawRect(QRectF(Q(p[0]), Q(p[1])).normalized());
        break;
    case ShapeType::Ellipse:
        painter.drawEllipse(QRectF(Q(p[0]), Q(p[1])).normalized());
        break;
    case ShapeType::Freehand:
    case ShapeType::Path: {
        QPolygonF line;
        for (const Point point : p) {
            line << Q(point);
        }
        painter.drawPolyline(line);
        if (shape.type == ShapeType::Path) {
            for (const Point point : p) {
                painter.drawPoint(Q(point));
            }
        }
        break;
    }
    case ShapeType::Length: {
        const QPointF a = Q(p[0]);
        const QPointF b = Q(p[1]);
        painter.drawLine(a, b);
        // End ticks across the line show where it was measured.
        const double length = std::max(1e-9, std::hypot(b.x() - a.x(), b.y() - a.y()));
        const QPointF across(-(b.y() - a.y()) / length * (width * 2 + 6), (b.x() - a.x()) / length * (width * 2 + 6));
        painter.drawLine(a - across, a + across);
        painter.drawLine(b - across, b + across);
        break;
    }
    case ShapeType::Diameter: {
        const QPointF a = Q(p[0]);
        const QPointF b = Q(p[1]);
        // The two points are the ends of a diameter, so the circle is centred between them. The
        // chord is drawn at half the pen width, but never under 1.
        const QPointF centre = (a + b) / 2;
        const double radius = std::hypot(b.x() - a.x(), b.y() - a.y()) / 2;
        painter.drawEllipse(centre, radius, radius);
        QPen thin = painter.pen();
        thin.setWidthF(std::max(1.0, thin.widthF() / 2));
        painter.setPen(thin);
        painter.drawLine(a, b);
        break;
    }
    // PaintShape draws markers and text itself, so they have no figure.
    case ShapeType::Marker:
    case ShapeType::Text:
        break;
    }
}

QPointF LabelAnchor(const Shape& shape)
{
    const std::vector<Point>& p = shape.points;
    // A path is labelled at its last point. A diameter is labelled 0.7 radius right and up from
    // its centre, close to the circle at 45 degrees. Every other shape is labelled at the midpoint
    // of its first two points.
    if (shape.type == ShapeType::Path) {
        return Q(p.back());
    }
    if (shape.type == ShapeType::Diameter) {
        const double radius = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y) / 2;
        return QPointF((p[0].x + p[1].x) / 2 + radius * 0.7, (p[0].y + p[1].y) / 2 - radius * 0.7);
    }
    return (Q(p[0]) + Q(p[1])) / 2;
}

void PaintHandles(QPainter& painter, const Shape& shape)
{
    const double size = std::max(4.0, shape.width * 1.5 + 4);
    painter.save();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    const std::vector<Point>& p = shape.points;
    // Freehand lines have too many points to show each one.
    const size_t step = shape.type == ShapeType::Freehand ? std::max<size_t>(1, p.size() - 1) : 1;
    for (size_t i = 0; i < p.size(); i += step) {
        painter.drawRect(QRectF(p[i].x - size / 2, p[i].y - size / 2, size, size));
    }
    painter.restore();
}

} // namespace

double LabelPixels(int width, int height)
{
    // About 30 pixels on a 1080-line picture; readable on a small one.
    return std::max(12.0, std::min(width, height) / 36.0);
}

QString MeasureLabel(const Shape& shape, const std::optional<Calibration>& calibration)
{
    const QString length = QString::fromStdString(FormatLength(PixelLength(shape), ScaleOf(calibration)));
    // Diameters get "⌀ " in front; the number and unit come from FormatLength at the calibration's
    // scale.
    return shape.type == ShapeType::Diameter ? QStringLiteral("\u2300 ") + length : length;
}

void PaintShape(QPainter& painter, const Shape& shape, const AnnotationDocument& document, bool selected)
{
    // With too few points the figure and anchor code would index past the end of points, so such a
    // shape is not drawn.
    if (shape.points.size() < LeastPoints(shape.type)) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = ColourOf(shape);
    if (shape.type == ShapeType::Marker) {
        // The disc grows with both the label size and the shape's width. Its text, sized at 1.1
        // radius, is centred in the disc's bounding square.
        const double radius = LabelSize(document) * 0.75 + shape.width;
        const QPointF centre = Q(shape.points[0]);
        painter.setPen(QPen(QColor::fromRgba(0xE0000000u), std::max(2.0, shape.width / 2)));
        painter.setBrush(colour);
        painter.drawEllipse(centre, radius, radius);
        QFont font = LabelFont(radius * 1.1);
        painter.setFont(font);
        // Black or white, whichever reads on the marker's colour.
        painter.setPen(colour.lightness() > 150 ? Qt::black : Qt::white);
        painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2), Qt::AlignCenter,
            QString::fromStdString(shape.text));
    } else if (shape.type == ShapeType::Text) {
        // The width sets the text size: width 4 gives the label size, while widths 1 and 2 both
        // give half of it because of the 0.5 floor.
        const double pixels = LabelSize(document) * std::max(0.5, shape.width / 4);
        PaintLabel(painter, QString::fromStdString(shape.text), Q(shape.points[0]), colour, pixels);
    } else {
        // The halo is drawn for the whole figure before any colour, so the dark edge of one part
        // never covers the colour of a part that crosses it.
        PaintFigure(painter, shape, true);
        PaintFigure(painter, shape, false);
        if (IsMeasurement(shape.type)) {
            PaintLabelNear(painter, MeasureLabel(shape, document.calibration), LabelAnchor(shape), colour, document);
        }
    }
    if (selected) {
        // Handles come last so that they sit above the shape and its label.
        PaintHandles(painter, shape);
    }
    painter.restore();
}

void PaintCalibration(QPainter& painter, const Calibration& calibration, const AnnotationDocument& document)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line width follows the label size, with 2 as its least. The dark line underneath is 2.2
    // times as wide so that the white dashes read on any picture.
    const double width = std::max(2.0, LabelSize(document) / 10);
    const QPointF a = Q(calibration.a);
    const QPointF b = Q(calibration.b);
    painter.setPen(QPen(QColor::fromRgba(0xC0000000u), width * 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a, b);
    painter.setPen(QPen(Qt::white, width, Qt::DashLine, Qt::FlatCap));
    painter.drawLine(a, b);
    // 'g' with 6 significant digits prints 20 as "20" and 25.4 as "25.4".
    const QString label = QStringLiteral("= %1 %2")
                              .arg(QString::number(calibration.length, 'g', 6), QString::fromStdString(calibration.unit));
    PaintLabelNear(painter, label, (a + b) / 2, Qt::white, document);
    painter.restore();
}

void PaintDocument(QPainter& painter, const AnnotationDocument& document)
{
    // The calibration is painted first so that every shape lies over it.
    if (document.calibration) {
        PaintCalibration(painter, *document.calibration, document);
    }
    for (const Shape& shape : document.shapes) {
        PaintShape(painter, shape, document);
    }
}

QImage RenderAnnotated(const QImage& picture, const AnnotationDocument& document, const QString& caption)
{
    // RGB32 is a format the painter can draw on, whatever format the picture arrived in; the
    // caller's picture stays unchanged.
    QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // A copy sized to the image itself, so labels scale to and clamp within the pixels being
    // painted, whatever size the document recorded.
    AnnotationDocument sized = document;
    sized.width = image.width();
    sized.height = image.height();
    QPainter painter(&image);
    PaintDocument(painter, sized);
    if (!caption.isEmpty()) {
        // On a 1080-line picture the label size is 30, so the caption is 18 pixels and the strip
        // is ceil(32.4) = 33 pixels tall. The text is inset by one caption size on each side and
        // elided to fit.
        const double pixels = std::max(11.0, LabelSize(sized) * 0.6);
        QFont font;
        font.setPixelSize(static_cast<int>(std::lround(pixels)));
        const int height = static_cast<int>(std::ceil(pixels * 1.8));
        const QRect strip(0, image.height() - height, image.width(), height);
        painter.fillRect(strip, QColor(0, 0, 0, 170));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(strip.adjusted(static_cast<int>(pixels), 0, -static_cast<int>(pixels), 0),
            Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(font).elidedText(caption, Qt::ElideRight, strip.width() - pixels * 2));
    }
    // The painter must end before the image is returned.
    painter.end();
    return image;
}

QByteArray EncodeAnnotatedPng(const QImage& picture, const AnnotationDocument& document, const QString& caption)
{
    QByteArray bytes;
    // The PNG goes into bytes through an in-memory buffer; kExportPngQuality sets the writer's
    // compression.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(kExportPngQuality);
    // A failed write returns an empty array, which is the only sign of failure the caller gets.
    if (!writer.write(RenderAnnotated(picture, document, caption))) {
        return {};
    }
    return bytes;
}

} // namespace inspect
