// The layout builder: parses a layout file (XML) from the resources and
// builds its control tree. The root element may be <Window> with the
// window's attributes, its fonts (<Font>) and default attributes
// (<Default>), followed by the root control; or the root control itself.
// A tag the toolkit does not know is offered to the callback; when that
// answers nullptr the tag and everything under it are left out.
#pragma once

#include "platform/dui/ui_types.h"

#include <QByteArray>

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

class CDialogBuilder {
public:
    // Builds layout file xml (read from the resources); the window's
    // attributes go to manager when parent is nullptr (a window's own
    // layout). Returns the root control (not yet attached), or nullptr.
    CControlUI* Create(const CDuiString& xml, IDialogBuilderCallback* callback = nullptr,
        CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // The same from the layout's text.
    CControlUI* CreateFromBytes(const QByteArray& xml, IDialogBuilderCallback* callback = nullptr,
        CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);

    // The control for a tag the toolkit knows, or nullptr.
    static CControlUI* CreateBuiltin(const QString& tag);
};

} // namespace DuiLib
