// The result codes the capture operations pass up, with the values callers
// and stored constants expect.
#pragma once

#include <cerrno>
#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// No video input device, or no device with the path asked for.
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
// The graph is not built yet (running, or asking for its media type, before
// the source is connected).
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);

// The device may not be opened by this user (EACCES, EPERM: not in the group
// that owns the node).
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
// The device is in use by another program (EBUSY).
constexpr HRESULT E_DEVICE_IN_USE = static_cast<HRESULT>(0x800700AAu);

// The result of a device call that failed with error: the two failures a
// user can act on by name, any other as E_FAIL.
constexpr HRESULT ResultOfErrno(int error)
{
    return error == EACCES || error == EPERM ? E_ACCESSDENIED : error == EBUSY ? E_DEVICE_IN_USE : E_FAIL;
}

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// Graph event: the capture device was removed (second parameter 0) while the
// graph used it.
constexpr long EC_DEVICE_LOST = 31;
