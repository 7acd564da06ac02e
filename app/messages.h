// The custom window messages by which workers reach the main window, the
// splash and the camera selection window. One list, seen by both camera
// kinds (the USB capture posts graph events, the WiFi workers send camera
// found and lost) and by the windows that handle them, so that senders and
// handlers agree on every number; the numbers are the ones the windows have
// always used.
#pragma once

#include "platform/system/types.h"

// Main window.
constexpr UINT WM_SELECT_PAGE = WM_USER + 100; // 1124, sent: page index 0..3
constexpr UINT WM_FILL_FORMATS = WM_USER + 101; // 1125, sent: address of the format map
constexpr UINT WM_WIFI_CAMERA_FOUND = WM_USER + 102; // 1126, sent
constexpr UINT WM_USB_CAMERA_LOST = WM_USER + 103; // 1127, posted
constexpr UINT WM_WIFI_CAMERA_LOST = WM_USER + 104; // 1128, sent
constexpr UINT WM_SET_WIFI = WM_USER + 105; // 1129, posted
constexpr UINT WM_WIFI_FRAME = WM_USER + 106; // 1130, posted, one at a time: the newest frame waits in the receiver
constexpr UINT WM_CAMERA_RECORD_START = WM_USER + 107; // 1131, sent
constexpr UINT WM_CAMERA_RECORD_STOP = WM_USER + 108; // 1132, sent
constexpr UINT WM_SET_ZOOM = WM_USER + 110; // 1134, sent: zoom level 0..4
constexpr UINT WM_WIFI_SET_DONE = WM_USER + 113; // 1137, sent
constexpr UINT WM_HIDE_VIDEO = WM_USER + 114; // 1138, from any sender
constexpr UINT WM_UNHIDE_VIDEO = WM_USER + 115; // 1139, from any sender
constexpr UINT WM_RESET_FRAME_COUNT = WM_USER + 116; // 1140, sent
constexpr UINT WM_SNAPSHOT_FAILED = WM_USER + 117; // 1141, posted: a snapshot could not be written (disk full...)
constexpr UINT WM_SNAPSHOT_SAVED = WM_USER + 118; // 1142, posted: a snapshot was written
constexpr UINT WM_NO_PICTURE = WM_USER + 119; // 1143, posted: the camera's snapshot button, while no picture comes
constexpr UINT WM_RECORDING_FAILED = WM_USER + 125; // 1149, posted: the recording's file refused a frame (disk full...)
constexpr UINT WM_RECORDING_NEXT_FILE = WM_USER + 133; // 1157, posted: the WiFi recording's pictures changed size
constexpr UINT WM_ACTIVATE_MAIN = WM_USER + 128; // 1152, from any sender
constexpr UINT WM_GRAPH_EVENT = WM_APP + 100; // 32868, posted by the capture graph

// Splash window: the start-up worker is done.
constexpr UINT WM_InitLoad_OK = WM_USER + 111; // 1135, sent
// Camera selection window: the device list changed.
constexpr UINT WM_REFRESH_DEVICES = WM_USER + 112; // 1136, posted: address of the chosen index / of the device list
