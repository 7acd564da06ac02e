// The sidecar beside a capture: written and read back whole, refused whole
// when it is damaged or hostile, kept aside before it is written over, and
// never named outside the capture's folder.
#include "inspect/annotations.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

using namespace inspect;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Builds a fresh document on each call, with a calibration and one shape of each of the six types,
// so a read-back can be compared with `==` against a new copy.
AnnotationDocument Sample()
{
    AnnotationDocument document;
    document.pictureFile = "2024-05-06-07-08-09-012.jpg";
    document.width = 1920;
    document.height = 1080;
    // The reference's ends differ only in x, 199.75 pixels apart for 10 mm. The literals 100.5 and
    // 300.25 are also the anchors that the damage cases below rewrite.
    document.calibration = Calibration {{100.5, 100}, {300.25, 100}, 10, "mm", "8 mm tip at 20 mm"};
    // Every shape gets the same colour and line width. That is why the colour case expects the
    // writer's `#30d158` text and the width cases find `"width" : 6.5`.
    const auto add = [&](ShapeType type, std::vector<Point> points, std::string text = {}) {
        Shape shape;
        shape.type = type;
        shape.points = std::move(points);
        shape.colour = 0x30D158;
        shape.width = 6.5;
        shape.text = std::move(text);
        document.shapes.push_back(std::move(shape));
    };
    add(ShapeType::Arrow, {{1, 2}, {3, 4}});
    add(ShapeType::Length, {{100, 200}, {500, 200}});
    add(ShapeType::Path, {{0, 0}, {10, 0}, {10, 10}});
    add(ShapeType::Diameter, {{5, 5}, {25, 5}});
    add(ShapeType::Marker, {{7, 8}}, "1");
    // Mixes multibyte UTF-8 with ASCII, so the round trip covers text beyond single bytes.
    add(ShapeType::Text, {{9, 9}}, "裂纹 crack");
    return document;
}

