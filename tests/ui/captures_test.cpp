// The main window's gallery, timed captures, shortcuts sheet and quarter
// turns, through the real window: against the stand-in camera where files
// are made, without a camera where the picture is painted by the test.
#include "live_camera.h"

#include "app/common.h"
#include "app/messages.h"
#include "tests/media/external_tools.h"
#include "tests/support/bounded_child.h"
#include "ui/annotation_editor.h"
#include "ui/gallery_strip.h"
#include "ui/picture_feedback.h"
#include "ui/shortcuts_sheet.h"
#include "ui/timed_capture.h"
#include "ui/window_keys.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputDialog>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

using namespace ui_test;

namespace {

void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(widget, key, mods);
    Pump();
}

std::string NameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The entry of menu (or of its submenus) whose text starts with text.
QAction* Entry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(text)) {
            return action;
        }
        if (action->menu() != nullptr) {
            if (QAction* inner = Entry(action->menu(), text)) {
                return inner;
            }
        }
    }
    return nullptr;
}

QStringList Texts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

TEST(ShortcutsSheet, EveryKeyOfTheKeyTableIsOnTheSheetWithWhatItDoesInBothLanguages)
{
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        const std::vector<ShortcutSection> sections = ShortcutSections(english);
        ASSERT_EQ(sections.size(), 3u); // the window, the gallery, the annotation editor
        for (const KeyBinding& binding : KeyBindings()) {
            EXPECT_FALSE(ActionText(binding.action, english).empty()) << static_cast<int>(binding.action);
            if (!binding.named) {
                continue;
            }
            const std::u16string key = KeyName(binding.key, english);
            const bool listed = std::any_of(sections[0].rows.begin(), sections[0].rows.end(),
                [&](const ShortcutRow& row) { return row.keys.find(key) != std::u16string::npos; });
            EXPECT_TRUE(listed) << QString::fromStdU16String(key).toStdString();
        }
        for (const ShortcutSection& section : sections) {
            for (const ShortcutRow& row : section.rows) {
                EXPECT_FALSE(row.keys.empty());
                EXPECT_FALSE(row.text.empty());
            }
        }
    }
}

// The main window without a camera, its video window shown as a WiFi
// camera's would be, its user folders in a place of the test's own.
class QuietCaptures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() + "config-home").c_str(), 1);
        context = MakeContext();
        window = MakeMainWindow(*context);
    }
    void TearDown() override
    {
        window.reset();
        std::remove(ConfigFile().c_str());
    }
    void Paint(const std::string& jpeg)
    {
        context->latestFrame.publish(std::string(jpeg));
        sys::SendMessage(window->GetHWND(), WM_WIFI_FRAME, 0, 0);
    }
    QColor At(int x, int y) { return window->wndMedia->Hosted()->Picture().pixelColor(x, y); }

    testing_support::TempDir dir;
    testing_support::RecordingDialogs dialogs;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<WinMainDlg> window;
};

TEST_F(QuietCaptures, F1ShowsTheSheetInTheLanguageOfTheWindowAndEscapeClosesIt)
{
    QWidget* widget = window->GetWidget();
    Key(widget, Qt::Key_F1);
    ShortcutsSheet* sheet = window->LiveView().Captures().Sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->IsOpen());
    EXPECT_TRUE(widget->rect().contains(sheet->geometry()));
    const QString chinese = sheet->PlainText();
    EXPECT_TRUE(chinese.contains(QStringLiteral("空格, F9\t开始或停止录像（录像按钮）"))) << chinese.toStdString();
    EXPECT_TRUE(chinese.contains(QStringLiteral("F1, Ctrl+?\t"))) << chinese.toStdString();
    EXPECT_TRUE(chinese.contains(QStringLiteral("Ctrl+G\t显示或隐藏图库"))) << chinese.toStdString();
    EXPECT_TRUE(chinese.contains(QStringLiteral("Del\t移到回收站"))) << chinese.toStdString();
    // The keys go to the sheet, which Escape closes, and nothing else.
    Key(widget, Qt::Key_Escape);
    EXPECT_FALSE(sheet->IsOpen());

    window->Find<DuiLib::COptionUI>(u"chk_English")->Selected(true);
    // "?" is typed with Shift.
    Key(widget, Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(sheet->IsOpen());
    const QString english = sheet->PlainText();
    EXPECT_TRUE(english.contains(QStringLiteral("Space, F9\tstart or stop a recording (the record button)")))
        << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("Ctrl+Q\tclose, as the close button does"))) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("Tab, Shift+Tab\t"))) << english.toStdString();
    Key(sheet, Qt::Key_F1);
    EXPECT_FALSE(sheet->IsOpen());
}

