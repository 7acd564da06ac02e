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
    if (path_.empty()) {
        return false;
    }
    const std::string folder = path_.substr(0, path_.rfind('/'));
    if (!sys::CreateFolders(folder, 0700)) {
        sys::DebugPrintf("view settings: cannot make the folder %s", folder.c_str());
        return false;
    }
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    for (const Key& key : kKeys) {
        settings.setValue(QLatin1String(key.name), options.*key.field);
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        sys::DebugPrintf("view settings: cannot write %s", path_.c_str());
        return false;
    }
    return true;
}
