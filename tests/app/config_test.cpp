#include "app/app_context.h"
#include "app/common.h"
#include "app/config.h"
#include "platform/system/protect.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The password key lives in the user's configuration folder.
        ::setenv("XDG_CONFIG_HOME", (dir.path() + "config-home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", "/nonexistent-zuva/share", 1);
    }

    std::u16string path() const { return AnsiToWide(dir.file("config.cfg")); }
    std::string fileText() const { return ReadFileBytes(dir.file("config.cfg")); }

    // Loads text as the file's content into a fresh context.
    std::unique_ptr<AppContext> load(const std::string& text)
    {
        EXPECT_TRUE(WriteFileBytes(dir.file("config.cfg"), text));
        auto context = std::make_unique<AppContext>();
        context->LoadConfigFrom(path());
        return context;
    }

    TempDir dir;
};

TEST_F(ConfigTest, FirstStartWritesTheDefaultsByteForByte)
{
    AppContext context;
    context.LoadConfigFrom(path());
    std::string expected = ReadFileBytes(testing_support::SourceDir() + "/tests/app/data/first_start.cfg");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(fileText(), expected);
    EXPECT_EQ(context.language, 1);
    EXPECT_EQ(context.PictureFolder(), u"/nonexistent-zuva/share/picture/");
}

struct LoadCase {
    const char* name;
    std::string file;
    int language;
    std::u16string picture; // u"*": the default folder
    std::u16string wifiName;
};

const std::u16string kDefault = u"/nonexistent-zuva/share/picture/";

class ConfigLoad : public ConfigTest, public ::testing::WithParamInterface<LoadCase> { };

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
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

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
    EXPECT_EQ(text.find("s3cret"), std::string::npos);

    AppContext again;
    again.LoadConfigFrom(path());
    EXPECT_EQ(again.wifiPassword, u"s3cret&pass");

    struct stat st { };
    ASSERT_EQ(::stat((dir.path() + "config-home/zuva/protect.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, PlainPasswordOfAnOlderVersionLoadsAndIsStoredProtected)
{
    auto context = load(R"({"language":1,"WifiInfo":{"name":"cam","passwd":"hunter2"}})");
    EXPECT_EQ(context->wifiPassword, u"hunter2");
    EXPECT_EQ(fileText().find("hunter2"), std::string::npos);
    AppContext again;
    again.LoadConfigFrom(path());
    EXPECT_EQ(again.wifiPassword, u"hunter2");
}

TEST_F(ConfigTest, PasswordOfAnotherUserLoadsAsPlainText)
{
    // Sealed under a key that is not this user's: not readable as a
    // protected password, so it is taken as it stands.
    std::string foreign = sys::ToBase64(std::string(60, '\x42'));
    auto context = load(R"({"WifiInfo":{"passwd":")" + foreign + R"("}})");
    EXPECT_EQ(context->wifiPassword, AnsiToWide(foreign));
}

TEST_F(ConfigTest, HostileFilesLoadTheDefaults)
{
    std::mt19937 random(42);
    std::string binary(4096, '\0');
    for (char& c : binary) {
        c = static_cast<char>(random());
    }
    std::string large = "{\"language\":0,\"pad\":\"" + std::string(3 << 20, 'x') + "\"}";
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

TEST_F(ConfigTest, AFileThatCannotBeWrittenLeavesTheSettingsForThisRun)
{
    AppContext context;
    context.language = 0;
    context.wifiPassword = u"s3cret-pw";
    testing::internal::CaptureStderr();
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
    EXPECT_EQ(ConfigFilePath(), GetModuleDirectory() + u"config.cfg");
}

TEST_F(ConfigTest, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    AppContext context;
    context.wifiName = u"first";
    context.SaveConfigTo(path());
    context.wifiName = u"second";
    context.SaveConfigTo(path());
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 1u);
    EXPECT_NE(fileText().find("second"), std::string::npos);
}

TEST(StyledJson, WritesNestedValuesInKeyOrder)
{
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