// 64 × 48, wider than high: red on the left, blue on the right.
QColor Halves(int x, int)
{
    return x < 32 ? Qt::red : Qt::blue;
}

TEST_F(QuietCaptures, AQuarterTurnFromThePicturesMenuPaintsThePictureTurnedInItsOwnShape)
{
    sys::SendMessage(window->GetHWND(), WM_UNHIDE_VIDEO, 0, 0);
    window->frameCount = 5;
    const std::string frame = MakeJpeg(64, 48, Halves);
    std::unique_ptr<QMenu> menu(window->LiveView().Menu()->Build(nullptr));
    EXPECT_EQ(Texts(menu.get()).mid(0, 6),
        QStringList({"保持宽高比", "镜像（左右）", "翻转（上下）", "顺时针旋转 90°", "旋转 180°", "逆时针旋转 90°"}));
    Entry(menu.get(), QStringLiteral("顺时针旋转 90°"))->trigger();
    Paint(frame);
    // 48 × 64 turned, in 935 × 620: 465 wide, centred, black bars beside;
    // the left half of the camera's picture on top.
    EXPECT_EQ(At(100, 310), QColor(Qt::black));
    EXPECT_EQ(At(834, 310), QColor(Qt::black));
    EXPECT_TRUE(Near(At(467, 100), Qt::red)) << At(467, 100).name().toStdString();
    EXPECT_TRUE(Near(At(467, 520), Qt::blue)) << At(467, 520).name().toStdString();

    // The other way round: red below. The quarters leave each other out.
    menu.reset(window->LiveView().Menu()->Build(nullptr));
    EXPECT_TRUE(Entry(menu.get(), QStringLiteral("顺时针旋转 90°"))->isChecked());
    Entry(menu.get(), QStringLiteral("逆时针旋转 90°"))->trigger();
    Paint(frame);
    EXPECT_TRUE(Near(At(467, 100), Qt::blue));
    EXPECT_TRUE(Near(At(467, 520), Qt::red));
    EXPECT_EQ(window->LiveView().Options(), (ViewOptions {false, false, false, false, false, true}));

    // The half turn leaves the quarter: the whole area again, red right.
    menu.reset(window->LiveView().Menu()->Build(nullptr));
    Entry(menu.get(), QStringLiteral("旋转 180°"))->trigger();
    Paint(frame);
    EXPECT_TRUE(Near(At(100, 310), Qt::blue));
    EXPECT_TRUE(Near(At(834, 310), Qt::red));
    EXPECT_EQ(window->LiveView().Options(), (ViewOptions {false, false, false, true, false, false}));
    EXPECT_EQ(ViewOptionsStore(dir.file("config-home/zuva/view.conf")).Load(), window->LiveView().Options());
}

TEST(CaptureSettingsStore, OnlyTheChoicesOfTheMenuAreTakenFromTheFile)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("config/zuva/capture.conf");
    EXPECT_EQ(CaptureSettingsStore(path).Load(), CaptureSettings());
    const CaptureSettings chosen {5, 10, 500, 60, 300};
    ASSERT_TRUE(CaptureSettingsStore(path).Save(chosen));
    EXPECT_EQ(CaptureSettingsStore(path).Load(), chosen);
    ASSERT_TRUE(testing_support::WriteFileBytes(path, "[capture]\ncountdownS=7\nburstCount=3\nintervalS=ten\n"));
    CaptureSettings expected;
    expected.burstCount = 3;
    EXPECT_EQ(CaptureSettingsStore(path).Load(), expected);
}

// The stand-in camera live in the window, the files in a folder of the
// test's own, the home folder and its trash there too (the trash of the
// home is the one for files on the home's own file system).
class LiveCaptures : public LiveCamera {
protected:
    void SetUp() override
    {
        home_ = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.path() + "data-home").c_str(), 1);
    }
    void TearDown() override
    {
        LiveCamera::TearDown();
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    QWidget* Widget() { return window->GetWidget(); }
    GalleryStrip* Gallery() { return window->LiveView().Captures().Gallery(); }
    TimedCapture& Timed() { return *window->LiveView().Captures().Timed(); }
    void Set(int CaptureSettings::*field, int value)
    {
        CaptureSettings settings = Timed().Settings();
        settings.*field = value;
        Timed().SetSettings(settings);
    }
    std::u16string Path(const std::string& file) { return AnsiToWide(file); }

    std::string home_;
};

