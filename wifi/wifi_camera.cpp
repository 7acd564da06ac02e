#include "wifi/wifi_camera.h"

#include "app/common.h"
#include "media/media_names.h"
#include "media/recording.h"
#include "media/shutter_sound.h"
#include "wifi/jpeg_decoder.h"

WifiCamera::WifiCamera(AppContext& context, wifi::CameraEndpoints endpoints)
    : stream(context, std::move(endpoints))
    , playShutter(PlayShutterSound)
    , context_(context)
{
}

WifiCamera::~WifiCamera()
{
    stream.stop();
}

bool WifiCamera::open(int32_t, int32_t)
{
    stream.restart();
    return true;
}

void WifiCamera::applyFormat(const std::u16string&)
{
    if (startResolutionChange) {
        startResolutionChange();
    }
}

bool WifiCamera::formatInUse(std::u16string&) const
{
    return false;
}

void WifiCamera::takeSnapshot()
{
    const std::u16string path = PrepareMediaPath(context_.PictureFolder(), WifiSnapshotName(CurrentLocalTime()));
    {
        sys::MutexLock guard(snapshotLock_);
        // The receiver reads the path once it sees the flag, so the path
        // goes first and is never replaced while a snapshot is pending.
        if (!stream.snapshotPending.load(std::memory_order_acquire)) {
            stream.snapshotPath = WideToAnsi(path);
            stream.snapshotPending.store(true, std::memory_order_release);
        }
    }
    // The sound answers the request, before the frame is saved.
    if (playShutter) {
        playShutter();
    }
}

bool WifiCamera::startRecording(const std::u16string& path)
{
    stream.aviPath = WideToAnsi(path);
    // Before the first picture the size is not known: the first frame
    // appended tells it.
    return OpenRecording(context_, stream.aviPath, {stream.frameWidth, stream.frameHeight, kWifiRecordingFps});
}

RecordingEnd WifiCamera::endRecording()
{
    return CloseRecording(context_);
}

FrameAppend WifiCamera::appendLatestFrame()
{
    const ActiveRecording* recording = context_.recordingFile.get();
    if (recording == nullptr || recording->paced) {
        return FrameAppend::Nothing;
    }
    // Held, not copied, for the append: the receiver publishes the next
    // frame meanwhile into another buffer.
    LatestFrame::Frame frame = context_.latestFrame.newest();
    // An empty chunk would count as a frame of nothing.
    if (!frame || frame->empty()) {
        return FrameAppend::Nothing;
    }
    const void* data = frame->data();
    const size_t bytes = frame->size();
    const auto size = readJpegSize(data, bytes);
    FrameAppend appended = FrameAppend::Failed;
    if (!size) {
        // The painter shows nothing of it either; the file keeps the time.
        appended = AppendRecordingFrame(context_, data, bytes) ? FrameAppend::Appended : FrameAppend::Failed;
    } else {
        appended = AppendSizedRecordingFrame(context_, data, bytes, size->width, size->height);
    }
    context_.latestFrame.giveBack(frame);
    return appended;
}
