// Custom window messages by which workers reach the main window.
#pragma once

#include "platform/system/types.h"

// Offsets from WM_USER must stay distinct within this list; 109 and 112 are not taken here.
constexpr UINT WM_SELECT_PAGE = WM_USER + 100;
constexpr UINT WM_FILL_FORMATS = WM_USER + 101;
constexpr UINT WM_WIFI_CAMERA_FOUND = WM_USER + 102;
constexpr UINT WM_USB_CAMERA_LOST = WM_USER + 103;
constexpr UINT WM_WIFI_CAMERA_LOST = WM_USER + 104;
constexpr UINT WM_SET_WIFI = WM_USER + 105;
constexpr UINT WM_WIFI_FRAME = WM_USER + 106;
constexpr UINT WM_CAMERA_RECORD_START = WM_USER + 107;
constexpr UINT WM_CAMERA_RECORD_STOP = WM_USER + 108;
constexpr UINT WM_SET_ZOOM = WM_USER + 110;
constexpr UINT WM_InitLoad_OK = WM_USER + 111;
constexpr UINT WM_WIFI_SET_DONE = WM_USER + 113;
constexpr UINT WM_HIDE_VIDEO = WM_USER + 114;
constexpr UINT WM_UNHIDE_VIDEO = WM_USER + 115;
constexpr UINT WM_RESET_FRAME_COUNT = WM_USER + 116;
constexpr UINT WM_ACTIVATE_MAIN = WM_USER + 128;
// Counted from WM_APP, not WM_USER, so it cannot collide with the WM_USER values above even at the
// same offset.
constexpr UINT WM_GRAPH_EVENT = WM_APP + 100;