// E in the gallery opens a picture in the annotation editor in the
// picture's place; on a video it asks for a time and opens that frame,
// saved first as a picture. An annotated picture's thumbnail carries a mark.
TEST_F(LiveCaptures, TheGalleryAnnotatesAPictureAndAFrameOfAVideo)
{
    Start();
    Key(Widget(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 1; }, 10000));
    const std::string picture = FilesEndingWith(folder, ".jpg")[0];
    Key(Widget(), Qt::Key_Space);
    ASSERT_TRUE(RecordedFor(2000));
    Key(Widget(), Qt::Key_Space);
    const std::string stem = picture.substr(0, picture.rfind('.'));
    ASSERT_TRUE(testing_support::WriteFileBytes(stem + ".annotations.json",
        R"({"version": 1, "picture": {"file": "a.jpg", "width": 640, "height": 480}, "shapes": []})"));

    Key(Widget(), Qt::Key_G, Qt::ControlModifier);
    GalleryStrip* gallery = Gallery();
    ASSERT_TRUE(WaitUntil([&] { return gallery->Listed() && gallery->Count() == 2; }, 10000));
    ASSERT_EQ(gallery->PathAt(1), Path(picture));
    ASSERT_TRUE(WaitUntil([&] { return gallery->HasThumbnail(1); }, 10000));
    const QImage thumbnail = gallery->ThumbnailAt(1);
    EXPECT_TRUE(Near(thumbnail.pixelColor(thumbnail.width() - 8, 6), QColor(0xFF, 0x3B, 0x30), 40));

    gallery->View()->setCurrentIndex(gallery->View()->model()->index(1, 0));
    Key(gallery->View(), Qt::Key_E);
    AnnotationEditor* editor = window->LiveView().Captures().Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsOpen());
    EXPECT_FALSE(gallery->IsOpen());
    EXPECT_EQ(editor->geometry(), kVideoHostRect);
    EXPECT_EQ(editor->Path(), Path(picture));
    // Nothing changed: Escape closes without asking.
    Key(editor->Canvas(), Qt::Key_Escape);
    EXPECT_FALSE(editor->IsOpen());

    // The video: a second in.
    Key(Widget(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return gallery->Listed() && gallery->Count() == 2; }, 10000));
    QTimer::singleShot(100, [] {
        if (auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            ask->setDoubleValue(1.0);
            ask->accept();
        }
    });
    gallery->AnnotateItem(0);
    ASSERT_TRUE(editor->IsOpen());
    ASSERT_EQ(FilesEndingWith(folder, ".jpg").size(), 2u);
    EXPECT_EQ(editor->Path(), Path(FilesEndingWith(folder, ".jpg")[1]));
    EXPECT_EQ(editor->Picture().size(), QImage(QString::fromStdString(picture)).size()); // the same stream
    editor->Close(false);
}

