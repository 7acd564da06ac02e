// Lengths on a picture measured against a reference of known size.
//
// A calibration says how long one picture pixel is, in the plane of the
// reference only: what lies nearer or farther from the lens is shown larger
// or smaller, and its length is wrong by as much. The editor says so.
//
// Precision: a length is shown to 0.1 mm at least (0.001 in), and with more
// digits only as long as one step of the last digit is no smaller than one
// pixel of the reference: a reference 50 pixels long for 10 mm (0.2 mm a
// pixel) shows tenths; one 2000 pixels long for 10 mm shows hundredths.
#pragma once

#include "inspect/annotations.h"

#include <optional>
#include <string>
#include <vector>

namespace inspect {

double Distance(Point a, Point b);
// The length of the polyline through points, in pixels.
double PathLength(const std::vector<Point>& points);
// The pixel length a measuring shape shows (the line, the path, the
// circle's diameter); 0 for other shapes.
double PixelLength(const Shape& shape);

// The reference's pixel length must be at least this for a calibration.
constexpr double kLeastReferencePixels = 2;

struct Scale {
    double unitsPerPixel = 1; // 1 without a calibration
    std::string unit = "px";
    int decimals = 0;
};

// The scale a calibration gives; none when it is unusable (a line too
// short, a length not positive, an unknown unit).
std::optional<Scale> ScaleOf(const Calibration& calibration);
// The calibration's scale or, without one, pixels.
Scale ScaleOf(const std::optional<Calibration>& calibration);

// A length in the scale's unit, rounded to its digits (as shown and saved).
double Measured(double pixels, const Scale& scale);
// "20.0 mm", "400 px".
std::string FormatLength(double pixels, const Scale& scale);
std::string FormatNumber(double value, int decimals);

} // namespace inspect
