#include "ui/startup.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "ui/custom_controls.h"
#include "ui/win_init_load.h"
#include "ui/win_main_dlg.h"
#include "wifi/camera_presence.h"
#include "wifi/probe.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

using namespace DuiLib;

namespace {

// Visible, caption, system menu, sizing border and minimise box; the window
// base drops the caption, so the layout draws the whole window.
constexpr DWORD kTopLevelStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

// What Qt says while the application object is made: kept back, and
// written out only when a window can be had.
struct HeldMessage {
    QtMsgType type;
    QString text;
};
std::vector<HeldMessage>* heldMessages = nullptr; // main thread, while the application object is made

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        heldMessages->push_back({type, qFormatLogMessage(type, context, text)});
        return;
    }
    // The platform plugin gave up: no display. Qt would abort next, which
    // the crash handler would take for a crash.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string line = "zuva: no display to show the window on (";
    if ((display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0)) {
        line += "DISPLAY and WAYLAND_DISPLAY are not set";
    } else {
        line += std::string("DISPLAY=") + (display != nullptr ? display : "")
            + ", WAYLAND_DISPLAY=" + (wayland != nullptr ? wayland : "") + " cannot be opened";
    }
    line += "); start it in a desktop session, or over ssh with X forwarding (ssh -X)\n";
    // Nothing of this process is worth finishing: no window was made.
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(1);
}

} // namespace

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine line;
    const std::string option = wifi::kCameraAddressOption;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == option) {
            // The option without a value is refused like a wrong one.
            line.cameraAddress = i + 1 < argc ? std::string(argv[++i]) : std::string();
        } else if (argument.rfind(option + "=", 0) == 0) {
            line.cameraAddress = argument.substr(option.size() + 1);
        }
    }
    return line;
}

const char* UsageText()
{
    return "Usage: zuva [--camera-address A.B.C.D]\n"
           "\n"
           "  --camera-address A.B.C.D  the WiFi camera's IPv4 address for this run\n"
           "  --version                 print the version and end\n"
           "  --help                    print this and end\n"
           "\n"
           "The WiFi camera's address is, in this order: the option above, the environment\n"
           "variable ZUVA_CAMERA_ADDRESS, the address set in the window (\"WiFi camera address...\"\n"
           "in the picture's menu), the built-in " ZUVA_CAMERA_ADDRESS ".\n";
}

const char* ProgramVersion()
{
    return ZUVA_VERSION;
}

std::string VersionText()
{
    return std::string("zuva ") + ProgramVersion() + "\n";
}

wifi::CameraEndpoints CameraEndpointsOfRun(const CommandLine& line, const std::optional<std::string>& stored)
{
    wifi::CameraAddressSources sources;
    sources.option = line.cameraAddress;
    if (const char* variable = std::getenv(wifi::kCameraAddressVariable); variable != nullptr && *variable != 0) {
        sources.variable = std::string(variable);
    }
    sources.stored = stored;
    std::vector<std::string> refused;
    const wifi::CameraAddressChoice choice = wifi::ChooseCameraAddress(sources, refused);
    for (const std::string& why : refused) {
        std::fprintf(stderr, "zuva: %s; it is not used\n", why.c_str());
    }
    if (!refused.empty() || choice.address != wifi::kCameraAddress) {
        std::fprintf(
            stderr, "zuva: the WiFi camera is looked for at %s (%s)\n", choice.address.c_str(), choice.source.c_str());
    }
    wifi::CameraEndpoints endpoints;
    endpoints.address = choice.address;
    return endpoints;
}

std::unique_ptr<QApplication> MakeApplicationOrExit(int& argc, char** argv)
{
    std::vector<HeldMessage> held;
    heldMessages = &held;
    const QtMessageHandler before = qInstallMessageHandler(HoldMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(before);
    heldMessages = nullptr;
    for (const HeldMessage& message : held) {
        std::fprintf(stderr, "%s\n", qPrintable(message.text));
    }
    return application;
}

int StartupWorker(
    WinInitLoad& splash, WinMainDlg& mainWindow, const std::function<bool()>& probe, wifi::TransferAbort* abort)
{
    CHttpMjpegData& receiver = mainWindow.wifiCamera.stream;
    const std::function<bool()> probeOfCamera = probe ? probe : [&receiver, abort] {
        const wifi::CameraEndpoints camera = receiver.endpoints();
        return probeCamera(camera.address, camera.httpPort, abort);
    };
    mainWindow.camera.modes.settleWifiPresence(
        probeOfCamera, [&] { return mainWindow.session.identity().ask(receiver.endpoints(), nullptr, abort); });
    sys::SendMessage(splash.GetHWND(), WM_InitLoad_OK, 0, 0);
    return 1;
}

Startup::Startup(AppContext& context, StartupOptions options)
    : context_(context)
    , options_(std::move(options))
{
}

Startup::~Startup()
{
    JoinWorker();
}

void Startup::JoinWorker()
{
    if (!worker_.joinable()) {
        return;
    }
    // A worker still waiting for the splash's answer is released at once;
    // one still probing is called off.
    probeAbort_.abort();
    if (context_.splashWindow != nullptr) {
        context_.splashWindow->BeginClose();
    }
    worker_.join();
}

void Startup::Begin()
{
    context_.splashWindow = new WinInitLoad(context_);
    context_.mainWindow = new WinMainDlg(context_, options_.endpoints, options_.probe);
    WinInitLoad* splash = context_.splashWindow;
    WinMainDlg* main = context_.mainWindow;

    CPaintManagerUI::SetInstance();
    splash->Create(nullptr, u"WinInitLoad", kTopLevelStyle, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    splash->CenterWindow();

    probeAbort_.reset();
    worker_ = std::thread(
        [this, splash, main, probe = options_.probe] { StartupWorker(*splash, *main, probe, &probeAbort_); });

    auto* spinner = dynamic_cast<CLoadingUI*>(splash->GetPaintManager()->FindControl(u"loading_init"));
    if (spinner != nullptr && !spinner->IsStarted()) {
        spinner->Start();
    }
    splash->ShowWindow(true, true);

    main->Create(nullptr, u"ZUVA", kTopLevelStyle, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    main->CenterWindow();
    main->ShowWindow(false, false);
}

void Startup::Close()
{
    if (closing_) {
        return;
    }
    bool dismissed = false;
    // Bounded: a widget that refuses to close must not hold the close up.
    for (int i = 0; i < 8; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            break;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        dismissed = true;
    }
    // Their loops return once this handler has; a timer fires only from a
    // later pass of the loop. After a second the close goes on regardless.
    constexpr int kMostTries = 20;
    if (dismissed && ++closeTries_ < kMostTries) {
        if (!closeAgain_) {
            closeAgain_ = std::make_unique<QTimer>();
            closeAgain_->setSingleShot(true);
            QObject::connect(closeAgain_.get(), &QTimer::timeout, [this] { Close(); });
        }
        closeAgain_->start(50);
        return;
    }
    closing_ = true;
    // A start-up worker still probing is called off, one still waiting for
    // the splash released; the splash goes with the main window.
    probeAbort_.abort();
    if (WinInitLoad* splash = context_.splashWindow) {
        splash->BeginClose();
        splash->ShowWindow(false, false);
    }
    if (WinMainDlg* main = context_.mainWindow) {
        main->CloseProgram();
    } else {
        DuiLib::PostQuitMessage(0);
    }
}

int Startup::RunLoop()
{
    const int code = CPaintManagerUI::MessageLoop();
    JoinWorker();
    return code;
}
