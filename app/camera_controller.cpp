#include "app/camera_controller.h"

CameraController::CameraController(AppContext& context, CameraKind& usb, CameraKind& wifi)
    : context_(context)
    , usb_(usb)
    , wifi_(wifi)
{
}

CameraController::~CameraController()
{
    sys::MutexLock guard(context_.frameLock);
    endRecording();
}

CameraKind* CameraController::kindInUse() const
{
    switch (mode()) {
    case CameraMode::Usb:
        return &usb_;
    case CameraMode::Wifi:
        return &wifi_;
    case CameraMode::None:
        break;
    }
    return nullptr;
}

bool CameraController::open(int32_t width, int32_t height)
{
    CameraKind* kind = kindInUse();
    if (kind == nullptr) {
        return false;
    }
    // The newest frame is of the camera before, or of this one before it
    // stopped: a recording started before the first new picture would begin
    // with it.
    context_.latestFrame.clear();
    const bool opened = kind->open(width, height);
    takeFormatName(*kind);
    return opened;
}

void CameraController::applyChosenFormat(const std::u16string& name)
{
    setCurrentFormatName(name);
    if (CameraKind* kind = kindInUse()) {
        kind->applyFormat(name);
        takeFormatName(*kind);
    }
}

void CameraController::takeFormatName(const CameraKind& kind)
{
    if (std::u16string name; kind.formatInUse(name)) {
        setCurrentFormatName(name);
    }
}

void CameraController::resizeVideo(int32_t width, int32_t height)
{
    if (CameraKind* kind = kindInUse()) {
        kind->resizeVideo(width, height);
    }
}

void CameraController::takeSnapshot()
{
    if (CameraKind* kind = kindInUse()) {
        kind->takeSnapshot();
    }
}

CameraControls* CameraController::imageControls() const
{
    CameraKind* kind = kindInUse();
    return kind != nullptr ? kind->imageControls() : nullptr;
}

RecordingResult CameraController::startRecording(const std::u16string& path)
{
    CameraKind* kind = kindInUse();
    if (kind == nullptr) {
        return RecordingResult::NoCamera;
    }
    return kind->startRecording(path) ? RecordingResult::Done : RecordingResult::Failed;
}

RecordingResult CameraController::stopRecording(const std::u16string&, RecordingEnd* ended)
{
    // Finished also when the camera has just gone (the watcher clears the
    // mode before the window hears of the loss): a stop must never leave
    // the file open behind a notice that says it was saved.
    const RecordingEnd end = endRecording();
    if (ended != nullptr) {
        *ended = end;
    }
    return kindInUse() == nullptr ? RecordingResult::NoCamera : RecordingResult::Done;
}

RecordingEnd CameraController::endRecording()
{
    // Each kind finishes what it may have opened; the one writer is closed
    // once, by whichever comes first (the other finds nothing open).
    const RecordingEnd usb = usb_.endRecording();
    const RecordingEnd wifi = wifi_.endRecording();
    return usb.closed ? usb : wifi;
}

FrameAppend CameraController::appendLatestFrame()
{
    CameraKind* kind = kindInUse();
    return kind != nullptr ? kind->appendLatestFrame() : FrameAppend::Nothing;
}

std::u16string CameraController::currentFormatName() const
{
    sys::MutexLock guard(nameLock_);
    return formatName_;
}

void CameraController::setCurrentFormatName(const std::u16string& name)
{
    sys::MutexLock guard(nameLock_);
    formatName_ = name;
}
