// Settings files of the user's own beside config.cfg's folder
// ($XDG_CONFIG_HOME/zuva/), one per concern (view.conf, capture.conf), so
// that config.cfg keeps exactly the keys it has always had.
#pragma once

#include <QString>
#include <QVariant>

#include <string>
#include <utility>
#include <vector>

// $XDG_CONFIG_HOME/zuva/name (else ~/.config/zuva/name), or empty without a
// user folder.
std::string UserSettingsPath(const char* name);

// Writes the keys and values into the file at path, its folder made when
// missing; false, and a line "what: ..." in the diagnostics, when they
// cannot be written.
bool WriteUserSettings(
    const std::string& path, const std::vector<std::pair<QString, QVariant>>& values, const char* what);
