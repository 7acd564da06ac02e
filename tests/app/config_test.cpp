/*
 * Tests that an AppContext reads its settings from a JSON file and writes them back in one
 * canonical layout. It also tests that a file it cannot use is copied to config.cfg.bad and the
 * defaults are loaded in its place. The Wi-Fi password is stored protected with a key file kept in
 * the user's configuration folder, and saving replaces the file whole. Each test runs in a
 * ConfigTest fixture whose environment points every folder the code looks in at a temporary
 * directory. The load helper writes the given text and loads it into a fresh context.
 */
#include "app/app_context.h"
#include "app/common.h"
#include "app/config.h"
#include "platform/system/protect.h"
#include "tests/support/bounded_child.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Each test gets its own TempDir as the member dir, so files left by one test never reach another.
class ConfigTest : public ::testing::Test {
protected:
    // XDG_DATA_HOME names a folder that does not exist, so the default picture folder is always
    // /nonexistent-zuva/share/picture/, the value kDefault checks. The last argument 1 overwrites
    // any value the environment already had.
    void SetUp() override
    {
        // The password key lives in the user's configuration folder.
        ::setenv("XDG_CONFIG_HOME", (dir.path() + "config-home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", "/nonexistent-zuva/share", 1);
    }

    // LoadConfigFrom and SaveConfigTo take a u16string, so the temporary path is widened with
    // AnsiToWide.
    std::u16string path() const { return AnsiToWide(dir.file("config.cfg")); }
    std::string fileText() const { return ReadFileBytes(dir.file("config.cfg")); }

    // Loads text as the file's content into a fresh context.
    std::unique_ptr<AppContext> load(const std::string& text)
    {
        // EXPECT_TRUE rather than ASSERT_TRUE: a failed write is reported, but the context is
        // still returned to the caller.
        EXPECT_TRUE(WriteFileBytes(dir.file("config.cfg"), text));
        auto context = std::make_unique<AppContext>();
        context->LoadConfigFrom(path());
        return context;
    }

    TempDir dir;
};

// With no file present, loading writes the defaults, which must match the reference data file
// exactly; the default language is 1.
TEST_F(ConfigTest, FirstStartWritesTheDefaultsByteForByte)
{
    AppContext context;
    context.LoadConfigFrom(path());
    std::string expected = ReadFileBytes(testing_support::SourceDir() + "/tests/app/data/first_start.cfg");
    // Stops the test if the reference text is empty, since comparing against it would then say
    // nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(fileText(), expected);
    EXPECT_EQ(context.language, 1);
    EXPECT_EQ(context.PictureFolder(), u"/nonexistent-zuva/share/picture/");
}

// One parameterised case: the file text and the language, picture folder and Wi-Fi name that
// loading it must give.
struct LoadCase {
    const char* name;
    std::string file;
    int language;
    std::u16string picture; // u"*": the default folder
    std::u16string wifiName;
};

const std::u16string kDefault = u"/nonexistent-zuva/share/picture/";

class ConfigLoad : public ConfigTest, public ::testing::WithParamInterface<LoadCase> { };

// Loads the case, then loads the rewritten file again into a second context, which must give the
// same values. VideoFolder is expected to equal the picture folder even where the file names a
// different video folder.
TEST_P(ConfigLoad, ReadsWhatItCanAndRewritesTheFileCanonically)
{
    const LoadCase& c = GetParam();
    auto context = load(c.file);
    std::u16string picture = c.picture == u"*" ? kDefault : c.picture;
    EXPECT_EQ(context->language, c.language);
    EXPECT_EQ(context->PictureFolder(), picture);
    EXPECT_EQ(context->VideoFolder(), picture);
    EXPECT_EQ(context->wifiName, c.wifiName);

    // The rewritten file holds exactly what the context holds.
    AppContext again;
    again.LoadConfigFrom(path());
    EXPECT_EQ(again.language, c.language);
    EXPECT_EQ(again.PictureFolder(), picture);
    EXPECT_EQ(again.wifiName, c.wifiName);
    std::string text = fileText();
    // The canonical text has no carriage returns and ends with a newline.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

// A readable file with a member missing reads that member as 0 or empty, not as its default. A
// file that cannot be parsed as an object of the expected types keeps every default, language 1
// included. Each test is named after the case's name field.
INSTANTIATE_TEST_SUITE_P(Config, ConfigLoad,
    ::testing::Values(LoadCase {"video_follows_picture",
                          R"({"language":0,"SaveFilePath":{"picture":"/a/","video":"/b/"},"WifiInfo":{"name":"cam"}})",
                          0, u"/a/", u"cam"},
        LoadCase {"missing_language_is_chinese", R"({"SaveFilePath":{"picture":"/a/"}})", 0, u"/a/", u""},
        LoadCase {"missing_folders_are_empty", R"({"language":1})", 1, u"", u""},
        LoadCase {"comment_keeps_defaults", "// settings\n{\"language\":0}", 1, u"*", u""},
        LoadCase {"empty_file_keeps_defaults", "", 1, u"*", u""},
        LoadCase {"array_root_keeps_defaults", R"([1,2,3])", 1, u"*", u""},
        LoadCase {"scalar_root_keeps_defaults", R"("text")", 1, u"*", u""},
        LoadCase {"wrong_types_keep_defaults",
            R"({"language":"zh","SaveFilePath":"/x/","WifiInfo":{"name":5,"passwd":[]}})", 1, u"*", u""},
        LoadCase {
            "unknown_members_ignored", R"({"language":1,"extra":{"a":[1]},"WifiInfo":{"name":"n"}})", 1, u"", u"n"},
        LoadCase {"non_ascii_folder",
            "{\"SaveFilePath\":{\"picture\":\"/d/\xE5\x9B\xBE\xE7\x89\x87/\"},\"language\":1}", 1, u"/d/图片/", u""},
        LoadCase {
            "escapes", R"({"language":1,"WifiInfo":{"name":"a\"b\\c\td\u0001e\/f"}})", 1, u"", u"a\"b\\c\td\u0001e/f"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, MissingFolderMembersFallBackToEmptyNotToTheDefault)
{
    // A readable file without "SaveFilePath" reads the folders as empty text.
    auto context = load(R"({"language":1})");
    // A file without SaveFilePath is written back with an empty picture folder, using the " : "
    // separator of the styled writer.
    EXPECT_NE(fileText().find("\"picture\" : \"\""), std::string::npos);
}

TEST_F(ConfigTest, EscapesControlBytesAndKeepsHighBytes)
{
    AppContext context;
    context.wifiName = AnsiToWide(std::string("q\"\\\b\f\n\r\t\x01\x1F") + "\xE5\x9B\xBE");
    context.SaveConfigTo(path());
    EXPECT_NE(fileText().find(R"("name" : "q\"\\\b\f\n\r\t\u0001\u001F)"
                              "\xE5\x9B\xBE\""),
        std::string::npos)
        << fileText();
}

TEST_F(ConfigTest, PasswordIsStoredProtectedAndReadBack)
{
    AppContext context;
    context.wifiPassword = u"s3cret&pass";
    context.SaveConfigTo(path());
    std::string text = fileText();
    // The plain password must not appear anywhere in the saved file.
    EXPECT_EQ(text.find("s3cret"), std::string::npos);

    AppContext again;
    again.LoadConfigFrom(path());
    EXPECT_EQ(again.wifiPassword, u"s3cret&pass");

    struct stat st { };
    // Saving creates the key file under config-home/zuva/ with mode 0600, read and write for the
    // owner only.
    ASSERT_EQ(::stat((dir.path() + "config-home/zuva/protect.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, PlainPasswordOfAnOlderVersionLoadsAndIsStoredProtected)
{
    // A plain-text "passwd" member is read as it is. The save made during the load stores it
    // protected, so the plain text is gone from the file.
    auto context = load(R"({"language":1,"WifiInfo":{"name":"cam","passwd":"hunter2"}})");
    EXPECT_EQ(context->wifiPassword, u"hunter2");
    EXPECT_EQ(fileText().find("hunter2"), std::string::npos);
    AppContext again;
    again.LoadConfigFrom(path());
    EXPECT_EQ(again.wifiPassword, u"hunter2");
}

// The "passwd" text of the file.
std::string StoredPasswordText(const std::string& file)
{
    const size_t key = file.find("\"passwd\" : \"");
    if (key == std::string::npos) {
        return {};
    }
    // 12 is the length of the searched text "passwd" : ", so from is the first character of the
    // stored value.
    const size_t from = key + 12;
    return file.substr(from, file.find('"', from) - from);
}

TEST_F(ConfigTest, APasswordThatCannotBeUnprotectedIsEmptyAndKeptUntilANewOneIsSet)
{
    AppContext first;
    first.wifiName = u"cam";
    first.wifiPassword = u"s3cret";
    first.SaveConfigTo(path());
    // The protected text of "s3cret", which every later load without the key must leave in the
    // file unchanged.
    const std::string sealed = StoredPasswordText(fileText());
    ASSERT_FALSE(sealed.empty());

    struct Case {
        const char* name;
        std::function<void()> loseTheKey;
        std::function<void()> findTheKey;
    };
    const std::string keyFile = dir.path() + "config-home/zuva/protect.key";
    const std::string key = ReadFileBytes(keyFile);
    const Case cases[] = {
        // The key folder cannot be made or written: no key can be had.
        {"no key folder",
            [&] {
                // With XDG_CONFIG_HOME naming a regular file, the key folder cannot be created
                // below it.
                ASSERT_TRUE(WriteFileBytes(dir.file("a-file"), "x"));
                ::setenv("XDG_CONFIG_HOME", dir.file("a-file").c_str(), 1);
            },
            [&] { ::setenv("XDG_CONFIG_HOME", (dir.path() + "config-home").c_str(), 1); }},
        // The key is gone; saving a new password makes a new one.
        {"key lost", [&] { std::filesystem::remove(keyFile); }, [&] { ASSERT_TRUE(WriteFileBytes(keyFile, key)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.loseTheKey();
        AppContext context;
        // Without the key the password loads as empty and the name still loads. The sealed text
        // stays in the file, both after the load's own save and after an explicit save.
        context.LoadConfigFrom(path());
        // Neither the protected text taken as the password, nor the stored
        // text lost by the save at the end of the load.
        EXPECT_EQ(context.wifiPassword, u"");
        EXPECT_EQ(context.wifiName, u"cam");
        EXPECT_EQ(StoredPasswordText(fileText()), sealed);
        context.SaveConfigTo(path());
        EXPECT_EQ(StoredPasswordText(fileText()), sealed);
        // Only when no key can be made is a new password not stored. It stays in memory and the
        // file keeps the sealed text.
        if (std::string(c.name) == "no key folder") {
            // A new password that cannot be protected lives for this run only.
            context.wifiPassword = u"n3w";
            context.SaveConfigTo(path());
            EXPECT_EQ(StoredPasswordText(fileText()), sealed);
            EXPECT_EQ(context.wifiPassword, u"n3w");
        }
        // Once the key is back, the original password loads, which shows the sealed text was kept
        // byte for byte.
        c.findTheKey();
        AppContext recovered;
        recovered.LoadConfigFrom(path());
        EXPECT_EQ(recovered.wifiPassword, u"s3cret");
    }

    // With the key lost for good, a new password replaces the stored one.
    std::filesystem::remove(keyFile);
    AppContext context;
    context.LoadConfigFrom(path());
    context.wifiPassword = u"n3w";
    context.SaveConfigTo(path());
    EXPECT_NE(StoredPasswordText(fileText()), sealed);
    AppContext again;
    again.LoadConfigFrom(path());
    EXPECT_EQ(again.wifiPassword, u"n3w");
}

TEST_F(ConfigTest, HostileFilesLoadTheDefaults)
{
    // A fixed seed gives the same 4096 bytes on every run.
    std::mt19937 random(42);
    std::string binary(4096, '\0');
    for (char& c : binary) {
        c = static_cast<char>(random());
    }
    // 3 << 20 is 3,145,728 bytes of padding, well past the 1 MiB limit tested below.
    std::string large = "{\"language\":0,\"pad\":\"" + std::string(3 << 20, 'x') + "\"}";
    // 200,000 nested arrays, and then 100,000 object openings that are never closed.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    std::string deepObject;
    for (int i = 0; i < 100000; ++i) {
        deepObject += "{\"a\":";
    }
    for (const std::string& text : {binary, large, deep, deepObject}) {
        auto context = load(text);
        EXPECT_EQ(context->language, 1);
        EXPECT_EQ(context->PictureFolder(), kDefault);
    }
}

TEST_F(ConfigTest, AFileThatCannotBeUsedIsKeptBeforeTheDefaultsGoOverIt)
{
    const std::string settings = R"({"language":0,"SaveFilePath":{"picture":"/mine/"},"WifiInfo":{"name":"cam"}})";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"cut", settings.substr(0, settings.size() / 2)},
        {"a comment line inside", "{\"language\":0,\n// my camera\n\"WifiInfo\":{\"name\":\"cam\"}}"},
        {"random bytes", std::string("\x89PNG\r\n\x1A\n\0\0\xFF", 11)},
        {"over 1 MiB", R"({"language":0,"pad":")" + std::string(1 << 20, 'x') + "\"}"},
        {"nested deeper than 256", R"({"language":0,"x":)" + std::string(257, '[') + std::string(257, ']') + "}"},
        {"an array", "[" + settings + "]"},
        {"a member of another type", R"({"language":0,"SaveFilePath":"/mine/"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Standard error is captured to check that the message names the path of the kept copy.
        testing::internal::CaptureStderr();
        auto context = load(c.text);
        const std::string said = testing::internal::GetCapturedStderr();
        // The damaged file as it was, replacing the one kept before; the
        // defaults in its place.
        EXPECT_EQ(ReadFileBytes(dir.file("config.cfg.bad")), c.text);
        EXPECT_NE(said.find(dir.file("config.cfg.bad")), std::string::npos) << said;
        EXPECT_EQ(context->PictureFolder(), kDefault);
        AppContext again;
        again.LoadConfigFrom(path());
        EXPECT_EQ(again.PictureFolder(), kDefault);
    }
    // A file that could be read, and an empty one, leave nothing to keep.
    for (const std::string& text : {settings, std::string()}) {
        std::filesystem::remove(dir.file("config.cfg.bad"));
        load(text);
        EXPECT_FALSE(std::filesystem::exists(dir.file("config.cfg.bad"))) << text;
    }
}

TEST_F(ConfigTest, AFifoOrAFolderInThePlaceOfTheFileNeverHoldsUpTheStart)
{
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        // remove_all clears the FIFO or the folder left by the previous round, together with its
        // kept copy.
        std::filesystem::remove_all(dir.file("config.cfg"));
        std::filesystem::remove_all(dir.file("config.cfg.bad"));
        const bool made = std::string(kind) == "fifo" ? ::mkfifo(dir.file("config.cfg").c_str(), 0600) == 0
                                                      : ::mkdir(dir.file("config.cfg").c_str(), 0700) == 0;
        ASSERT_TRUE(made);
        // In a child, so that a load that blocks cannot hold up the tests.
        EXPECT_EQ(testing_support::RunInChildWithin(5000, [&] {
            AppContext context;
            context.LoadConfigFrom(path());
            return context.PictureFolder() == kDefault ? 0 : 1;
        }),
            0);
        // Afterwards the FIFO or folder has been moved aside to config.cfg.bad, and a regular file
        // holding the defaults stands in its place.
        EXPECT_TRUE(std::filesystem::exists(dir.file("config.cfg.bad")));
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("config.cfg")));
        EXPECT_NE(fileText().find(R"("language" : 1)"), std::string::npos);
    }
}

TEST_F(ConfigTest, AFileThatCannotBeWrittenLeavesTheSettingsForThisRun)
{
    AppContext context;
    context.language = 0;
    context.wifiPassword = u"s3cret-pw";
    testing::internal::CaptureStderr();
    // The path lies in a folder that does not exist, so the save fails and must not create that
    // folder.
    context.SaveConfigTo(AnsiToWide(dir.file("missing-folder/config.cfg")));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(context.language, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing-folder")));
    // One line with the path and the system's reason, and never the password.
    EXPECT_EQ(said,
        "config: " + dir.file("missing-folder/config.cfg")
            + " could not be written (No such file or directory); settings live for this run only\n");
}

// Where config.cfg lives: beside a program the user may write next to (a
// build folder), else in the user's configuration folder.
TEST_F(ConfigTest, ConfigFileLivesBesideAWritableProgramFolder)
{
    // Running from a build folder the user may write to, the file is expected beside the test
    // program.
    EXPECT_EQ(ConfigFilePath(), GetModuleDirectory() + u"config.cfg");
}

TEST_F(ConfigTest, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    AppContext context;
    context.wifiName = u"first";
    context.SaveConfigTo(path());
    context.wifiName = u"second";
    context.SaveConfigTo(path());
    // directory_iterator does not descend into subfolders, so the config-home folder holding the
    // key is not counted. One regular file means that no temporary file was left behind.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 1u);
    EXPECT_NE(fileText().find("second"), std::string::npos);
}

TEST(StyledJson, WritesNestedValuesInKeyOrder)
{
    // Members are written sorted by key, whatever order they were set in. The writer indents by
    // three spaces per level, puts each array element on its own line, and writes an empty object
    // as {}.
    Json::Value root;
    root["b"] = Json::Value(Json::arrayValue);
    root["b"].append(1);
    root["b"].append(true);
    root["a"] = Json::Value(Json::objectValue);
    root["c"] = Json::Value();
    EXPECT_EQ(
        WriteStyledJson(root), "{\n   \"a\" : {},\n   \"b\" : [\n      1,\n      true\n   ],\n   \"c\" : null\n}\n");
}

} // namespace
