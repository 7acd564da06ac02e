// The process entry: the context, the configuration, then the message loop
// on this thread until the main window asks the process to end.

#include "app/app_context.h"
#include "platform/system/qt/qt_dialogs.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The command line is not the program's: Qt takes its own platform
    // options from it, nothing else reads it.
    QApplication application(argc, argv);
    sys::InstallQtDialogs();

    AppContext* context = AppContext::Instance();
    context->LoadConfig();

    QApplication::exec();
    return 0;
}
