// Settings files of the user's own beside config.cfg's folder
// ($XDG_CONFIG_HOME/zuva/), one per concern (view.conf, capture.conf), so
// that config.cfg keeps exactly the keys it has always had.
#pragma once

#include <QString>
#include <QVariant>

#include <map>
#include <string>
#include <utility>
#include <vector>

// $XDG_CONFIG_HOME/zuva/name (else ~/.config/zuva/name), or empty without a
// user folder.
std::string UserSettingsPath(const char* name);

// A settings file is a few lines; anything far larger is not ours.
constexpr size_t kMaxUserSettingsBytes = 64 * 1024;

// The values of the file at path by key ("group/key", as written below);
// none when it is missing. A file that cannot be used (a FIFO or device in
// its place, too large, unreadable) is told in the diagnostics ("what: ...")
// and read as none: it must not hold the window up. Lines that are not
// "key=value" or "[group]" are passed over.
std::map<QString, QString> ReadUserSettings(const std::string& path, const char* what);

// Writes the keys and values into the file at path, the file's other keys
// kept, its folder made when missing. The file is replaced whole, so that a
// full disk leaves the old one; one that could not be used is first kept
// aside as path + ".bad". False, and a line "what: ..." in the diagnostics, when they
// cannot be written.
bool WriteUserSettings(
    const std::string& path, const std::vector<std::pair<QString, QVariant>>& values, const char* what);
