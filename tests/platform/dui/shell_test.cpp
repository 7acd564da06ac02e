// The dialog provider's services the windows use: message boxes asked for by
// workers, and the checks before anything is handed to the desktop.
#include "dui_fixture.h"

#include "platform/system/dialogs.h"
#include "platform/system/qt/qt_dialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// Records what would be handed to the desktop instead of handing it over.
class DesktopRecorder : public sys::DialogProvider {
public:
    DesktopRecorder()
        : previous_(sys::SetDialogProvider(this))
    {
    }
    ~DesktopRecorder() override { sys::SetDialogProvider(previous_); }
    int MessageBox(HWND, const std::u16string&, const std::u16string&, unsigned) override { return sys::IDOK; }
    bool OpenUrl(HWND, const std::u16string& url, std::function<void()>) override
    {
        opened.push_back(url);
        return true;
    }
    bool OpenFolder(HWND, const std::u16string& folder, std::function<void()>) override
    {
        opened.push_back(folder);
        return true;
    }
    std::vector<std::u16string> opened;

private:
    sys::DialogProvider* previous_;
};

TEST(DuiShell, OnlyWebAndMailAddressesGoToTheDesktop)
{
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"http://www.example.com/support", true},
        {u"HTTPS://example.com", true},
        {u"mailto:support@example.com", true},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"/usr/bin/xterm", false},
        {u"smb://host/share", false},
        {u"", false},
    };
    DesktopRecorder desktop;
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(sys::IsOpenableUrl(url), allowed) << QString::fromStdU16String(url).toStdString();
        EXPECT_EQ(sys::OpenUrl(nullptr, url), allowed) << QString::fromStdU16String(url).toStdString();
    }
    EXPECT_EQ(desktop.opened.size(), 3u);
    EXPECT_FALSE(sys::OpenFolder(nullptr, u""));
    EXPECT_TRUE(sys::OpenFolder(nullptr, u"/tmp"));
}

TEST(DuiShell, HeadlessDefaultsRefuse)
{
    sys::DialogProvider* previous = sys::SetDialogProvider(nullptr);
    std::u16string folder = u"unchanged";
    EXPECT_FALSE(sys::BrowseForFolder(nullptr, u"choose", folder));
    EXPECT_EQ(folder, u"unchanged");
    EXPECT_FALSE(sys::OpenUrl(nullptr, u"http://127.0.0.1/"));
    // The Qt provider opens no folder that does not exist.
    sys::QtDialogProvider qt;
    EXPECT_FALSE(qt.OpenFolder(nullptr, u"/nonexistent/zuva/folder", {}));
    sys::SetDialogProvider(previous);
}

// xdg-open as a desktop without a program for the folder has it: it notes
// its arguments, opens web addresses, and for the rest says "no method
// available" and ends with 3, as xdg-open does.
TEST(DuiShell, AnOpenerThatFindsNoProgramIsToldOnceItHasEnded)
{
    dui_test::App();
    char made[] = "/tmp/zuva-opener-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string dir = made;
    // A space and a quote in the folder's name: it goes over as one
    // argument, through no shell.
    const std::string folder = dir + "/pictures and 'videos'";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string noted = dir + "/opened";
    {
        std::ofstream script(dir + "/xdg-open");
        script << "#!/bin/sh\n"
               << "for a in \"$@\"; do printf '%s|' \"$a\"; done >>'" << noted << "'; echo >>'" << noted << "'\n"
               << "case \"$1\" in https:*) exit 0;; esac\n"
               << "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
               << "exit 3\n";
    }
    ASSERT_EQ(::chmod((dir + "/xdg-open").c_str(), 0700), 0);
    const char* path = std::getenv("PATH");
    const std::string before = path != nullptr ? path : "";
    ::setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);

    sys::QtDialogProvider qt;
    int folderFailed = 0;
    int addressFailed = 0;
    EXPECT_TRUE(qt.OpenFolder(nullptr, QString::fromStdString(folder).toStdU16String(), [&] { ++folderFailed; }));
    EXPECT_TRUE(qt.OpenUrl(nullptr, u"https://127.0.0.1/contact", [&] { ++addressFailed; }));
    // Told on this thread once the opener has ended, not before.
    EXPECT_EQ(folderFailed, 0);
    EXPECT_TRUE(dui_test::WaitUntil([&] { return folderFailed == 1; }));
    QTest::qWait(300);
    EXPECT_EQ(folderFailed, 1);
    EXPECT_EQ(addressFailed, 0);
    std::ifstream lines(noted);
    const std::string all((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find(folder + "|\n"), std::string::npos) << all;
    EXPECT_NE(all.find("https://127.0.0.1/contact|\n"), std::string::npos) << all;

    // Without xdg-open it is Qt's own opener, which finds nothing here and
    // says so at once.
    ::setenv("PATH", (dir + "/none").c_str(), 1);
    EXPECT_FALSE(qt.OpenFolder(nullptr, QString::fromStdString(folder).toStdU16String(), [&] { ++folderFailed; }));
    QTest::qWait(100);
    EXPECT_EQ(folderFailed, 1);
    ::setenv("PATH", before.c_str(), 1);
    std::filesystem::remove_all(dir);
}

TEST(DuiShell, AWorkersMessageBoxWaitsUntilItIsClosed)
{
    dui_test::App();
    sys::QtDialogProvider qt;
    sys::DialogProvider* previous = sys::SetDialogProvider(&qt);
    std::atomic<int> answer {0};
    // The box runs its own loop on this thread; a timer answers it from
    // inside that loop.
    QString shownText;
    bool workerWaited = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            shownText = box->text();
            workerWaited = answer.load() == 0;
            box->button(QMessageBox::No)->click();
        }
    });
    poll.start(10);
    std::thread worker([&] { answer = sys::MessageBox(nullptr, u"问题?", u"Message", sys::MB_YESNO); });
    ASSERT_TRUE(dui_test::WaitUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(shownText, QStringLiteral("问题?"));
    EXPECT_TRUE(workerWaited);
    EXPECT_EQ(answer.load(), sys::IDNO);
    sys::SetDialogProvider(previous);
}

} // namespace
