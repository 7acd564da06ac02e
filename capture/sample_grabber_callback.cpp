#include "capture/sample_grabber_callback.h"

#include "app/app_context.h"
#include "app/common.h"
#include "app/messages.h"
#include "media/bitmap_file.h"
#include "media/media_names.h"
#include "media/recording.h"
#include "media/shutter_sound.h"

SampleGrabberCallback::SampleGrabberCallback(AppContext& context)
    : playShutter(PlayShutterSound)
    , context_(context)
{
}

HRESULT SampleGrabberCallback::BufferCB(double sampleTime, const uint8_t* buffer, long length)
{
    const size_t bytes = length > 0 ? static_cast<size_t>(length) : 0;
    // Read without the lock to skip the encoding cheaply; the append checks
    // the writer again under frameLock.
    if (context_.recording && buffer != nullptr) {
        recordSample(sampleTime, buffer, bytes);
    }
    if (snapshotPending.load() == 0) {
        return S_FALSE;
    }
    if (buffer == nullptr) {
        return E_POINTER;
    }
    writeSnapshotBitmap(buffer, length);
    snapshotPending.store(0);
    return S_OK;
}

bool SampleGrabberCallback::wantsSample() const
{
    return context_.recording || snapshotPending.load() != 0;
}

void SampleGrabberCallback::recordSample(double captureTime, const uint8_t* buffer, size_t length)
{
    // A sample the encoder cannot read (8-bit palette, or shorter than its
    // format) is not recorded.
    if (EncodeSampleJpeg(format(), buffer, length, jpeg_)
        && RecordUsbFrame(context_, jpeg_, captureTime) == UsbFrameResult::Failed) {
        // The window ends the recording and tells why, at once.
        sys::PostMessage(notifyWindow.load(), WM_RECORDING_FAILED, 0, 0);
    }
}

int SampleGrabberCallback::writeSnapshotBitmap(const uint8_t* data, long length)
{
    if (playShutter) {
        playShutter();
    }
    const std::u16string path = PrepareMediaPath(context_.PictureFolder(), UsbSnapshotName(CurrentLocalTime()));
    const size_t bytes = length > 0 ? static_cast<size_t>(length) : 0;
    const bool written = WriteBitmapFile(WideToAnsi(path), format(), data, bytes);
    snapshots.add(path, written);
    sys::PostMessage(notifyWindow.load(), written ? WM_SNAPSHOT_SAVED : WM_SNAPSHOT_FAILED, 0, 0);
    return written ? 1 : 0;
}
