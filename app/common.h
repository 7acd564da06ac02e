// Text and path functions the whole system shares.
#pragma once

#include "platform/system/message_target.h"

#include <cstdarg>
#include <string>

// Folder of the running executable, ending in "/".
std::u16string GetModuleDirectory();

// The desktop id of the program: its desktop entry, icon and AppStream
// metainfo are installed under this name, and its windows carry it.
inline constexpr char kDesktopId[] = ZUVA_DESKTOP_ID;

// config.cfg beside the executable where the user may write there (a build
// folder keeps its settings), else in the user's configuration folder
// ($XDG_CONFIG_HOME/zuva/, made when missing). An installed copy always
// uses the user's folder, also when run by root, who may write anywhere.
std::u16string ConfigFilePath();

// The system's byte strings at its edges (files, URLs, paths) are UTF-8; its
// wide strings are UTF-16. Ill-formed input becomes U+FFFD, as the platform
// substitutes.
std::u16string AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::u16string& text);

// Formats text (printf-style; %s takes UTF-8 text) into at most 1022
// characters and shows it in a modal box titled "Message" with an OK button
// and the error icon.
void ShowErrorBox(HWND owner, const char16_t* format, ...);

// The formatting step of ShowErrorBox, apart so that it can be checked.
std::u16string FormatErrorText(const std::u16string& format, va_list args);
