#include "ui/view_options.h"

#include "platform/system/debug.h"
#include "platform/system/paths.h"

#include <QSettings>
#include <QString>

namespace {

struct Key {
    const char* name;
    bool ViewOptions::*field;
};

constexpr Key kKeys[] = {
    {"view/keepAspect", &ViewOptions::keepAspect},
    {"view/mirror", &ViewOptions::mirror},
    {"view/flip", &ViewOptions::flip},
    {"view/rotate180", &ViewOptions::rotate180},
};

constexpr char kAddressKey[] = "camera/address";

// The folder of path made when missing; false, and a line in the
// diagnostics, when it cannot be.
bool MakeFolderOf(const std::string& path)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!sys::CreateFolders(folder, 0700)) {
        sys::DebugPrintf("view settings: cannot make the folder %s", folder.c_str());
        return false;
    }
    return true;
}

// Written out at once; false, and a line in the diagnostics, on failure.
bool Written(QSettings& settings, const std::string& path)
{
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        sys::DebugPrintf("view settings: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

} // namespace

ViewOptionsStore::ViewOptionsStore(std::string path)
    : path_(std::move(path))
{
}

std::string ViewOptionsStore::DefaultPath()
{
    const std::string folder = sys::UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/view.conf";
}

ViewOptions ViewOptionsStore::Load() const
{
    ViewOptions options;
    if (path_.empty()) {
        return options;
    }
    const QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    for (const Key& key : kKeys) {
        // Only what Save writes counts; anything else keeps the default.
        const QString value = settings.value(QLatin1String(key.name)).toString();
        if (value == u"true" || value == u"false") {
            options.*key.field = value == u"true";
        }
    }
    return options;
}

bool ViewOptionsStore::Save(const ViewOptions& options) const
{
    if (path_.empty() || !MakeFolderOf(path_)) {
        return false;
    }
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    for (const Key& key : kKeys) {
        settings.setValue(QLatin1String(key.name), options.*key.field);
    }
    return Written(settings, path_);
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
    const QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    const QString value = settings.value(QLatin1String(kAddressKey)).toString();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value.toStdString();
}

bool CameraAddressStore::Save(const std::string& address) const
{
    if (path_.empty() || !MakeFolderOf(path_)) {
        return false;
    }
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    settings.setValue(QLatin1String(kAddressKey), QString::fromStdString(address));
    return Written(settings, path_);
}
