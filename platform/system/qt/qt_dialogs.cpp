#include "platform/system/qt/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

namespace sys {
namespace {

int ShowBox(const std::u16string& text, const std::u16string& caption, unsigned type)
{
    QMessageBox box(QApplication::activeWindow());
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

} // namespace

int QtDialogProvider::MessageBox(HWND, const std::u16string& text, const std::u16string& caption, unsigned type)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return IDOK;
    }
    if (QThread::currentThread() == app->thread()) {
        return ShowBox(text, caption, type);
    }
    int result = IDOK;
    QMetaObject::invokeMethod(
        app, [&] { result = ShowBox(text, caption, type); }, Qt::BlockingQueuedConnection);
    return result;
}

void InstallQtDialogs()
{
    static QtDialogProvider provider;
    SetDialogProvider(&provider);
}

} // namespace sys
