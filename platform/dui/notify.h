// Notification tables and their pump.
//
// A window or page class declares a static table that pairs a notification
// type (optionally with a control name) with a member handler:
//
//   class PageSetting : public DuiLib::CNotifyPump {
//       DUI_DECLARE_MESSAGE_MAP()
//       void OnClick(DuiLib::TNotifyUI& msg);
//   };
//   DUI_BEGIN_MESSAGE_MAP(PageSetting, DuiLib::CNotifyPump)
//   DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
//   DUI_END_MESSAGE_MAP()
//
// The pump looks a notification up in its own table, then in the base
// class's. A pump may register other pumps under virtual-window names: a
// notification whose sender lies under such a name goes to that pump first,
// and to the owner's table when the page has no entry for it.
#pragma once

#include "platform/dui/ui_types.h"

#include <cstddef>
#include <map>

namespace DuiLib {

inline constexpr LPCTSTR DUI_MSGTYPE_CLICK = u"click";
inline constexpr LPCTSTR DUI_MSGTYPE_SELECTCHANGED = u"selectchanged";
inline constexpr LPCTSTR DUI_MSGTYPE_TIMER = u"timer";
inline constexpr LPCTSTR DUI_MSGTYPE_WINDOWINIT = u"windowinit";
inline constexpr LPCTSTR DUI_MSGTYPE_KILLFOCUS = u"killfocus";
inline constexpr LPCTSTR DUI_MSGTYPE_SETFOCUS = u"setfocus";
inline constexpr LPCTSTR DUI_MSGTYPE_ITEMSELECT = u"itemselect";
inline constexpr LPCTSTR DUI_MSGTYPE_TEXTCHANGED = u"textchanged";
inline constexpr LPCTSTR DUI_MSGTYPE_RETURN = u"return";
inline constexpr LPCTSTR DUI_MSGTYPE_DROPDOWN = u"dropdown";

class CNotifyPump;

struct DUI_MSGMAP_ENTRY {
    LPCTSTR sMsgType;
    LPCTSTR sCtrlName; // nullptr: any sender
    void (*pfn)(CNotifyPump* pump, TNotifyUI& msg);
};

struct DUI_MSGMAP {
    const DUI_MSGMAP* (*pfnGetBaseMap)();
    const DUI_MSGMAP_ENTRY* lpEntries;
    size_t nEntries;
};

class CNotifyPump {
public:
    virtual ~CNotifyPump() = default;

    bool AddVirtualWnd(const CDuiString& name, CNotifyPump* pump);
    bool RemoveVirtualWnd(const CDuiString& name);
    // Routes msg to the page of its virtual window, or to this pump's table.
    // True when some handler took it.
    bool NotifyPump(TNotifyUI& msg);

    static const DUI_MSGMAP* GetThisMessageMap();

    virtual const DUI_MSGMAP* GetMessageMap() const;

protected:
    // Runs the first entry for msg in this pump's table chain.
    bool LoopDispatch(TNotifyUI& msg);

private:
    std::map<CDuiString, CNotifyPump*> m_VirtualWndMap;
};

} // namespace DuiLib

// Declares the table; leaves the class's access public.
#define DUI_DECLARE_MESSAGE_MAP()                                                                                      \
public:                                                                                                                \
    static const DuiLib::DUI_MSGMAP* GetThisMessageMap();                                                              \
    const DuiLib::DUI_MSGMAP* GetMessageMap() const override;

#define DUI_BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                     \
    const DuiLib::DUI_MSGMAP* theClass::GetMessageMap() const                                                          \
    {                                                                                                                  \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const DuiLib::DUI_MSGMAP* theClass::GetThisMessageMap()                                                            \
    {                                                                                                                  \
        using ThisClass = theClass;                                                                                    \
        using BaseClass = baseClass;                                                                                   \
        static const DuiLib::DUI_MSGMAP_ENTRY entries[] = {
#define DUI_ON_MSGTYPE(msgType, memberFn)                                                                              \
    {msgType, nullptr,                                                                                                 \
        [](DuiLib::CNotifyPump* pump, DuiLib::TNotifyUI& msg) { static_cast<ThisClass*>(pump)->memberFn(msg); }},

#define DUI_ON_MSGTYPE_CTRNAME(msgType, ctrName, memberFn)                                                             \
    {msgType, ctrName,                                                                                                 \
        [](DuiLib::CNotifyPump* pump, DuiLib::TNotifyUI& msg) { static_cast<ThisClass*>(pump)->memberFn(msg); }},

#define DUI_ON_CLICK_CTRNAME(ctrName, memberFn) DUI_ON_MSGTYPE_CTRNAME(DuiLib::DUI_MSGTYPE_CLICK, ctrName, memberFn)

#define DUI_END_MESSAGE_MAP()                                                                                          \
    {                                                                                                                  \
        nullptr, nullptr, nullptr                                                                                      \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const DuiLib::DUI_MSGMAP map                                                                                \
        = {&BaseClass::GetThisMessageMap, entries, sizeof(entries) / sizeof(entries[0]) - 1};                          \
    return &map;                                                                                                       \
    }