TEST_F(LiveCaptures, TheGalleryListsWhatWasJustTakenOpensShowsCopiesAndTrashesIt)
{
    Start();
    Key(Widget(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 1; }, 10000));
    const std::string picture = FilesEndingWith(folder, ".jpg")[0];
    Key(Widget(), Qt::Key_Space);
    ASSERT_TRUE(RecordedFor(2000));
    Key(Widget(), Qt::Key_Space);
    ASSERT_EQ(FilesEndingWith(folder, ".avi").size(), 1u);
    const std::string video = FilesEndingWith(folder, ".avi")[0];

    // Ctrl+G: the strip over the bottom of the picture, newest first, the
    // keyboard in it.
    Key(Widget(), Qt::Key_G, Qt::ControlModifier);
    GalleryStrip* gallery = Gallery();
    ASSERT_NE(gallery, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return gallery->Listed(); }, 10000));
    EXPECT_TRUE(gallery->IsOpen());
    EXPECT_EQ(gallery->geometry().bottom(), kVideoHostRect.bottom());
    EXPECT_TRUE(gallery->View()->hasFocus());
    ASSERT_EQ(gallery->Count(), 2);
    EXPECT_EQ(gallery->PathAt(0), Path(video));
    EXPECT_EQ(gallery->PathAt(1), Path(picture));
    EXPECT_EQ(gallery->Title()->text(), QStringLiteral("图库：1 张图片、1 段录像，最新的在前"));
    // Under each thumbnail the time of its name, which both share the date
    // of ("2024-05-06 07-08_09_012.avi", "2024-05-06-07-08-09-012.jpg").
    // Taken within one second, the two differ only by their milliseconds,
    // which are then shown too.
    auto timeOf = [](const std::string& name) {
        return name.substr(11, 2) + ":" + name.substr(14, 2) + ":" + name.substr(17, 2);
    };
    const bool sameSecond = timeOf(NameOf(WideToAnsi(gallery->PathAt(0))))
        == timeOf(NameOf(WideToAnsi(gallery->PathAt(1))));
    for (int row = 0; row < 2; ++row) {
        const std::string name = NameOf(WideToAnsi(gallery->PathAt(row)));
        const QString time = QString::fromStdString(timeOf(name) + (sameSecond ? "." + name.substr(20, 3) : ""));
        EXPECT_EQ(gallery->View()->model()->index(row, 0).data(Qt::DisplayRole).toString(), time) << name;
    }
    // Thumbnails: the video's first frame with its length, which is the
    // file's own as ffprobe reads it; the picture's in its shape (4:3).
    ASSERT_TRUE(WaitUntil([&] { return gallery->HasThumbnail(0) && gallery->HasThumbnail(1); }, 10000));
    const double probed = std::atof(ProbeValue(media_test::ProbeLength(video), "duration").c_str());
    EXPECT_NEAR(static_cast<double>(gallery->LengthAt(0)), probed * 1000.0, 101.0);
    EXPECT_GE(gallery->LengthAt(0), 1900);
    EXPECT_EQ(gallery->ThumbnailAt(1).size(), QSize(96, 72));
    EXPECT_EQ(gallery->ThumbnailAt(0).size(), QSize(96, 72));
    // The stand-in camera's picture is not a flat colour.
    const QImage thumb = gallery->ThumbnailAt(1);
    EXPECT_NE(thumb.pixel(10, 10), thumb.pixel(80, 60));
    // The notice goes above the strip.
    Key(gallery->View(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(video));
    const NoticeOverlay* notice = window->LiveView().Notice();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_LE(notice->geometry().bottom(), gallery->geometry().top());

    // Space still records with the keyboard in the strip.
    Key(gallery->View(), Qt::Key_Space);
    EXPECT_TRUE(RecordOption()->IsSelected());
    // A picture in it: a recording without one leaves no file.
    ASSERT_TRUE(WaitUntil([&] { return window->recordElapsedMs.load() >= 300; }, 10000));
    Key(gallery->View(), Qt::Key_Space);
    ASSERT_FALSE(RecordOption()->IsSelected());
    // A picture taken while it is open comes first at once.
    Key(Widget(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 2; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return gallery->Count() == 4; }, 10000));
    std::vector<std::string> pictures = FilesEndingWith(folder, ".jpg");
    EXPECT_EQ(gallery->PathAt(0), Path(pictures[1]));

    // Its menu, and what each entry does.
    std::unique_ptr<QMenu> menu(gallery->ItemMenu(3, nullptr));
    EXPECT_EQ(Texts(menu.get()), QStringList({"打开", "在文件夹中显示", "复制路径", "标注", "", "移到回收站"}));
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    EXPECT_EQ(dialogs.openedFiles(), std::vector<std::string> {picture});
    EXPECT_EQ(dialogs.shownFiles(), std::vector<std::string> {picture});
    // Enter opens the current item.
    gallery->View()->setCurrentIndex(gallery->View()->model()->index(2, 0));
    Key(gallery->View(), Qt::Key_Return);
    EXPECT_EQ(dialogs.openedFiles().back(), video);

    // Delete: into the trash, not gone; the strip's worker moves it, its
    // annotations and their export with it.
    const std::string stem = picture.substr(0, picture.rfind('.'));
    ASSERT_TRUE(testing_support::WriteFileBytes(stem + ".annotations.json", "{}"));
    ASSERT_TRUE(testing_support::WriteFileBytes(stem + "-annotated.png", "png"));
    gallery->View()->setCurrentIndex(gallery->View()->model()->index(3, 0));
    Key(gallery->View(), Qt::Key_Delete);
    ASSERT_TRUE(WaitUntil([&] { return !gallery->Trashing(); }, 5000));
    EXPECT_FALSE(std::filesystem::exists(picture));
    for (const std::string& annotation : {stem + ".annotations.json", stem + "-annotated.png"}) {
        EXPECT_FALSE(std::filesystem::exists(annotation)) << annotation;
        EXPECT_TRUE(std::filesystem::exists(dir.file("data-home/Trash/files/") + NameOf(annotation))) << annotation;
    }
    const std::string trashed = dir.file("data-home/Trash/files/") + NameOf(picture);
    EXPECT_TRUE(std::filesystem::exists(trashed)) << trashed;
    EXPECT_EQ(testing_support::ReadFileBytes(trashed).substr(0, 2), "\xFF\xD8");
    EXPECT_TRUE(std::filesystem::exists(dir.file("data-home/Trash/info/") + NameOf(picture) + ".trashinfo"));
    EXPECT_EQ(gallery->Count(), 3);
    EXPECT_EQ(notice->Text(), QString::fromStdString("已移到回收站：" + NameOf(picture)));
    EXPECT_FALSE(notice->IsFailure());

    // A file that cannot go to the trash is told, and nothing is deleted.
    const std::string newest = WideToAnsi(gallery->PathAt(0));
    ASSERT_TRUE(std::filesystem::exists(newest));
    const std::string away = dir.file("away.jpg");
    std::filesystem::rename(newest, away);
    gallery->TrashItem(0);
    ASSERT_TRUE(WaitUntil([&] { return !gallery->Trashing(); }, 5000));
    EXPECT_TRUE(notice->IsFailure());
    EXPECT_TRUE(notice->Text().contains(QStringLiteral("未删除任何文件"))) << notice->Text().toStdString();
    EXPECT_TRUE(std::filesystem::exists(away));
    EXPECT_EQ(gallery->Count(), 3);

    // Escape in the strip closes it; closed, its worker is gone and another
    // page never shows it.
    Key(gallery->View(), Qt::Key_Escape);
    EXPECT_FALSE(gallery->IsOpen());
    EXPECT_EQ(gallery->Count(), 0);
    Key(Widget(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(gallery->IsOpen());
    Key(Widget(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return !gallery->IsOpen(); }));
    Key(Widget(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(gallery->IsOpen());
}

// Two names that differ only in a byte that is not UTF-8 and its U+FFFD
// stand-in: each action reaches the file listed, by its bytes.
TEST_F(LiveCaptures, TheGalleryActsOnTheBytesOfItsNames)
{
    Start();
    Key(Widget(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 1; }, 10000));
    const std::string bytes = testing_support::ReadFileBytes(FilesEndingWith(folder, ".jpg")[0]);
    const std::string bad = folder + "bad\xff.jpg";
    const std::string twin = folder + "bad\xEF\xBF\xBD.jpg";
    ASSERT_TRUE(testing_support::WriteFileBytes(twin, bytes));
    ASSERT_TRUE(testing_support::WriteFileBytes(bad, bytes));

    Key(Widget(), Qt::Key_G, Qt::ControlModifier);
    GalleryStrip* gallery = Gallery();
    ASSERT_TRUE(WaitUntil([&] { return gallery->Listed(); }, 10000));
    ASSERT_EQ(gallery->Count(), 3);
    int row = -1;
    for (int i = 0; i < gallery->Count(); ++i) {
        row = gallery->FilePathAt(i) == bad ? i : row;
    }
    ASSERT_GE(row, 0);
    gallery->View()->setCurrentIndex(gallery->View()->model()->index(row, 0));

    Key(gallery->View(), Qt::Key_Return);
    EXPECT_EQ(dialogs.openedFiles(), std::vector<std::string> {bad});
    // Copied as its address, which keeps the byte; a path as text would
    // name the twin.
    Key(gallery->View(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_EQ(copied->urls().size(), 1);
    EXPECT_EQ(copied->urls()[0].toEncoded().toStdString(), "file://" + dir.path() + "media/bad%FF.jpg");
    EXPECT_EQ(copied->text().toStdString(), "file://" + dir.path() + "media/bad%FF.jpg");
    Key(gallery->View(), Qt::Key_Delete);
    ASSERT_TRUE(WaitUntil([&] { return !gallery->Trashing(); }, 5000));
    EXPECT_FALSE(std::filesystem::exists(bad));
    EXPECT_TRUE(std::filesystem::exists(twin));
    EXPECT_TRUE(std::filesystem::exists(dir.file("data-home/Trash/files/bad\xff.jpg")));
    EXPECT_EQ(gallery->Count(), 2);
}

// A listed picture replaced by a FIFO (or a device) before its thumbnail is
// made: the worker gives no thumbnail for it at once, rather than waiting in
// its open for a writer, and Stop (the strip's close) joins it at once.
TEST(ThumbnailWorker, APictureReplacedByAFifoNeitherHoldsTheWorkerNorItsStop)
{
    testing_support::TempDir dir;
    const std::string fifo = dir.file("old.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    MediaFile file;
    file.path = fifo;
    file.kind = MediaKind::Picture;
    EXPECT_EQ(testing_support::RunInChildWithin(3000, [&] {
        std::atomic<bool> told {false};
        ThumbnailWorker worker(GalleryStrip::kThumbnail, [&] { told = true; });
        worker.Request(1, file);
        for (int i = 0; i < 200 && !told; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::optional<ThumbnailWorker::Listing> listing;
        std::vector<ThumbnailWorker::Trashed> trashed;
        const std::vector<ThumbnailWorker::Result> results = worker.TakeResults(listing, trashed);
        worker.Stop();
        return results.size() == 1 && results[0].path == fifo && results[0].image.isNull() ? 0 : 1;
    }),
        0);
}

// The file being recorded stays where it is, with the reason; a trash that
// cannot take a file (its info folder not a folder) is told at once and
// leaves the file, the window answering meanwhile.
TEST_F(LiveCaptures, TheGalleryTrashesNeitherTheRecordingNorIntoATrashThatCannotTakeIt)
{
    Start();
    Key(Widget(), Qt::Key_Space);
    ASSERT_TRUE(RecordedFor(1000));
    ASSERT_EQ(FilesEndingWith(folder, ".avi").size(), 1u);
    const std::string video = FilesEndingWith(folder, ".avi")[0];
    Key(Widget(), Qt::Key_G, Qt::ControlModifier);
    GalleryStrip* gallery = Gallery();
    ASSERT_TRUE(WaitUntil([&] { return gallery->Listed(); }, 10000));
    ASSERT_EQ(gallery->FilePathAt(0), video);
    Key(gallery->View(), Qt::Key_Delete);
    const NoticeOverlay* notice = window->LiveView().Notice();
    EXPECT_FALSE(gallery->Trashing());
    EXPECT_TRUE(notice->IsFailure());
    EXPECT_TRUE(notice->Text().contains(QStringLiteral("正在录制"))) << notice->Text().toStdString();
    EXPECT_TRUE(std::filesystem::exists(video));
    Key(gallery->View(), Qt::Key_Space);
    ASSERT_FALSE(RecordOption()->IsSelected());
    ASSERT_TRUE(WaitUntil([&] { return notice->Text().startsWith(QStringLiteral("录像已保存")); }, 5000));
    EXPECT_TRUE(std::filesystem::exists(video));

    std::filesystem::create_directories(dir.file("data-home/Trash/files"));
    ASSERT_TRUE(testing_support::WriteFileBytes(dir.file("data-home/Trash/info"), "not a folder"));
    ASSERT_EQ(gallery->FilePathAt(0), video);
    gallery->View()->setCurrentIndex(gallery->View()->model()->index(0, 0));
    Key(gallery->View(), Qt::Key_Delete);
    ASSERT_TRUE(WaitUntil([&] { return !gallery->Trashing(); }, 5000));
    EXPECT_TRUE(notice->IsFailure());
    EXPECT_TRUE(notice->Text().contains(QStringLiteral("未删除任何文件"))) << notice->Text().toStdString();
    EXPECT_TRUE(std::filesystem::exists(video));
    EXPECT_EQ(gallery->FilePathAt(0), video);
}

TEST_F(LiveCaptures, AThreeSecondCountdownTakesOnePictureAfterThreeSecondsAndEscapeCancelsOne)
{
    Start();
    Set(&CaptureSettings::countdownS, 3);
    const CaptureOverlay* overlay = window->LiveView().Captures().Overlay();
    QElapsedTimer clock;
    clock.start();
    Key(Widget(), Qt::Key_Return);
    // Counting, large over the middle of the picture; nothing taken yet.
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->IsCountdown());
    EXPECT_EQ(overlay->Text(), QStringLiteral("3"));
    EXPECT_LE((overlay->geometry().center() - kVideoHostRect.center()).manhattanLength(), 2);
    ASSERT_TRUE(WaitUntil([&] { return overlay->Text() == QStringLiteral("1"); }, 5000));
    EXPECT_TRUE(FilesEndingWith(folder, ".jpg").empty());
    ASSERT_TRUE(WaitUntil([&] { return !FilesEndingWith(folder, ".jpg").empty(); }, 10000));
    const qint64 took = clock.elapsed();
    std::printf("countdown of 3 s: the picture was on the disk %lld ms after the key\n", static_cast<long long>(took));
    EXPECT_GE(took, 2900);
    EXPECT_LT(took, 8000);
    EXPECT_FALSE(overlay->isVisible());
    Pump(500);
    EXPECT_EQ(FilesEndingWith(folder, ".jpg").size(), 1u);
    // Told as any picture is.
    EXPECT_TRUE(window->LiveView().Notice()->Text().startsWith(QStringLiteral("图片已保存")));

    // The snapshot button counts down too; Escape ends the count, and no
    // picture comes of it.
    pm->FindControl(u"opt_picture")->Activate();
    ASSERT_EQ(Timed().Running(), TimedCapture::Series::Countdown);
    // Asked for again while it counts, the picture is taken at once and
    // told; the count goes on.
    window->LiveView().Notice()->hide();
    Key(Widget(), Qt::Key_F8);
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 2; }, 2500));
    EXPECT_EQ(Timed().Running(), TimedCapture::Series::Countdown);
    ASSERT_TRUE(WaitUntil([&] { return window->LiveView().Notice()->isVisible(); }, 2000));
    EXPECT_TRUE(window->LiveView().Notice()->Text().startsWith(QStringLiteral("图片已保存")));
    Key(Widget(), Qt::Key_Escape);
    EXPECT_EQ(Timed().Running(), TimedCapture::Series::None);
    EXPECT_FALSE(overlay->isVisible());
    Pump(4000);
    EXPECT_EQ(FilesEndingWith(folder, ".jpg").size(), 2u);

    // Off again: the button takes its picture at once, as it always did.
    Set(&CaptureSettings::countdownS, 0);
    Key(Widget(), Qt::Key_Return);
    EXPECT_EQ(Timed().Running(), TimedCapture::Series::None);
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 3; }, 10000));
    EXPECT_TRUE(CaptureSettingsStore(dir.file("config-home/zuva/capture.conf")).Load() == Timed().Settings());
}

