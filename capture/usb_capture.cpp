#include "capture/usb_capture.h"

HRESULT UsbCapture::openDefault(int32_t, int32_t, int32_t)
{
    return E_FAIL;
}
