// The annotations of one captured picture: the shapes an inspector drew on
// it and the reference it was measured against, as plain data, and their
// sidecar file beside the capture.
//
// The capture itself is never written. Its annotations live in
// STEM.annotations.json (STEM: the capture's name without its extension), a
// small versioned JSON document:
//
//   {
//     "version": 1,
//     "picture": { "file": "2024-05-06-07-08-09-012.jpg", "width": 1920, "height": 1080 },
//     "calibration": { "points": [[x, y], [x, y]], "length": 10, "unit": "mm", "name": "8 mm tip" },
//     "shapes": [
//       { "type": "length", "points": [[x, y], [x, y]], "colour": "#ff3b30", "width": 4,
//         "text": "", "length": 20.0, "unit": "mm" }
//     ]
//   }
//
// Points are in the picture's pixels (x to the right, y down, the top left
// pixel's corner at 0, 0). "calibration" is null or left out when there is
// none. "length" and "unit" are written for the measuring shapes only: the
// length as the label shows it, rounded to the digits shown ("px" without a
// calibration). Shape types: arrow, line, box, ellipse (two corners),
// freehand, path (any number of points), text and marker (one point, the
// text or number in "text"), length and diameter (two points: the ends of
// the line, of the circle's diameter).
//
// The file comes from the save folder, where anything may lie: the reader
// opens it without blocking, only as a regular file, within a size bound,
// and checks every field; anything else is refused whole and told, and the
// editor then starts on an empty layer (the damaged file kept aside as
// .bad before a new one is written in its place).
//
// Thread: any; no state of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inspect {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

enum class ShapeType { Arrow, Line, Box, Ellipse, Freehand, Text, Marker, Length, Path, Diameter };

struct Shape {
    ShapeType type = ShapeType::Line;
    std::vector<Point> points;
    uint32_t colour = 0xFF3B30; // 0xRRGGBB
    double width = 4; // the line's, in picture pixels
    std::string text; // a label's text, a marker's number
    bool operator==(const Shape&) const = default;
};

// A line over something of known size, in the picture's pixels.
struct Calibration {
    Point a;
    Point b;
    double length = 0; // in unit
    std::string unit = "mm"; // "mm" or "in"
    std::string name; // "8 mm tip at 20 mm", may be empty
    bool operator==(const Calibration&) const = default;
};

struct AnnotationDocument {
    static constexpr int kVersion = 1;
    std::string pictureFile; // the capture's file name, no folder
    int width = 0;
    int height = 0;
    std::optional<Calibration> calibration;
    std::vector<Shape> shapes;
    bool operator==(const AnnotationDocument&) const = default;
};

// The bounds of what the reader accepts.
constexpr size_t kMaxSidecarBytes = 4u << 20;
constexpr size_t kMaxShapes = 5000;
constexpr size_t kMaxPointsPerShape = 20000;
constexpr size_t kMaxPoints = 200000; // of all shapes together
constexpr size_t kMaxTextBytes = 1000;
constexpr double kMaxCoordinate = 1e6;
constexpr double kMinWidth = 0.5;
constexpr double kMaxWidth = 200;
constexpr int kMaxPictureSide = 65535;

const char* ShapeTypeName(ShapeType type);
std::optional<ShapeType> ShapeTypeOfName(const std::string& name);
// length, path and diameter: shapes that show a length.
bool IsMeasurement(ShapeType type);
// The fewest points a finished shape of type has.
size_t LeastPoints(ShapeType type);

// "STEM.annotations.json" and "STEM-annotated.png" in the capture's folder;
// capture is a path (UTF-8, "/" separated).
std::string SidecarPath(const std::string& capture);
std::string ExportPath(const std::string& capture);
// A sidecar or an export of another file, not a capture of its own.
bool IsAnnotationFile(const std::string& path);

// The sidecar's text of document, lengths computed against its calibration.
std::string SidecarText(const AnnotationDocument& document);

enum class SidecarRead { Read, Absent, Damaged };

// Parses a sidecar's text; on anything but Read, document is left empty
// and why (when given) says what was wrong.
SidecarRead ParseSidecar(const std::string& text, AnnotationDocument& document, std::string* why = nullptr);
// Reads the sidecar at path: Absent when there is none, Damaged when it is
// no regular file, too large, unreadable or not a sidecar.
SidecarRead ReadSidecar(const std::string& path, AnnotationDocument& document, std::string* why = nullptr);
// Writes document as the whole sidecar at path (a crash leaves the old one
// or the new one). keepAside: the file there was damaged, and is first
// renamed to path + ".bad". False with why on failure.
bool WriteSidecar(const std::string& path, const AnnotationDocument& document, bool keepAside, std::string* why);

// Calibrations kept per camera, for its later pictures: in
// $XDG_CONFIG_HOME/zuva/calibrations.json, by the camera's name, each with
// the size of the picture it was made on (a reference holds for pictures of
// that size only).
struct KeptCalibration {
    Calibration calibration;
    int width = 0;
    int height = 0;
};
std::string KeptCalibrationsPath();
// The one kept for camera, when there is one (a damaged file holds none).
std::optional<KeptCalibration> ReadKeptCalibration(const std::string& path, const std::string& camera);
// Keeps kept for camera beside the others in the file (a damaged file is
// kept aside as .bad first). False with why on failure.
bool WriteKeptCalibration(const std::string& path, const std::string& camera, const KeptCalibration& kept, std::string* why);

// Reads a whole regular file of at most limit bytes without blocking on
// it (a FIFO or a device in its place is refused). 0 when read; else the
// errno-like reason (ENOENT: none; EFBIG: past the limit; EINVAL: not a
// regular file).
int ReadBoundedFile(const std::string& path, size_t limit, std::string& out);
// Writes bytes as the whole file at path, as WriteSidecar does. 0 or errno.
int WriteWholeFileAt(const std::string& path, const std::string& bytes);

} // namespace inspect
