/*
 * Reads and writes a capture's annotations as a JSON sidecar beside it, and keeps calibrations for
 * each camera in one JSON file in the user's configuration folder. Writing builds a jsoncpp tree
 * from the document and replaces the whole file. Reading goes through ReadBoundedFile and
 * ParseStrictJson, then a Checker that validates every member's type, range and text and keeps the
 * first complaint for the caller. Parsing fills a separate document and moves it into place only
 * when all of it has passed, so a damaged file yields an empty document and a reason. One point
 * budget bounds all the shapes of a file together.
 */
#include "inspect/annotations.h"

#include "app/strict_json.h"
#include "inspect/measurement.h"
#include "platform/system/debug.h"
#include "platform/system/fd_io.h"
#include "platform/system/paths.h"

#include <json/value.h>
#include <json/writer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace inspect {

namespace {

struct TypeName {
    ShapeType type;
    const char* name;
};

// One table serves both directions: ShapeTypeName searches it by type and ShapeTypeOfName by name.
constexpr TypeName kTypeNames[] = {
    {ShapeType::Arrow, "arrow"},
    {ShapeType::Line, "line"},
    {ShapeType::Box, "box"},
    {ShapeType::Ellipse, "ellipse"},
    {ShapeType::Freehand, "freehand"},
    {ShapeType::Text, "text"},
    {ShapeType::Marker, "marker"},
    {ShapeType::Length, "length"},
    {ShapeType::Path, "path"},
    {ShapeType::Diameter, "diameter"},
};

// The capture's path without its extension (the folder kept).
std::string Stem(const std::string& capture)
{
    // A dot before the last slash belongs to a folder, so "/a.b/pic" stays as it is while
    // "/x/pic.jpg" becomes "/x/pic".
    const size_t slash = capture.rfind('/');
    const size_t dot = capture.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return capture;
    }
    return capture.substr(0, dot);
}

bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::strlen(end);
    // Gives false when text is shorter than the suffix, so compare never starts before index 0.
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string ColourName(uint32_t colour)
{
    // Eight bytes hold '#', six hex digits and the terminator. Only the low 24 bits are printed,
    // so 0xFF8000 gives "#ff8000".
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(colour & 0xFFFFFFu));
    return text;
}

std::optional<uint32_t> ColourOfName(const std::string& name)
{
    // Accepts exactly '#' followed by six hex digits in either case. Each digit shifts in 4 bits,
    // so "#FF8000" gives 0xFF8000 and the value never exceeds 24 bits.
    if (name.size() != 7 || name[0] != '#') {
        return std::nullopt;
    }
    uint32_t colour = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        colour = colour << 4 | static_cast<uint32_t>(digit);
    }
    return colour;
}

