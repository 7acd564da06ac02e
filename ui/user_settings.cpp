#include "ui/user_settings.h"

#include "platform/system/debug.h"
#include "platform/system/paths.h"

#include <QSettings>

std::string UserSettingsPath(const char* name)
{
    const std::string folder = sys::UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

bool WriteUserSettings(
    const std::string& path, const std::vector<std::pair<QString, QVariant>>& values, const char* what)
{
    if (path.empty()) {
        return false;
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!sys::CreateFolders(folder, 0700)) {
        sys::DebugPrintf("%s: cannot make the folder %s", what, folder.c_str());
        return false;
    }
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    for (const auto& [key, value] : values) {
        settings.setValue(key, value);
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        sys::DebugPrintf("%s: cannot write %s", what, path.c_str());
        return false;
    }
    return true;
}
