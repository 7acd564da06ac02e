/*
 * Makes unknown skin tags yield no control and shows the window modally.
 */
#include "ui/win_dui_base.h"

DuiLib::CControlUI* WinDuiBase::CreateControl(DuiLib::LPCTSTR)
{
    return nullptr;
}

UINT WinDuiBase::RunModal()
{
    return ShowModal();
}
