// The process entry: the context and its configuration, the splash while the
// start-up worker looks for the WiFi camera, then the message loop on this
// thread until the main window asks the process to end.

#include "app/app_context.h"
#include "app/common.h"
#include "app/crash_dump.h"
#include "platform/system/qt/qt_dialogs.h"
#include "platform/system/qt/qt_termination.h"
#include "ui/startup.h"
#include "ui/view_options.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // First, so that a crash anywhere after this leaves a dump, and so that
    // every thread started from here on gets its signal stack.
    InstallCrashDump();
    // A kill, a logout or Ctrl+C: noted from here on, acted on in the loop.
    sys::TerminationSignals termination;

    // Ours are --camera-address, --version and --help; Qt takes its own
    // platform options from the same line. The last two need no display.
    const CommandLine line = ParseCommandLine(argc, argv);
    if (line.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (line.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    StartupOptions options;
    options.endpoints = CameraEndpointsOfRun(line, CameraAddressStore().Load());

    const std::unique_ptr<QApplication> application = MakeApplicationOrExit(argc, argv);
    // Wayland compositors match the windows to the installed desktop entry
    // (its name and icon) by this id.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
    sys::InstallQtDialogs();

    AppContext* context = AppContext::Instance();
    context->LoadConfig();

    Startup startup(*context, options);
    startup.Begin();
    // Such a signal closes the program as the close button does, so that a
    // recording is finished; the process then ends with the signal's status.
    sys::TerminationNotifier onTermination(termination, [&startup](int) { startup.Close(); });
    // The main window's close has joined every worker before the loop
    // ends; the windows and the context stay allocated until the process
    // ends, as they always have.
    const int code = startup.RunLoop();
    if (const int sig = termination.received()) {
        sys::EndWithSignal(sig);
    }
    return code;
}