TEST_F(LiveCaptures, ABurstOfFourGivesFourFilesAndAnIntervalCountsOnThePictureUntilStopped)
{
    Start();
    Set(&CaptureSettings::burstCount, 4);
    Set(&CaptureSettings::burstIntervalMs, 500);
    std::unique_ptr<QMenu> menu(window->LiveView().Menu()->Build(nullptr));
    QAction* burst = Entry(menu.get(), QStringLiteral("连拍：4 张，间隔 0.5 秒"));
    ASSERT_NE(burst, nullptr);
    burst->trigger();
    const CaptureOverlay* overlay = window->LiveView().Captures().Overlay();
    EXPECT_EQ(overlay->Text(), QStringLiteral("连拍 1/4"));
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 4; }, 15000));
    EXPECT_EQ(Timed().Running(), TimedCapture::Series::None);
    EXPECT_FALSE(overlay->isVisible());
    Pump(1500);
    EXPECT_EQ(FilesEndingWith(folder, ".jpg").size(), 4u);
    // Named as snapshots are.
    for (const std::string& file : FilesEndingWith(folder, ".jpg")) {
        EXPECT_EQ(NameOf(file).size(), std::string("2024-05-06-07-08-09-012.jpg").size()) << file;
    }

    // A picture every 5 s: one at once, the count in a corner.
    menu.reset(window->LiveView().Menu()->Build(nullptr));
    QAction* every = Entry(menu.get(), QStringLiteral("每 10 秒拍一张"));
    ASSERT_NE(every, nullptr);
    Set(&CaptureSettings::intervalS, 5);
    menu.reset(window->LiveView().Menu()->Build(nullptr));
    every = Entry(menu.get(), QStringLiteral("每 5 秒拍一张"));
    ASSERT_NE(every, nullptr);
    EXPECT_FALSE(every->isChecked());
    every->trigger();
    EXPECT_EQ(overlay->Text(), QStringLiteral("定时拍照：已拍 1 张"));
    // Where the recording's indicator goes: the time to the next picture and
    // how to stop the series.
    EXPECT_EQ(Clock(), u"下一张\n00:00:05\nEsc 停止");
    EXPECT_EQ(overlay->geometry().topLeft(), kVideoHostRect.topLeft() + QPoint(16, 16));
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 5; }, 4000));
    // The user's own picture in between is taken at once, beside the
    // series, which goes on.
    pm->FindControl(u"opt_picture")->Activate();
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 6; }, 2500));
    EXPECT_EQ(Timed().Running(), TimedCapture::Series::Interval);
    ASSERT_TRUE(WaitUntil([&] { return overlay->Text() == QStringLiteral("定时拍照：已拍 2 张"); }, 12000));
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 7; }, 10000));
    // Stopped from the menu, where it shows as running.
    menu.reset(window->LiveView().Menu()->Build(nullptr));
    every = Entry(menu.get(), QStringLiteral("每 5 秒拍一张"));
    EXPECT_TRUE(every->isChecked());
    every->trigger();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(Clock(), u"");
    Pump(6000);
    EXPECT_EQ(FilesEndingWith(folder, ".jpg").size(), 7u);
}

