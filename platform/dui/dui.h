// The window toolkit: everything a window of the system includes.
#pragma once

#include "platform/dui/builder.h"
#include "platform/dui/containers.h"
#include "platform/dui/control.h"
#include "platform/dui/controls.h"
#include "platform/dui/list.h"
#include "platform/dui/notify.h"
#include "platform/dui/paint_manager.h"
#include "platform/dui/window.h"
