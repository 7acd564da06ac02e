// Moving files to the trash: what the file manager needs to put a file back
// (its .trashinfo, the path's bytes escaped), names that clash, and trash
// folders that cannot take a file (not a folder, not writable, a full disk):
// the file stays where it was, nothing half made is left, and the call ends
// at once.
#include "platform/system/trash.h"

#include "tests/support/small_file_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The Path= line of a .trashinfo, its %XX decoded.
std::string PathOfInfo(const std::string& info)
{
    const std::string text = ReadFileBytes(info);
    const size_t at = text.find("\nPath=");
    if (text.rfind("[Trash Info]\n", 0) != 0 || at == std::string::npos
        || text.find("\nDeletionDate=") == std::string::npos) {
        return "(not a trash info: " + text + ")";
    }
    const std::string escaped = text.substr(at + 6, text.find('\n', at + 6) - at - 6);
    std::string path;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '%' && i + 2 < escaped.size()) {
            path.push_back(static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            path.push_back(escaped[i]);
        }
    }
    return path;
}

class Trash : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
    std::string Trashed(const std::string& name) { return dir.file("data/Trash/files/") + name; }
    std::string Info(const std::string& name) { return dir.file("data/Trash/info/") + name + ".trashinfo"; }

    TempDir dir;
};

TEST_F(Trash, AMovedFileCanBePutBackByItsInfoWhateverItsName)
{
    // A name that is not UTF-8 beside its U+FFFD twin, and bytes that an
    // address must escape.
    for (const std::string name : {"pic.jpg", "bad\xff.jpg", "bad\xEF\xBF\xBD.jpg", "a b%#.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_TRUE(WriteFileBytes(path, name));
        const sys::TrashResult moved = sys::MoveToTrash(path);
        ASSERT_EQ(moved.error, 0) << std::strerror(moved.error);
        EXPECT_EQ(moved.trashed, Trashed(name));
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(ReadFileBytes(Trashed(name)), name);
        EXPECT_EQ(PathOfInfo(Info(name)), path);
    }
    // The same name again: the earlier one stays, the new one is numbered.
    ASSERT_TRUE(WriteFileBytes(dir.file("pic.jpg"), "second"));
    const sys::TrashResult again = sys::MoveToTrash(dir.file("pic.jpg"));
    ASSERT_EQ(again.error, 0);
    EXPECT_EQ(again.trashed, Trashed("pic.2.jpg"));
    EXPECT_EQ(ReadFileBytes(Trashed("pic.jpg")), "pic.jpg");
    EXPECT_EQ(ReadFileBytes(Trashed("pic.2.jpg")), "second");
    EXPECT_EQ(PathOfInfo(Info("pic.2.jpg")), dir.file("pic.jpg"));
    // Gone meanwhile: told, nothing made.
    EXPECT_EQ(sys::MoveToTrash(dir.file("gone.jpg")).error, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(Info("gone.jpg")));
}

TEST_F(Trash, WhereTheInfoCannotBeWrittenTheFileStaysAndTheCallEnds)
{
    struct Case {
        const char* what;
        int error;
        void (*make)(const std::string& info);
    };
    const Case cases[] = {
        {"info is a file", ENOTDIR, [](const std::string& info) { WriteFileBytes(info, "x"); }},
        {"info is read-only", EACCES, [](const std::string& info) { ::mkdir(info.c_str(), 0500); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.file("data"));
        std::filesystem::create_directories(dir.file("data/Trash/files"));
        c.make(dir.file("data/Trash/info"));
        if (c.error == EACCES && ::access(dir.file("data/Trash/info").c_str(), W_OK) == 0) {
            continue; // root writes anyway
        }
        ASSERT_TRUE(WriteFileBytes(dir.file("pic.jpg"), "picture"));
        EXPECT_EQ(sys::MoveToTrash(dir.file("pic.jpg")).error, c.error);
        EXPECT_EQ(ReadFileBytes(dir.file("pic.jpg")), "picture");
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("data/Trash/files")));
    }
}

// On a small file system of its own: a file there goes to the trash at its
// top (the home's is on another one), its info naming it from there; with
// the disk full, no info can be written, and the file stays unmoved.
TEST_F(Trash, OnAFullDiskTheFileStaysAndNoEmptyInfoIsLeft)
{
    const int result = testing_support::RunOnSmallFileSystem(1 << 20, [&](const std::string& folder) {
        const std::string top = folder.substr(0, folder.size() - 1);
        const std::string trash = folder + ".Trash-" + std::to_string(::getuid());
        if (!WriteFileBytes(folder + "first.jpg", "first")) {
            return 10;
        }
        const sys::TrashResult first = sys::MoveToTrash(folder + "first.jpg");
        if (first.error != 0 || first.trashed != trash + "/files/first.jpg") {
            return 11;
        }
        if (ReadFileBytes(trash + "/info/first.jpg.trashinfo").find("\nPath=first.jpg\n") == std::string::npos) {
            return 12;
        }
        if (!WriteFileBytes(folder + "pic.jpg", "picture") || !testing_support::FillFileSystem(folder, 0)) {
            return 13;
        }
        const sys::TrashResult full = sys::MoveToTrash(folder + "pic.jpg");
        if (full.error != ENOSPC) {
            return 14;
        }
        if (ReadFileBytes(folder + "pic.jpg") != "picture" || std::filesystem::exists(trash + "/files/pic.jpg")
            || std::filesystem::exists(trash + "/info/pic.jpg.trashinfo")) {
            return 15;
        }
        return 0;
    });
    if (result == testing_support::kSmallFileSystemUnavailable) {
        GTEST_SKIP() << "no mount namespace for a small file system";
    }
    EXPECT_EQ(result, 0);
}

} // namespace
