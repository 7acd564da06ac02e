/*
 * Dispatches a notification through a chain of static tables, each holding type, optional control
 * name and handler entries and linking to its base class's table through a function pointer.
 * NotifyPump first offers the message to a pump registered under the message's virtual-window
 * name, then falls back to this pump's own chain. Within a chain the first matching entry runs and
 * dispatch stops there.
 */
#include "platform/dui/notify.h"

#include "platform/dui/control.h"

namespace DuiLib {

bool CNotifyPump::AddVirtualWnd(const CDuiString& name, CNotifyPump* pump)
{
    if (pump == nullptr || name.empty()) {
        return false;
    }
    // emplace keeps an existing registration, so a second pump under the same name is refused and
    // false returned.
    return m_VirtualWndMap.emplace(name, pump).second;
}

bool CNotifyPump::RemoveVirtualWnd(const CDuiString& name)
{
    return m_VirtualWndMap.erase(name) != 0;
}

const DUI_MSGMAP* CNotifyPump::GetThisMessageMap()
{
    static const DUI_MSGMAP_ENTRY entries[] = {{nullptr, nullptr, nullptr}};
    // The root table has no base and no entries, so walking the chain ends here.
    static const DUI_MSGMAP map = {nullptr, entries, 0};
    return &map;
}

const DUI_MSGMAP* CNotifyPump::GetMessageMap() const
{
    return GetThisMessageMap();
}

bool CNotifyPump::LoopDispatch(TNotifyUI& msg)
{
    const std::u16string senderName = msg.pSender != nullptr ? msg.pSender->GetName() : std::u16string();
    for (const DUI_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (size_t i = 0; i < map->nEntries; ++i) {
            const DUI_MSGMAP_ENTRY& e = map->lpEntries[i];
            if (msg.sType != e.sMsgType) {
                continue;
            }
            if (e.sCtrlName != nullptr && senderName != e.sCtrlName) {
                continue;
            }
            e.pfn(this, msg);
            return true;
        }
        // A table that names itself as its own base would otherwise be walked forever.
        if (map->pfnGetBaseMap == nullptr || map->pfnGetBaseMap() == map) {
            break;
        }
    }
    return false;
}

bool CNotifyPump::NotifyPump(TNotifyUI& msg)
{
    if (!msg.sVirtualWnd.empty()) {
        auto it = m_VirtualWndMap.find(msg.sVirtualWnd);
        if (it != m_VirtualWndMap.end() && it->second->LoopDispatch(msg)) {
            return true;
        }
    }
    return LoopDispatch(msg);
}

} // namespace DuiLib