TEST_F(LiveCaptures, ARecordingOfASetLengthStopsByItselfAndPlaysThatLong)
{
    Start();
    // Shorter than the menu offers, to keep the test short.
    Set(&CaptureSettings::recordingS, 3);
    std::unique_ptr<QMenu> menu(window->LiveView().Menu()->Build(nullptr));
    QAction* record = Entry(menu.get(), QStringLiteral("录像 3 秒后自动停止"));
    ASSERT_NE(record, nullptr);
    record->trigger();
    EXPECT_TRUE(RecordOption()->IsSelected());
    // The indicator counts the time left down.
    EXPECT_TRUE(WaitUntil([&] { return Clock() == u"\u25CF REC\n00:00:03\n剩余"; }, 2000))
        << QString::fromStdU16String(Clock()).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Clock() == u"\u25CB REC\n00:00:02\n剩余"; }, 2000))
        << QString::fromStdU16String(Clock()).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !RecordOption()->IsSelected(); }, 15000));
    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    const double seconds = std::atof(ProbeValue(media_test::ProbeLength(videos[0]), "duration").c_str());
    std::printf("a recording of 3 s plays %.2f s\n", seconds);
    EXPECT_NEAR(seconds, 3.0, 0.35);
    EXPECT_TRUE(window->LiveView().Notice()->Text().startsWith(QStringLiteral("录像已保存")));

    // Stopped by hand before its time, the next recording is the user's
    // own: the timer leaves it alone.
    record->trigger();
    ASSERT_TRUE(RecordOption()->IsSelected());
    Key(Widget(), Qt::Key_Space);
    Key(Widget(), Qt::Key_Space);
    ASSERT_TRUE(RecordOption()->IsSelected());
    Pump(4000);
    EXPECT_TRUE(RecordOption()->IsSelected());
    Key(Widget(), Qt::Key_Space);
}

