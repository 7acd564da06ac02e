/*
 * Stores ViewOptions and the WiFi camera's address in one settings file, through ReadUserSettings
 * and WriteUserSettings. Each boolean field is tied to a "group/key" name in kKeys, so Load and
 * Save walk the same table. Because writing merges new values into the existing keys, saving the
 * address keeps the view keys, and saving the view keeps the address.
 */
#include "ui/view_options.h"

#include "ui/user_settings.h"

#include <QString>

namespace {

struct Key {
    const char* name;
    bool ViewOptions::*field;
};

// The "view/" prefix makes WriteIni put these keys under a [view] header.
constexpr Key kKeys[] = {
    {"view/keepAspect", &ViewOptions::keepAspect},
    {"view/mirror", &ViewOptions::mirror},
    {"view/flip", &ViewOptions::flip},
    {"view/rotate180", &ViewOptions::rotate180},
    {"view/rotate90", &ViewOptions::rotate90},
    {"view/rotate270", &ViewOptions::rotate270},
};

constexpr char kAddressKey[] = "camera/address";

} // namespace

ViewOptionsStore::ViewOptionsStore(std::string path)
    : path_(std::move(path))
{
}

std::string ViewOptionsStore::DefaultPath()
{
    return UserSettingsPath("view.conf");
}

ViewOptions ViewOptionsStore::Load() const
{
    ViewOptions options;
    // An empty path gives the defaults without touching the disk.
    if (path_.empty()) {
        return options;
    }
    const std::map<QString, QString> settings = ReadUserSettings(path_, "view settings");
    for (const Key& key : kKeys) {
        // Only what Save writes counts; anything else keeps the default.
        const auto found = settings.find(QLatin1String(key.name));
        const QString value = found != settings.end() ? found->second : QString();
        // Only the exact words count: "1" or "True" leaves the field at its default.
        if (value == u"true" || value == u"false") {
            options.*key.field = value == u"true";
        }
    }
    return options;
}

bool ViewOptionsStore::Save(const ViewOptions& options) const
{
    std::vector<std::pair<QString, QVariant>> values;
    for (const Key& key : kKeys) {
        // Each bool is stored as a QVariant and written as "true" or "false", the only values Load
        // accepts.
        values.emplace_back(QLatin1String(key.name), options.*key.field);
    }
    return WriteUserSettings(path_, values, "view settings");
}

CameraAddressStore::CameraAddressStore(std::string path)
    : path_(std::move(path))
{
}

std::optional<std::string> CameraAddressStore::Load() const
{
    if (path_.empty()) {
        return std::nullopt;
    }
    const std::map<QString, QString> settings = ReadUserSettings(path_, "view settings");
    const auto found = settings.find(QLatin1String(kAddressKey));
    const QString value = found != settings.end() ? found->second : QString();
    // An empty value is treated as missing; its text is not checked in any other way.
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value.toStdString();
}

bool CameraAddressStore::Save(const std::string& address) const
{
    // With an empty path, WriteUserSettings returns false before writing anything.
    return WriteUserSettings(path_, {{QLatin1String(kAddressKey), QString::fromStdString(address)}}, "view settings");
}