// A valid sidecar's text with one piece replaced.
std::string SampleWith(const std::string& from, const std::string& to)
{
    // Each anchor below depends on the exact layout SidecarText writes, spaces around the colon
    // and indentation included. A change to the writer's layout breaks these anchors, not the
    // parser.
    std::string text = SidecarText(Sample());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Only the first occurrence is replaced. If the anchor is missing, the EXPECT_NE fails and the
    // valid text comes back unchanged, so the case then fails its Damaged check as well.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

TEST(Sidecar, WrittenAndReadBackWhole)
{
    TempDir dir;
    const std::string path = dir.file("a.annotations.json");
    std::string why;
    // The third argument is false here. The .bad test passes true after a Damaged read.
    ASSERT_TRUE(WriteSidecar(path, Sample(), false, &why)) << why;
    AnnotationDocument read;
    ASSERT_EQ(ReadSidecar(path, read, &why), SidecarRead::Read) << why;
    EXPECT_EQ(read, Sample());
    // The document that held the read sample is reused, so Absent is also shown to leave no shapes
    // behind.
    EXPECT_EQ(ReadSidecar(dir.file("none.annotations.json"), read), SidecarRead::Absent);
    EXPECT_TRUE(read.shapes.empty());
}

TEST(Sidecar, NamesStayInTheCapturesFolder)
{
    struct Case {
        const char* capture;
        const char* sidecar;
        const char* exported;
    };
    // Only a dot in the file name starts the extension. The dot in "/s.d" is left alone, and a
    // name that is only ".jpg" leaves an empty stem before the added suffix.
    const Case cases[] = {
        {"/s/2024-05-06-07-0809012.bmp", "/s/2024-05-06-07-0809012.annotations.json", "/s/2024-05-06-07-0809012-annotated.png"},
        {"/s/a.b.jpg", "/s/a.b.annotations.json", "/s/a.b-annotated.png"},
        {"/s.d/pic", "/s.d/pic.annotations.json", "/s.d/pic-annotated.png"},
        {"/s/.jpg", "/s/.annotations.json", "/s/-annotated.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SidecarPath(c.capture), c.sidecar);
        EXPECT_EQ(ExportPath(c.capture), c.exported);
    }
    EXPECT_TRUE(IsAnnotationFile("/s/a-annotated.png"));
    EXPECT_FALSE(IsAnnotationFile("/s/a.png"));
}

// Each of these is refused whole: the editor opens an empty layer and says
// why.
TEST(Sidecar, DamagedOrHostileTextIsRefusedWhole)
{
    // 100000 unclosed brackets nest far past any depth bound. The parser must refuse them rather
    // than recurse that deep.
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += '[';
    }
    std::string many = R"({"version":1,"picture":{"file":"a.jpg","width":10,"height":10},"shapes":[)";
    // Runs to `<=`, so the list holds exactly one shape more than kMaxShapes. The points loop
    // below does the same with kMaxPointsPerShape.
    for (size_t i = 0; i <= kMaxShapes; ++i) {
        many += std::string(i == 0 ? "" : ",") + R"({"type":"marker","points":[[1,1]]})";
    }
    many += "]}";
    std::string longPath = R"({"version":1,"picture":{"file":"a.jpg","width":10,"height":10},"shapes":[{"type":"path","points":[)";
    for (size_t i = 0; i <= kMaxPointsPerShape; ++i) {
        longPath += std::string(i == 0 ? "" : ",") + "[1,2]";
    }
    longPath += "]}]}";
    const std::pair<std::string, std::string> cases[] = {
        {"", "empty"},
        {"[]", "a list"},
        {"{\"version\": 1} // note", "a comment"},
        {deep, "nested past the bound"},
        {SampleWith("\"version\" : 1", "\"version\" : 2"), "a later version"},
        {SampleWith("\"version\" : 1", "\"version\" : \"1\""), "a version as text"},
        {SampleWith("\"picture\"", "\"pic\""), "no picture"},
        {SampleWith("2024-05-06-07-08-09-012.jpg", "../../etc/passwd"), "a path for a name"},
        {SampleWith("\"width\" : 1920", "\"width\" : 0"), "a picture without width"},
        {SampleWith("\"width\" : 1920", "\"width\" : 19.5"), "half a pixel"},
        {SampleWith("\"arrow\"", "\"star\""), "an unknown shape"},
        {SampleWith("\"marker\"", "\"box\""), "a box of one point"},
        {SampleWith("\"arrow\"", "\"text\""), "a text of two points"},
        {SampleWith("[\n          1.0,\n          2.0\n        ]", "[1]"), "a point of one number"},
        {SampleWith("300.25", "1e999"), "an infinite coordinate"},
        {SampleWith("100.5", "1e7"), "a coordinate far away"},
        {SampleWith("#30d158", "red"), "a colour by name"},
        {SampleWith("\"width\" : 6.5", "\"width\" : 0"), "a line of no width"},
        {SampleWith("\"width\" : 6.5", "\"width\" : 1e9"), "a line wider than any picture"},
        {SampleWith("\"1\"", "\"\\u0007\""), "a control character"},
        {SampleWith("\"1\"", "\"\xC0\xAF\""), "an overlong UTF-8 form"},
        {SampleWith("\"1\"", "\"\xED\xA0\x80\""), "a surrogate"},
        {SampleWith("\"1\"", "\"" + std::string(kMaxTextBytes + 1, 'x') + "\""), "a text too long"},
        {SampleWith("\"length\" : 10", "\"length\" : 0"), "a reference of no length"},
        {SampleWith("\"unit\" : \"mm\"", "\"unit\" : \"cm\""), "an unknown unit"},
        {SampleWith("300.25", "100.5"), "a reference of one point"},
        {many, "too many shapes"},
        {longPath, "too many points"},
    };
    for (const auto& [text, what] : cases) {
        SCOPED_TRACE(what);
        // Starting from a full sample shows that a refusal clears everything the document held,
        // not just that nothing is added.
        AnnotationDocument document = Sample();
        std::string why;
        EXPECT_EQ(ParseSidecar(text, document, &why), SidecarRead::Damaged);
        // Each refusal must carry a reason for the editor to show.
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(document, AnnotationDocument {});
    }
}

// What lies in the sidecar's place is opened without blocking and read
// only as a regular file within its bound.
TEST(Sidecar, OnlyABoundedRegularFileIsRead)
{
    TempDir dir;
    AnnotationDocument document;
    const std::string fifo = dir.file("fifo.annotations.json");
    // A blocking open of a FIFO would wait for a writer that never comes. The two-second bound
    // below catches that.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadSidecar(fifo, document), SidecarRead::Damaged);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // A directory with the sidecar's name is refused like any file that is not regular.
    const std::string folder = dir.file("folder.annotations.json");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(ReadSidecar(folder, document), SidecarRead::Damaged);
    const std::string large = dir.file("large.annotations.json");
    // One byte past kMaxSidecarBytes, made of spaces only, so the refusal comes from the size
    // alone.
    ASSERT_TRUE(WriteFileBytes(large, std::string(kMaxSidecarBytes + 1, ' ')));
    std::string why;
    EXPECT_EQ(ReadSidecar(large, document, &why), SidecarRead::Damaged);
    EXPECT_FALSE(why.empty());
}

// A damaged sidecar is kept as .bad before the new one takes its place.
TEST(Sidecar, ADamagedFileIsKeptAsideBeforeItIsWrittenOver)
{
    TempDir dir;
    const std::string path = dir.file("a.annotations.json");
    // The damaged bytes must first be read as Damaged. Writing with true afterwards moves them to
    // path + ".bad" before the sample replaces them.
    ASSERT_TRUE(WriteFileBytes(path, "{ not json"));
    AnnotationDocument document;
    ASSERT_EQ(ReadSidecar(path, document), SidecarRead::Damaged);
    std::string why;
    ASSERT_TRUE(WriteSidecar(path, Sample(), true, &why)) << why;
    EXPECT_EQ(ReadFileBytes(path + ".bad"), "{ not json");
    EXPECT_EQ(ReadSidecar(path, document), SidecarRead::Read);
    EXPECT_EQ(document, Sample());
}

// A calibration kept for one camera is found for it alone, beside those of
// others; a damaged file holds none and is kept aside when written over.
TEST(KeptCalibrations, KeptPerCameraBesideTheOthers)
{
    TempDir dir;
    const std::string path = dir.file("zuva/calibrations.json");
    const KeptCalibration tip {Calibration {{10, 10}, {210, 10}, 8, "mm", "8 mm tip at 20 mm"}, 1280, 720};
    const KeptCalibration bolt {Calibration {{0, 0}, {0, 100}, 0.5, "in", "bolt head"}, 640, 480};
    std::string why;
    // No file exists yet, so no camera has a kept calibration.
    EXPECT_FALSE(ReadKeptCalibration(path, "USB Camera"));
    ASSERT_TRUE(WriteKeptCalibration(path, "USB Camera", tip, &why)) << why;
    // A second camera's write must keep the first camera's entry; both are read back after it.
    ASSERT_TRUE(WriteKeptCalibration(path, "WiFi camera", bolt, &why)) << why;
    const std::optional<KeptCalibration> read = ReadKeptCalibration(path, "USB Camera");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->calibration, tip.calibration);
    EXPECT_EQ(read->width, 1280);
    EXPECT_EQ(ReadKeptCalibration(path, "WiFi camera")->calibration, bolt.calibration);
    EXPECT_FALSE(ReadKeptCalibration(path, "Other"));

    // A hand-written file whose only reference has two equal points. Reading it finds no usable
    // calibration.
    ASSERT_TRUE(WriteFileBytes(path, R"({"cameras": {"USB Camera": {"points": [[0, 0], [0, 0]], "length": 1, "unit": "mm"}}})"));
    EXPECT_FALSE(ReadKeptCalibration(path, "USB Camera"));
    // Writing over that file keeps it aside as .bad first. The new file then holds the WiFi
    // camera's calibration.
    ASSERT_TRUE(WriteKeptCalibration(path, "WiFi camera", bolt, &why)) << why;
    EXPECT_TRUE(std::filesystem::exists(path + ".bad"));
    EXPECT_TRUE(ReadKeptCalibration(path, "WiFi camera"));
}