// The settings wait while a recording runs: the greyed gear and its key say
// why, then open the page once the recording has ended.
TEST_F(LiveCaptures, TheSettingsAskedForWhileRecordingSayWhyTheyWait)
{
    Start();
    Key(Widget(), Qt::Key_Space);
    ASSERT_TRUE(RecordOption()->IsSelected());
    const NoticeOverlay* notice = window->LiveView().Notice();
    const QString told = QStringLiteral("录像时不能打开设置：请先停止录像（空格键）");
    const auto clickGear = [&] {
        pm->UpdateLayout();
        QTest::mouseClick(Widget(), Qt::LeftButton, {}, Find(u"opt_cfg")->GetPos().center());
        Pump();
    };
    const auto* tabs = window->Find<DuiLib::CTabLayoutUI>(u"tab_main");
    for (const auto& ask :
        std::vector<std::function<void()>> {clickGear, [&] { Key(Widget(), Qt::Key_2, Qt::ControlModifier); }}) {
        window->LiveView().Notice()->hide();
        ask();
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->IsFailure());
        EXPECT_EQ(notice->Text(), told);
        EXPECT_EQ(tabs->GetCurSel(), 0);
        EXPECT_TRUE(RecordOption()->IsSelected());
    }
    Key(Widget(), Qt::Key_Space);
    ASSERT_FALSE(RecordOption()->IsSelected());
    clickGear();
    EXPECT_EQ(tabs->GetCurSel(), 1);
}

