// Lengths against a reference, at any angle, and the digits they are shown
// with.
#include "inspect/annotations.h"
#include "inspect/measurement.h"

#include <json/reader.h>
#include <json/value.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

using namespace inspect;

namespace {

Point At(Point from, double length, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    return {from.x + length * std::cos(radians), from.y + length * std::sin(radians)};
}

Calibration Reference(double pixels, double degrees, double length, const char* unit)
{
    Calibration calibration;
    calibration.a = {311.3, 207.9};
    calibration.b = At(calibration.a, pixels, degrees);
    calibration.length = length;
    calibration.unit = unit;
    return calibration;
}

} // namespace

// A reference of 200 pixels for 10 mm and a line of 400 pixels: 20 mm,
// whatever the angles of either, within 0.5 % (the rounding to the digits
// shown included).
TEST(Measurement, LengthsAtAnyAngleKeepTheTrueRatio)
{
    struct Case {
        double referencePixels;
        double referenceDegrees;
        double referenceLength;
        double measuredPixels;
        double measuredDegrees;
        double expected;
    };
    const Case cases[] = {
        {200, 0, 10, 400, 90, 20},
        {200, 0, 10, 400, 37.5, 20},
        {200, 45, 10, 400, 0, 20},
        {200, 123.4, 10, 400, 271.2, 20},
        {200, 180, 10, 400, -15, 20},
        {57.3, 12, 3, 801.9, 199, 3 * 801.9 / 57.3},
        {1517, 89, 8, 33.3, 3, 8 * 33.3 / 1517},
        {20, 300, 1, 1000, 61, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.referencePixels << " px at " << c.referenceDegrees << "°, "
                                        << c.measuredPixels << " px at " << c.measuredDegrees << "°");
        const std::optional<Scale> scale = ScaleOf(Reference(c.referencePixels, c.referenceDegrees, c.referenceLength, "mm"));
        ASSERT_TRUE(scale);
        Shape line;
        line.type = ShapeType::Length;
        line.points = {{1000.25, 500.75}, At({1000.25, 500.75}, c.measuredPixels, c.measuredDegrees)};
        const double shown = Measured(PixelLength(line), *scale);
        EXPECT_NEAR(shown, c.expected, std::max(c.expected * 0.005, 0.05));
    }
}

TEST(Measurement, PathsAndDiametersAddUpTheirPixels)
{
    Shape path;
    path.type = ShapeType::Path;
    path.points = {{0, 0}, {30, 40}, {30, 140}, {0, 100}};
    EXPECT_DOUBLE_EQ(PixelLength(path), 50 + 100 + 50);
    Shape diameter;
    diameter.type = ShapeType::Diameter;
    diameter.points = {{10, 10}, {70, 90}};
    EXPECT_DOUBLE_EQ(PixelLength(diameter), 100);
    Shape arrow;
    arrow.type = ShapeType::Arrow;
    arrow.points = {{0, 0}, {10, 0}};
    EXPECT_EQ(PixelLength(arrow), 0); // no measurement
}

// At least 0.1 mm; more digits only where a pixel of the reference is
// smaller than the last digit's step.
TEST(Measurement, DigitsFollowWhatTheReferencesPixelsJustify)
{
    struct Case {
        double pixels;
        double length;
        const char* unit;
        int decimals;
        double measuredPixels;
        const char* text;
    };
    const Case cases[] = {
        {200, 10, "mm", 1, 400, "20.0 mm"}, // 0.05 mm a pixel
        {50, 10, "mm", 1, 123, "24.6 mm"}, // 0.2 mm a pixel: tenths all the same
        {2000, 10, "mm", 2, 1234, "6.17 mm"}, // 0.005 mm a pixel
        {4000, 1, "mm", 3, 1111, "0.278 mm"},
        {200, 1, "in", 3, 300, "1.500 in"},
        {40, 2, "in", 3, 30, "1.500 in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Scale> scale = ScaleOf(Reference(c.pixels, 0, c.length, c.unit));
        ASSERT_TRUE(scale);
        EXPECT_EQ(scale->decimals, c.decimals);
        EXPECT_EQ(FormatLength(c.measuredPixels, *scale), c.text);
    }
    // Without a calibration: the picture's pixels, whole.
    EXPECT_EQ(FormatLength(400.4, ScaleOf(std::optional<Calibration>())), "400 px");
}

TEST(Measurement, UnusableReferencesGiveNoScale)
{
    EXPECT_FALSE(ScaleOf(Reference(1, 0, 10, "mm"))); // a click, not a line
    EXPECT_FALSE(ScaleOf(Reference(200, 0, 0, "mm")));
    EXPECT_FALSE(ScaleOf(Reference(200, 0, -3, "mm")));
    EXPECT_FALSE(ScaleOf(Reference(200, 0, NAN, "mm")));
    EXPECT_FALSE(ScaleOf(Reference(200, 0, 10, "cm")));
}

// The sidecar holds the number the label shows.
TEST(Measurement, TheSidecarsLengthIsTheLabels)
{
    AnnotationDocument document;
    document.pictureFile = "a.jpg";
    document.width = 1920;
    document.height = 1080;
    document.calibration = Reference(187.3, 33, 10, "mm");
    Shape line;
    line.type = ShapeType::Length;
    line.points = {{100, 100}, At({100, 100}, 377.7, 200)};
    document.shapes.push_back(line);
    Json::Value root;
    std::istringstream text(SidecarText(document));
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &root, &errors)) << errors;
    const Json::Value& saved = root["shapes"][0];
    const Scale scale = ScaleOf(document.calibration);
    EXPECT_EQ(FormatNumber(saved["length"].asDouble(), scale.decimals) + " " + saved["unit"].asString(),
        FormatLength(PixelLength(line), scale));
    EXPECT_EQ(FormatLength(PixelLength(line), scale), "20.2 mm");
}
