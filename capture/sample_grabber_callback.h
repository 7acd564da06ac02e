// What the USB capture path does with each sample it delivers: encode it
// for a running recording, and write it as a bitmap when a snapshot is
// pending.
//
// Threads: BufferCB runs on the capture streaming thread. snapshotPending is
// raised by any thread (takeSnapshot) and cleared here. The frame size and
// depth are written by the graph building while the graph is stopped.
#pragma once

#include "media/jpeg_encoder.h"
#include "media/snapshot_reports.h"
#include "platform/capture/capture_graph.h"
#include "platform/capture/result_codes.h"
#include "platform/system/message_target.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class AppContext;

class SampleGrabberCallback : public capture::SampleGrabberCB {
public:
    explicit SampleGrabberCallback(AppContext& context);
    SampleGrabberCallback(const SampleGrabberCallback&) = delete;
    SampleGrabberCallback& operator=(const SampleGrabberCallback&) = delete;

    // One sample of length bytes, captured at sampleTime (steady seconds).
    // S_OK after writing a snapshot, S_FALSE when none was pending,
    // E_POINTER when one was pending but there is no buffer (the request
    // then waits for the next sample). A recording that cannot write a frame
    // is told to notifyWindow (WM_RECORDING_FAILED).
    HRESULT BufferCB(double sampleTime, const uint8_t* buffer, long length) override;
    // A sample is wanted while a recording runs or a snapshot is pending;
    // otherwise BufferCB would return S_FALSE at once, and the graph spares
    // the conversion.
    bool wantsSample() const override;

    // Plays the shutter sound and writes the sample as
    // pictureFolder/YYYY-MM-DD-hh-mmssmmm.bmp, whole or not at all. 1 when
    // the file was written. The outcome goes to snapshots, and
    // WM_SNAPSHOT_SAVED or WM_SNAPSHOT_FAILED to notifyWindow.
    int writeSnapshotBitmap(const uint8_t* data, long length);

    std::atomic<int> snapshotPending {0};
    // Of the grabber's connected media type: a positive height means rows
    // bottom-up. The depth is the one the grabber was asked for.
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t bitDepth = 32;
    // The shutter sound; replaceable so that tests can count it.
    std::function<void()> playShutter;
    // Told of snapshots written or not, and of a recording that cannot go
    // on: the main window.
    std::atomic<HWND> notifyWindow {nullptr};
    SnapshotReports snapshots;

private:
    void recordSample(double captureTime, const uint8_t* buffer, size_t length);
    SampleFormat format() const { return SampleFormat {frameWidth, frameHeight, bitDepth}; }

    AppContext& context_;
    std::string jpeg_; // reused for every recorded frame; streaming thread only
};