TEST_F(LiveCaptures, AFolderOfFiveThousandFilesOpensTheGalleryAtOnce)
{
    // Made before the window, as a folder the user has filled over time.
    const std::string jpeg = MakeJpeg(320, 240, [](int x, int y) { return QColor(x % 256, y % 256, 90); });
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    for (int i = 0; i < 5000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "2020-01-01-00-00-%05d.jpg", i);
        const std::string path = folder + name;
        ASSERT_TRUE(testing_support::WriteFileBytes(path, jpeg));
        const struct timespec times[2] = {{1600000000 + i, 0}, {1600000000 + i, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    Start();
    QElapsedTimer clock;
    clock.start();
    Key(Widget(), Qt::Key_G, Qt::ControlModifier);
    const qint64 shown = clock.elapsed();
    GalleryStrip* gallery = Gallery();
    ASSERT_TRUE(gallery->IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return gallery->Listed(); }, 30000));
    const qint64 listed = clock.elapsed();
    ASSERT_TRUE(WaitUntil([&] { return gallery->HasThumbnail(0) && gallery->HasThumbnail(3); }, 30000));
    const qint64 thumbnails = clock.elapsed();
    std::printf("5000 files: the strip shown after %lld ms, the newest %d listed after %lld ms, the first "
                "thumbnails after %lld ms\n",
        static_cast<long long>(shown), gallery->Count(), static_cast<long long>(listed),
        static_cast<long long>(thumbnails));
    EXPECT_EQ(gallery->Count(), static_cast<int>(GalleryStrip::kListed));
    EXPECT_EQ(gallery->Total(), 5000u);
    EXPECT_EQ(gallery->PathAt(0), Path(folder + "2020-01-01-00-00-04999.jpg"));
    EXPECT_EQ(gallery->Title()->text(), QStringLiteral("图库：最新的 300 个，共 5000 个"));
    // Only what is in view is made, not the 300.
    Pump(1000);
    int made = 0;
    for (int row = 0; row < gallery->Count(); ++row) {
        made += gallery->HasThumbnail(row) ? 1 : 0;
    }
    std::printf("thumbnails made for the strip in view: %d of %d listed\n", made, gallery->Count());
    EXPECT_LT(made, 30);
}

} // namespace
