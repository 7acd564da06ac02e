#include "platform/system/qt/qt_dialogs.h"

#include "platform/system/debug.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

namespace sys {
namespace {

// Text, caption, icon and buttons of a box as the flags in type ask.
void SetUpBox(QMessageBox& box, const std::u16string& text, const std::u16string& caption, unsigned type)
{
    box.setWindowTitle(QString::fromStdU16String(caption));
    box.setText(QString::fromStdU16String(text));
    switch (type & MB_ICON_MASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (type & MB_BUTTON_MASK) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
}

int ShowBox(const std::u16string& text, const std::u16string& caption, unsigned type)
{
    QMessageBox box(QApplication::activeWindow());
    SetUpBox(box, text, caption, type);
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

// Runs work on the application's thread; a worker waits for it.
template<typename T> T OnUiThread(T fallback, const std::function<T()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return fallback;
    }
    if (QThread::currentThread() == app->thread()) {
        return work();
    }
    T result = fallback;
    QMetaObject::invokeMethod(
        app, [&] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

int QtDialogProvider::MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type)
{
    return OnUiThread<int>(IDOK, [&] {
        // The owner may have begun to close while the worker's request
        // waited for this thread.
        if (int answer = 0; SkipBoxOfClosingOwner(owner, text, caption, type, answer)) {
            return answer;
        }
        return ShowBox(text, caption, type);
    });
}

void QtDialogProvider::ShowModelessBox(
    HWND, const std::u16string& text, const std::u16string& caption, unsigned type, std::function<void()> closed)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        closed();
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [text, caption, type, closed = std::move(closed)] {
            auto* box = new QMessageBox(QApplication::activeWindow());
            SetUpBox(*box, text, caption, type);
            box->setWindowModality(Qt::NonModal);
            box->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
            // Also when the box goes with its parent window.
            QObject::connect(box, &QObject::destroyed, [closed] { closed(); });
            box->show();
        },
        Qt::QueuedConnection);
}

bool QtDialogProvider::BrowseForFolder(HWND, const std::u16string& title, std::u16string& folder)
{
    // A save folder not made yet: the browser opens where it would be.
    QString startPath = folder.empty() ? QString() : QDir::cleanPath(QString::fromStdU16String(folder));
    while (!startPath.isEmpty() && !QFileInfo(startPath).isDir()) {
        const QString parent = QFileInfo(startPath).path();
        startPath = parent == startPath ? QString() : parent;
    }
    QString chosen = OnUiThread<QString>(QString(), [&] {
        return QFileDialog::getExistingDirectory(
            QApplication::activeWindow(), QString::fromStdU16String(title), startPath);
    });
    if (chosen.isEmpty()) {
        return false;
    }
    folder = chosen.toStdU16String();
    return true;
}

namespace {

int PidFdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Whether this kernel hands out process file descriptors, which let the
// event loop learn that an opener ended without a thread waiting for it.
bool ProcessFdsWork()
{
    static const bool work = [] {
        const int fd = PidFdOpen(::getpid());
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }();
    return work;
}

// Where Qt opens without a portal it runs xdg-open, detached, and takes its
// start for success; but xdg-open ends with a status of its own, and where
// it finds no program ("no method available") the user would learn
// nothing. So xdg-open is run here, with the path or address as its one
// argument (never through a shell), and its end is watched by the event
// loop: on a status other than 0, notOpened runs on the interface thread.
// False when xdg-open is not installed or cannot be started: nothing ran.
// On the application's thread.
bool RunOpener(const std::string& target, const char* what, std::function<void()> notOpened)
{
    if (QCoreApplication::instance() == nullptr || !ProcessFdsWork()) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The program's own signal handling (the termination signals held for
    // its loop) is not the opener's: it starts with none blocked and the
    // usual dispositions.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD}) {
        sigaddset(&defaults, sig);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return false;
    }
    const int fd = PidFdOpen(pid);
    if (fd < 0) {
        // Started, but its end cannot be watched (no descriptor left): it
        // is left to run; a failure then goes untold.
        DebugPrintf("%s: the opener's end is not watched (%s)", what, std::strerror(errno));
        return true;
    }
    auto* ended = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(
        ended, &QSocketNotifier::activated, ended, [ended, fd, pid, what, target, notOpened = std::move(notOpened)] {
            ended->setEnabled(false);
            int status = 0;
            const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
            ::close(fd);
            ended->deleteLater();
            // Reaped by another (a handler that reaps every child): its
            // status is not known, and nothing is told.
            if (reaped != pid) {
                return;
            }
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                return;
            }
            DebugPrintf("%s: no program opened %s (xdg-open ended with %d)", what, target.c_str(),
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            if (notOpened) {
                notOpened();
            }
        });
    return true;
}

// A local folder or file to the desktop's handler: xdg-open where it is
// installed, else as a file: URL through Qt.
bool OpenLocal(const QString& path, const char* what, std::function<void()> notOpened)
{
    const bool opened = OnUiThread<bool>(false, [&] {
        return RunOpener(path.toStdString(), what, std::move(notOpened))
            || QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
    if (!opened) {
        DebugPrintf("%s: no program opened %s", what, path.toStdString().c_str());
    }
    return opened;
}

} // namespace

bool QtDialogProvider::OpenFolder(HWND, const std::u16string& folder, std::function<void()> notOpened)
{
    const QString path = QString::fromStdU16String(folder);
    if (!QFileInfo(path).isDir()) {
        DebugPrintf("open folder: %s is not a folder", path.toStdString().c_str());
        return false;
    }
    return OpenLocal(path, "open folder", std::move(notOpened));
}

QUrl LocalFileUrl(const std::string& path)
{
    return QUrl::fromEncoded(
        "file://" + QByteArray::fromStdString(path).toPercentEncoding("/!$&'()*+,;=:@"), QUrl::StrictMode);
}

bool QtDialogProvider::OpenFile(HWND, const std::string& path, std::function<void()> notOpened)
{
    // The path's bytes go to xdg-open as its argument, or into the address
    // Qt opens, as they are.
    const bool opened = OnUiThread<bool>(false, [&] {
        return RunOpener(path, "open file", std::move(notOpened)) || QDesktopServices::openUrl(LocalFileUrl(path));
    });
    if (!opened) {
        DebugPrintf("open file: no program opened %s", path.c_str());
    }
    return opened;
}

bool QtDialogProvider::ShowInFolder(HWND owner, const std::string& path)
{
    const QUrl url = LocalFileUrl(path);
    const std::u16string folder = QFile::decodeName(QByteArray::fromStdString(path.substr(0, path.rfind('/')))).toStdU16String();
    return OnUiThread<bool>(false, [&] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return OpenFolder(owner, folder, {});
        }
        // The file managers' common interface chooses the file in its
        // folder. Asked without waiting: where no file manager answers, the
        // folder alone is opened.
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("ShowItems"));
        call << QStringList {url.toString(QUrl::FullyEncoded)} << QString();
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [this, watcher, owner, folder] {
            if (watcher->isError()) {
                OpenFolder(owner, folder, {});
            }
            watcher->deleteLater();
        });
        return true;
    });
}

bool QtDialogProvider::OpenUrl(HWND, const std::u16string& url, std::function<void()> notOpened)
{
    const QUrl parsed(QString::fromStdU16String(url), QUrl::StrictMode);
    if (!parsed.isValid()) {
        DebugPrintf("open address: not a valid address: %s", parsed.errorString().toStdString().c_str());
        return false;
    }
    const bool opened = OnUiThread<bool>(false, [&] {
        return RunOpener(parsed.toString(QUrl::FullyEncoded).toStdString(), "open address", std::move(notOpened))
            || QDesktopServices::openUrl(parsed);
    });
    if (!opened) {
        DebugPrintf("open address: no program opened %s", parsed.toDisplayString().toStdString().c_str());
    }
    return opened;
}

void InstallQtDialogs()
{
    static QtDialogProvider provider;
    SetDialogProvider(&provider);
}

} // namespace sys
