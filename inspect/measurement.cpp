/*
 * Turns shapes' pixel lengths into lengths in a calibration's unit. PixelLength measures a shape,
 * and ScaleOf derives units per pixel and the digits shown from a calibration, or plain pixels
 * without a usable one. Measured and FormatLength then round and print a length with that scale's
 * digits, so the label and the saved value agree.
 */
#include "inspect/measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace inspect {

double Distance(Point a, Point b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

double PathLength(const std::vector<Point>& points)
{
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        length += Distance(points[i - 1], points[i]);
    }
    return length;
}

double PixelLength(const Shape& shape)
{
    // A non-measuring type, or fewer than two points, gives 0 rather than a partial length.
    if (!IsMeasurement(shape.type) || shape.points.size() < 2) {
        return 0;
    }
    if (shape.type == ShapeType::Path) {
        return PathLength(shape.points);
    }
    return Distance(shape.points[0], shape.points[1]);
}

std::optional<Scale> ScaleOf(const Calibration& calibration)
{
    const double pixels = Distance(calibration.a, calibration.b);
    // The tests are written as negated comparisons so that a NaN distance or length fails them too
    // and gives no scale.
    if (!(pixels >= kLeastReferencePixels) || !(calibration.length > 0) || !std::isfinite(calibration.length)) {
        return std::nullopt;
    }
    // The finest step that is shown at all: 0.1 mm, or as near as inches
    // come to it.
    int least = 0;
    if (calibration.unit == "mm") {
        least = 1;
    } else if (calibration.unit == "in") {
        least = 3;
    } else {
        return std::nullopt;
    }
    Scale scale;
    scale.unit = calibration.unit;
    scale.unitsPerPixel = calibration.length / pixels;
    // A step of the last digit no finer than a pixel of the reference.
    const int justified = static_cast<int>(std::floor(-std::log10(scale.unitsPerPixel)));
    scale.decimals = std::clamp(justified, least, 6);
    return scale;
}

Scale ScaleOf(const std::optional<Calibration>& calibration)
{
    if (calibration) {
        if (const std::optional<Scale> scale = ScaleOf(*calibration)) {
            return *scale;
        }
    }
    return Scale {};
}

double Measured(double pixels, const Scale& scale)
{
    // Example: 123.456 px at 0.1 mm a pixel with 1 decimal gives round(12.3456 × 10) / 10 = 12.3.
    const double factor = std::pow(10.0, scale.decimals);
    return std::round(pixels * scale.unitsPerPixel * factor) / factor;
}

std::string FormatNumber(double value, int decimals)
{
    char text[64];
    // Digits are clamped to 0 through 9; snprintf truncates rather than writing past the 64-byte
    // buffer.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 9), value);
    return text;
}

std::string FormatLength(double pixels, const Scale& scale)
{
    return FormatNumber(Measured(pixels, scale), scale.decimals) + " " + scale.unit;
}

} // namespace inspect
