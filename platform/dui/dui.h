// The window toolkit: everything a window of the system includes.
//
// A window class derives from WindowImplBase and names its class
// (GetWindowClassName), its layout file (GetSkinFile) and where layouts come
// from (GetResourceType: UILIB_ZIPRESOURCE with GetResourceID 129 for the
// archive embedded as "ZIPRES"). Its own layout tags are answered by
// CreateControl; notifications reach the table declared with
// DUI_DECLARE_MESSAGE_MAP, and pages register as virtual windows with
// AddVirtualWnd. Every message, custom or system, passes HandleMessage.
//
// The process creates its QApplication first, then windows with Create, and
// runs CPaintManagerUI::MessageLoop until PostQuitMessage. A modal window is
// run with ShowModal; it ends on a close request posted to it (Close).
//
// Extending the toolkit: a container that builds a nested layout with a
// factory derives from CChildLayoutUI and calls BuildChild from DoInit; a
// control hosting a native child window derives from CNativeWindowUI.
#pragma once

#include "platform/dui/builder.h"
#include "platform/dui/containers.h"
#include "platform/dui/control.h"
#include "platform/dui/controls.h"
#include "platform/dui/list.h"
#include "platform/dui/notify.h"
#include "platform/dui/paint_manager.h"
#include "platform/dui/window.h"