// Whether text is UTF-8 without control characters other than tab: it is
// drawn on the picture and shown in the window.
bool PlainUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // Every ASCII control byte except tab is refused, including newline and carriage
            // return.
            if (c < 0x20 && c != '\t') {
                return false;
            }
            ++i;
            continue;
        }
        size_t more = 0;
        uint32_t code = 0;
        // The lead byte sets the number of continuation bytes and supplies its own payload bits. A
        // stray continuation byte (10xxxxxx) or a lead of five or more bytes reaches the else
        // branch and fails.
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead and all its continuation bytes must lie inside the text: a lone 0xC3 at the end
        // leaves 1 byte, which is not more than 1, so it fails.
        if (text.size() - i <= more) {
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and what lies past the last plane.
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // kLeast holds the least code each length may carry. C0 80 decodes to 0, under 0x80, and
        // is refused; F4 90 80 80 decodes to 0x110000 and is refused as well.
        if (code < kLeast[more] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

// The member key of object, or nullptr.
const Json::Value* Find(const Json::Value& object, const char* key)
{
    // Returns nullptr for an absent key, which tells a missing member apart from one set to null.
    return object.find(key, key + std::strlen(key));
}

Json::Value PointValue(Point point)
{
    Json::Value value(Json::arrayValue);
    value.append(point.x);
    value.append(point.y);
    return value;
}

Json::Value CalibrationValue(const Calibration& calibration)
{
    // Uses the layout ReadCalibration expects: two points, a length, a unit and a name. The name
    // is always written, even when it is empty.
    Json::Value value(Json::objectValue);
    value["points"].append(PointValue(calibration.a));
    value["points"].append(PointValue(calibration.b));
    value["length"] = calibration.length;
    value["unit"] = calibration.unit;
    value["name"] = calibration.name;
    return value;
}

// The checks of the reader: each says what was wrong.
class Checker {
public:
    std::string why;

    // Only the first failure is kept, so when checks are chained the reason names whatever failed
    // first. It returns false so that a check can end with return Fail(...).
    bool Fail(const std::string& what)
    {
        if (why.empty()) {
            why = what;
        }
        return false;
    }

    // Refuses non-numbers, NaN, infinities and values outside [least, most], with both ends
    // included. out is written only on success.
    bool Number(const Json::Value& value, double least, double most, double& out, const char* what)
    {
        if (!value.isNumeric()) {
            return Fail(std::string(what) + " is no number");
        }
        const double number = value.asDouble();
        if (!std::isfinite(number) || number < least || number > most) {
            return Fail(std::string(what) + " is out of range");
        }
        out = number;
        return true;
    }

    // most counts bytes, not characters.
    bool Text(const Json::Value& value, size_t most, std::string& out, const char* what)
    {
        if (!value.isString()) {
            return Fail(std::string(what) + " is no text");
        }
        std::string text = value.asString();
        if (text.size() > most || !PlainUtf8(text)) {
            return Fail(std::string(what) + " is too long or not plain text");
        }
        out = std::move(text);
        return true;
    }

    bool PointOf(const Json::Value& value, Point& out)
    {
        if (!value.isArray() || value.size() != 2) {
            return Fail("a point is not two numbers");
        }
        // Both coordinates must lie within ±kMaxCoordinate.
        return Number(value[0], -kMaxCoordinate, kMaxCoordinate, out.x, "a point's x")
            && Number(value[1], -kMaxCoordinate, kMaxCoordinate, out.y, "a point's y");
    }

    // A member that must be there.
    const Json::Value* Member(const Json::Value& object, const char* key)
    {
        // Records the missing key yet still returns nullptr, so a caller can look up several
        // members and test them together while the reason names the first absent one.
        const Json::Value* found = object.find(key, key + std::strlen(key));
        if (found == nullptr) {
            Fail(std::string("\"") + key + "\" is missing");
        }
        return found;
    }

    bool UnitOf(const Json::Value& value, std::string& out, bool pixels)
    {
        if (!Text(value, 4, out, "a unit")) {
            return false;
        }
        // A calibration allows only mm and in; with pixels set, px is also accepted, for the unit
        // saved beside a shape's length.
        if (out == "mm" || out == "in" || (pixels && out == "px")) {
            return true;
        }
        return Fail("unknown unit \"" + out + "\"");
    }
};

bool ReadCalibration(Checker& check, const Json::Value& value, Calibration& out)
{
    if (!value.isObject()) {
        return check.Fail("the calibration is no object");
    }
    // Points, length and unit are required. The name is optional and keeps its previous value when
    // absent. The length must lie in [0, 1e6].
    const Json::Value* points = check.Member(value, "points");
    const Json::Value* length = check.Member(value, "length");
    const Json::Value* unit = check.Member(value, "unit");
    if (points == nullptr || length == nullptr || unit == nullptr) {
        return false;
    }
    if (!points->isArray() || points->size() != 2) {
        return check.Fail("the calibration has not two points");
    }
    if (!check.PointOf((*points)[0], out.a) || !check.PointOf((*points)[1], out.b)
        || !check.Number(*length, 0, 1e6, out.length, "the calibration's length")
        || !check.UnitOf(*unit, out.unit, false)) {
        return false;
    }
    if (const Json::Value* name = Find(value, "name"); name != nullptr) {
        if (!check.Text(*name, 200, out.name, "the calibration's name")) {
            return false;
        }
    }
    // Refuses a calibration that passed every check of form but from which ScaleOf cannot make a
    // scale.
    if (!ScaleOf(out)) {
        return check.Fail("the calibration's line or length cannot be used");
    }
    return true;
}

bool ReadShape(Checker& check, const Json::Value& value, size_t& pointsLeft, Shape& out)
{
    if (!value.isObject()) {
        return check.Fail("a shape is no object");
    }
    const Json::Value* type = check.Member(value, "type");
    const Json::Value* points = check.Member(value, "points");
    if (type == nullptr || points == nullptr) {
        return false;
    }
    std::string name;
    if (!check.Text(*type, 16, name, "a shape's type")) {
        return false;
    }
    const std::optional<ShapeType> known = ShapeTypeOfName(name);
    if (!known) {
        return check.Fail("unknown shape type \"" + name + "\"");
    }
    out.type = *known;
    // pointsLeft is shared by every shape of the file: a shape with more points than remain fails
    // here, and its count is subtracted before its points are read.
    if (!points->isArray() || points->size() < LeastPoints(out.type) || points->size() > kMaxPointsPerShape
        || points->size() > pointsLeft) {
        return check.Fail("a " + name + " has too few or too many points");
    }
    // Text and marker take exactly one point, freehand and path take from two up to the per-shape
    // limit, and every other type takes exactly two. A box with three points, for example, fails
    // here.
    const bool manyPoints = out.type == ShapeType::Freehand || out.type == ShapeType::Path;
    const bool onePoint = out.type == ShapeType::Text || out.type == ShapeType::Marker;
    if ((onePoint && points->size() != 1) || (!manyPoints && !onePoint && points->size() != 2)) {
        return check.Fail("a " + name + " has the wrong number of points");
    }
    pointsLeft -= points->size();
    out.points.resize(points->size());
    for (Json::ArrayIndex i = 0; i < points->size(); ++i) {
        if (!check.PointOf((*points)[i], out.points[i])) {
            return false;
        }
    }
    // Colour, width and text are optional, and a missing one keeps Shape's default.
    if (const Json::Value* colour = Find(value, "colour"); colour != nullptr) {
        std::string text;
        if (!check.Text(*colour, 7, text, "a colour")) {
            return false;
        }
        const std::optional<uint32_t> parsed = ColourOfName(text);
        if (!parsed) {
            return check.Fail("a colour is not #rrggbb");
        }
        out.colour = *parsed;
    }
    if (const Json::Value* width = Find(value, "width"); width != nullptr) {
        if (!check.Number(*width, kMinWidth, kMaxWidth, out.width, "a width")) {
            return false;
        }
    }
    if (const Json::Value* text = Find(value, "text"); text != nullptr) {
        if (!check.Text(*text, kMaxTextBytes, out.text, "a text")) {
            return false;
        }
    }
    // The saved length and unit are what the writer computed: checked for
    // their form, computed anew from the points.
    if (const Json::Value* length = Find(value, "length"); length != nullptr) {
        double ignored = 0;
        if (!check.Number(*length, 0, 1e12, ignored, "a length")) {
            return false;
        }
    }
    if (const Json::Value* unit = Find(value, "unit"); unit != nullptr) {
        std::string ignored;
        if (!check.UnitOf(*unit, ignored, true)) {
            return false;
        }
    }
    return true;
}

} // namespace

const char* ShapeTypeName(ShapeType type)
{
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    // A value missing from the table is named "line".
    return "line";
}

std::optional<ShapeType> ShapeTypeOfName(const std::string& name)
{
    for (const TypeName& entry : kTypeNames) {
        if (name == entry.name) {
            return entry.type;
        }
    }
    return std::nullopt;
}

bool IsMeasurement(ShapeType type)
{
    // These three types are saved with a length and unit and are painted with a measurement label.
    return type == ShapeType::Length || type == ShapeType::Path || type == ShapeType::Diameter;
}

size_t LeastPoints(ShapeType type)
{
    // Text and marker need one point and every other type needs at least two; both ReadShape and
    // PaintShape rely on this count.
    return type == ShapeType::Text || type == ShapeType::Marker ? 1 : 2;
}

std::string SidecarPath(const std::string& capture)
{
    // For "/x/pic.jpg" this gives "/x/pic.annotations.json", and ExportPath gives
    // "/x/pic-annotated.png".
    return Stem(capture) + ".annotations.json";
}

std::string ExportPath(const std::string& capture)
{
    return Stem(capture) + "-annotated.png";
}

bool IsAnnotationFile(const std::string& path)
{
    // Matches the two names built above by their suffixes alone, whatever the stem.
    return EndsWith(path, ".annotations.json") || EndsWith(path, "-annotated.png");
}

std::string SidecarText(const AnnotationDocument& document)
{
    Json::Value root(Json::objectValue);
    root["version"] = AnnotationDocument::kVersion;
    Json::Value& picture = root["picture"];
    picture["file"] = document.pictureFile;
    picture["width"] = document.width;
    picture["height"] = document.height;
    // A missing calibration is written as null, which ParseSidecar reads back as none.
    if (document.calibration) {
        root["calibration"] = CalibrationValue(*document.calibration);
    } else {
        root["calibration"] = Json::Value::null;
    }
    // Each measuring shape is saved with its length at the calibration's scale. Reading only
    // checks these values and recomputes them from the points.
    const Scale scale = ScaleOf(document.calibration);
    Json::Value& shapes = root["shapes"];
    shapes = Json::Value(Json::arrayValue);
    for (const Shape& shape : document.shapes) {
        Json::Value value(Json::objectValue);
        value["type"] = ShapeTypeName(shape.type);
        Json::Value& points = value["points"];
        points = Json::Value(Json::arrayValue);
        for (const Point point : shape.points) {
            points.append(PointValue(point));
        }
        value["colour"] = ColourName(shape.colour);
        value["width"] = shape.width;
        value["text"] = shape.text;
        if (IsMeasurement(shape.type)) {
            value["length"] = Measured(PixelLength(shape), scale);
            value["unit"] = scale.unit;
        }
        shapes.append(std::move(value));
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    // Enough digits that every point reads back as the same double.
    builder["precision"] = 17;
    // emitUTF8 writes non-ASCII text as UTF-8 rather than as escapes, and the final newline ends
    // the file.
    builder["emitUTF8"] = true;
    return Json::writeString(builder, root) + "\n";
}

SidecarRead ParseSidecar(const std::string& text, AnnotationDocument& document, std::string* why)
{
    // The document is cleared first so that a damaged file leaves the caller an empty one. read
    // gathers the result and is moved into document only at the end.
    document = AnnotationDocument {};
    Checker check;
    AnnotationDocument read;
    // why is set only for Damaged, and may be null.
    const auto damaged = [&](const std::string& what) {
        if (why != nullptr) {
            *why = what;
        }
        return SidecarRead::Damaged;
    };
    Json::Value root;
    // The size limit is checked before any parsing starts.
    if (text.size() > kMaxSidecarBytes) {
        return damaged("the file is too large");
    }
    if (!ParseStrictJson(text, root) || !root.isObject()) {
        return damaged("not a JSON object");
    }
    const Json::Value* version = check.Member(root, "version");
    if (version == nullptr) {
        return damaged(check.why);
    }
    // Only the exact current version is read; any other version counts as damaged.
    if (!version->isInt() || version->asInt() != AnnotationDocument::kVersion) {
        return damaged("unknown version");
    }
    const Json::Value* picture = check.Member(root, "picture");
    const Json::Value* shapes = check.Member(root, "shapes");
    if (picture == nullptr || shapes == nullptr) {
        return damaged(check.why);
    }
    if (!picture->isObject()) {
        return damaged("the picture is no object");
    }
    const Json::Value* file = check.Member(*picture, "file");
    const Json::Value* width = check.Member(*picture, "width");
    const Json::Value* height = check.Member(*picture, "height");
    double w = 0;
    double h = 0;
    if (file == nullptr || width == nullptr || height == nullptr
        || !check.Text(*file, 255, read.pictureFile, "the picture's file name")
        || !check.Number(*width, 1, kMaxPictureSide, w, "the picture's width")
        || !check.Number(*height, 1, kMaxPictureSide, h, "the picture's height")) {
        return damaged(check.why);
    }
    // A name, not a path: nothing is ever opened or written by it.
    if (read.pictureFile.find('/') != std::string::npos || read.pictureFile == "." || read.pictureFile == "..") {
        return damaged("the picture's file name is a path");
    }
    // Width and height go through double so that the range checks see the raw number. The int
    // casts must then give the same value back, so 640.5 fails as not whole.
    read.width = static_cast<int>(w);
    read.height = static_cast<int>(h);
    if (read.width != w || read.height != h) {
        return damaged("the picture's size is not whole");
    }
    // A missing calibration and a null one both mean none.
    if (const Json::Value* calibration = Find(root, "calibration");
        calibration != nullptr && !calibration->isNull()) {
        Calibration value;
        if (!ReadCalibration(check, *calibration, value)) {
            return damaged(check.why);
        }
        read.calibration = std::move(value);
    }
    if (!shapes->isArray() || shapes->size() > kMaxShapes) {
        return damaged("the shapes are no list, or too many");
    }
    // This budget covers every shape together, on top of each shape's own limit.
    size_t pointsLeft = kMaxPoints;
    read.shapes.reserve(shapes->size());
    for (const Json::Value& value : *shapes) {
        Shape shape;
        if (!ReadShape(check, value, pointsLeft, shape)) {
            return damaged(check.why);
        }
        read.shapes.push_back(std::move(shape));
    }
    document = std::move(read);
    return SidecarRead::Read;
}

namespace {

// The kept file may be at most 1 MiB and hold at most 100 cameras.
constexpr size_t kMaxKeptBytes = 1u << 20;
constexpr size_t kMaxKeptCameras = 100;

// The cameras of the kept file, each checked; false when it is damaged.
bool ReadKeptFile(const std::string& path, std::map<std::string, KeptCalibration>& cameras, bool& absent)
{
    // Returns true for a missing file, with an empty map and absent set, and for a fully valid
    // file. It returns false for an unreadable file or any damaged entry, since one bad camera
    // rejects the whole file; absent tells the caller a missing file from a damaged one.
    cameras.clear();
    std::string text;
    const int error = ReadBoundedFile(path, kMaxKeptBytes, text);
    absent = error == ENOENT;
    if (error != 0) {
        return absent;
    }
    Json::Value root;
    if (!ParseStrictJson(text, root) || !root.isObject()) {
        return false;
    }
    const Json::Value* list = Find(root, "cameras");
    if (list == nullptr || !list->isObject() || list->size() > kMaxKeptCameras) {
        return false;
    }
    Checker check;
    // Each camera's entry is a calibration object plus a width and a height. Its name is at most
    // 200 bytes of plain UTF-8.
    for (const std::string& name : list->getMemberNames()) {
        const Json::Value& value = (*list)[name];
        KeptCalibration kept;
        double width = 0;
        double height = 0;
        const Json::Value* w = value.isObject() ? Find(value, "width") : nullptr;
        const Json::Value* h = value.isObject() ? Find(value, "height") : nullptr;
        if (name.size() > 200 || !PlainUtf8(name) || !ReadCalibration(check, value, kept.calibration) || w == nullptr
            || h == nullptr || !check.Number(*w, 1, kMaxPictureSide, width, "width")
            || !check.Number(*h, 1, kMaxPictureSide, height, "height")) {
            return false;
        }
        kept.width = static_cast<int>(width);
        kept.height = static_cast<int>(height);
        cameras[name] = std::move(kept);
    }
    return true;
}

} // namespace

std::string KeptCalibrationsPath()
{
    const std::string folder = sys::UserConfigFolder();
    // An empty path means there is no configuration folder; the reader then returns nothing and
    // the writer fails.
    return folder.empty() ? std::string() : folder + "/calibrations.json";
}

std::optional<KeptCalibration> ReadKeptCalibration(const std::string& path, const std::string& camera)
{
    std::map<std::string, KeptCalibration> cameras;
    bool absent = false;
    // A missing path, a missing file, a damaged file and an unknown camera all give nullopt.
    if (path.empty() || !ReadKeptFile(path, cameras, absent)) {
        return std::nullopt;
    }
    const auto found = cameras.find(camera);
    return found == cameras.end() ? std::nullopt : std::optional<KeptCalibration>(found->second);
}

bool WriteKeptCalibration(const std::string& path, const std::string& camera, const KeptCalibration& kept, std::string* why)
{
    if (path.empty()) {
        if (why != nullptr) {
            *why = "no configuration folder";
        }
        return false;
    }
    std::map<std::string, KeptCalibration> cameras;
    bool absent = false;
    // A damaged file is set aside with KeepAsBad before it is replaced; if that fails nothing is
    // written, so the file is not lost. A missing file simply starts out empty.
    if (!ReadKeptFile(path, cameras, absent) && !absent) {
        if (!sys::KeepAsBad(path)) {
            if (why != nullptr) {
                *why = std::strerror(errno);
            }
            return false;
        }
        cameras.clear();
    }
    cameras[camera] = kept;
    // Above 100 cameras, one camera other than the one just written is dropped. The map keeps
    // names sorted, so this is the first entry, or the second when camera itself comes first.
    if (cameras.size() > kMaxKeptCameras) {
        auto other = cameras.begin();
        if (other->first == camera) {
            ++other;
        }
        cameras.erase(other);
    }
    Json::Value root(Json::objectValue);
    root["version"] = 1;
    Json::Value& list = root["cameras"];
    list = Json::Value(Json::objectValue);
    for (const auto& [name, value] : cameras) {
        Json::Value entry = CalibrationValue(value.calibration);
        entry["width"] = value.width;
        entry["height"] = value.height;
        list[name] = std::move(entry);
    }
    // The folder is created owner-only (0700) before writing; the result is not checked, so any
    // failure shows up in the write.
    sys::CreateFolders(path.substr(0, path.rfind('/')), 0700);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    // The same writer settings as the sidecar, so calibration points read back as the same
    // doubles.
    builder["precision"] = 17;
    builder["emitUTF8"] = true;
    const int error = WriteWholeFileAt(path, Json::writeString(builder, root) + "\n");
    if (error != 0 && why != nullptr) {
        *why = std::strerror(error);
    }
    return error == 0;
}

int ReadBoundedFile(const std::string& path, size_t limit, std::string& out)
{
    // The program's one reader of files from outside: never blocks on a
    // FIFO or a device, reads regular files only, within the limit.
    sys::OutsideFile read = sys::ReadOutsideFile(path, limit);
    // out takes whatever was read, and is cleared again when the file is unusable.
    out = std::move(read.bytes);
    switch (read.kind) {
    case sys::OutsideFile::Read:
        return 0;
    case sys::OutsideFile::Missing:
        return ENOENT;
    case sys::OutsideFile::Unusable:
        break;
    }
    out.clear();
    // ENODEV from the reader becomes EINVAL, which ReadSidecar reports as "not a regular file". An
    // unusable result without an error code becomes EIO, so a failure never returns 0.
    return read.error == ENODEV ? EINVAL : (read.error != 0 ? read.error : EIO);
}

SidecarRead ReadSidecar(const std::string& path, AnnotationDocument& document, std::string* why)
{
    document = AnnotationDocument {};
    std::string text;
    const int error = ReadBoundedFile(path, kMaxSidecarBytes, text);
    // A missing sidecar is Absent, which is kept distinct from Damaged.
    if (error == ENOENT) {
        return SidecarRead::Absent;
    }
    if (error != 0) {
        if (why != nullptr) {
            *why = error == EINVAL ? "not a regular file" : std::strerror(error);
        }
        return SidecarRead::Damaged;
    }
    return ParseSidecar(text, document, why);
}

int WriteWholeFileAt(const std::string& path, const std::string& bytes)
{
    // The iovec takes a non-const pointer, so the bytes are copied first; 0644 is passed as the
    // file's mode.
    std::string copy = bytes;
    struct iovec piece {
        copy.data(), copy.size()
    };
    return sys::ReplaceWholeFile(path, &piece, 1, 0644).error;
}

bool WriteSidecar(const std::string& path, const AnnotationDocument& document, bool keepAside, std::string* why)
{
    // With keepAside, the current unreadable file is set aside first. ENOENT means there was none,
    // and writing goes ahead.
    if (keepAside) {
        if (sys::KeepAsBad(path)) {
            sys::DebugOutput("annotations: " + path + " could not be read; kept as " + path + ".bad");
        } else if (errno != ENOENT) {
            // Written over, it would be lost: nothing is written.
            if (why != nullptr) {
                *why = std::strerror(errno);
            }
            return false;
        }
    }
    const int error = WriteWholeFileAt(path, SidecarText(document));
    if (error != 0 && why != nullptr) {
        *why = std::strerror(error);
    }
    return error == 0;
}

} // namespace inspect
