// Painting annotations: the one painter of shapes and labels that both the
// editor and the export use, so that what is burned into the exported
// picture is what the editor showed.
//
// Everything is painted in the picture's pixels: the caller sets the
// painter's transform (the editor's zoom and pan; none for the export).
// Labels are sized by the picture, not by the screen, and carry a dark halo
// so that they read on a bright picture as on a dark one.
//
// QtGui only (QPainter on a QImage): no widgets. Any thread.
#pragma once

#include "inspect/annotations.h"

#include <QImage>
#include <QString>

class QPainter;

namespace inspect {

// The label's pixel size for a picture of this size.
double LabelPixels(int width, int height);

// A measuring shape's label: "20.0 mm", "⌀ 4.2 mm", "400 px".
QString MeasureLabel(const Shape& shape, const std::optional<Calibration>& calibration);

// One shape (selected: with its handles, as the editor shows the chosen one).
void PaintShape(QPainter& painter, const Shape& shape, const AnnotationDocument& document, bool selected = false);
// The reference line of a calibration, dashed, with its length.
void PaintCalibration(QPainter& painter, const Calibration& calibration, const AnnotationDocument& document);
// Every shape of document, and its calibration.
void PaintDocument(QPainter& painter, const AnnotationDocument& document);

// The PNG writer's quality for the export: zlib's fastest level. A camera
// picture is mostly noise to zlib, which its higher levels barely shrink
// more, at three times the time.
constexpr int kExportPngQuality = 80;

// picture with document burned in at its own resolution and, when caption
// is not empty, the caption in a strip over its bottom.
QImage RenderAnnotated(const QImage& picture, const AnnotationDocument& document, const QString& caption);
// The same as a PNG file's bytes; empty when it cannot be encoded.
QByteArray EncodeAnnotatedPng(const QImage& picture, const AnnotationDocument& document, const QString& caption);

} // namespace inspect
