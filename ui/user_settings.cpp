/*
 * Keeps small INI-style settings files under the user's configuration folder. ReadFile loads a
 * file of bounded size and turns it into a map from "group/key" to text, flagging a file that is
 * present but cannot be used. WriteUserSettings reads the existing keys, moves an unusable file
 * aside, lays the new values over the old ones and replaces the whole file with WriteIni's text.
 * ParseIni and WriteIni mirror each other: keys outside any group are written under [General], and
 * that group is read back as no group.
 */
#include "ui/user_settings.h"

#include "platform/system/debug.h"
#include "platform/system/fd_io.h"
#include "platform/system/paths.h"

#include <cerrno>
#include <cstring>

namespace {

// The file's keys, in the INI form QSettings writes and earlier versions of
// these files were written in: "[group]" lines, then "key=value" lines; keys
// of the group "General" stand alone.
std::map<QString, QString> ParseIni(const std::string& bytes)
{
    std::map<QString, QString> values;
    QString group;
    // The file is decoded as UTF-8 and split on line feeds; trimmed also drops a carriage return.
    // For example, "[view]" followed by "mirror = true" gives the key "view/mirror" with the value
    // "true".
    for (const QString& raw : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2).trimmed();
            // [General] in any letter case means no group, matching what WriteIni writes for
            // ungrouped keys.
            if (group.compare(u"General", Qt::CaseInsensitive) == 0) {
                group.clear();
            }
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // A line with no '=' (index -1) or with an empty key ("=x", index 0) is skipped.
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        // Quotes are removed only when they are at both ends, so "\"a\"" becomes a, while a lone
        // quote stays.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) {
            value = value.mid(1, value.size() - 2);
        }
        // If a key appears twice, the later line wins.
        values[group.isEmpty() ? key : group + u'/' + key] = value;
    }
    return values;
}

std::string WriteIni(const std::map<QString, QString>& values)
{
    // Keys without a group first, then each group once, in key order.
    std::string text;
    QString group;
    bool first = true;
    // Keys that share a "group/" prefix are adjacent in the sorted map, so in the grouped pass
    // each header is written once.
    for (const bool grouped : {false, true}) {
        for (const auto& [key, value] : values) {
            const qsizetype slash = key.indexOf(u'/');
            if ((slash >= 0) != grouped) {
                continue;
            }
            const QString of = grouped ? key.left(slash) : QStringLiteral("General");
            if (first || of != group) {
                // Only headers after the first get a blank line before them.
                text += (first ? "[" : "\n[") + of.toStdString() + "]\n";
                group = of;
                first = false;
            }
            text += (grouped ? key.mid(slash + 1) : key).toStdString() + "=" + value.toStdString() + "\n";
        }
    }
    return text;
}

struct Read {
    std::map<QString, QString> values;
    bool unusable = false;
};

Read ReadFile(const std::string& path, const char* what)
{
    Read read;
    // The read is capped at kMaxUserSettingsBytes; any kind other than Unusable or Read leaves the
    // map empty and unusable false.
    const sys::OutsideFile file = sys::ReadOutsideFile(path, kMaxUserSettingsBytes);
    if (file.kind == sys::OutsideFile::Unusable) {
        read.unusable = true;
        sys::DebugPrintf(
            "%s: %s cannot be read (%s); it is not used", what, path.c_str(), sys::UnusableReason(file.error).c_str());
    } else if (file.kind == sys::OutsideFile::Read) {
        read.values = ParseIni(file.bytes);
    }
    return read;
}

} // namespace

std::string UserSettingsPath(const char* name)
{
    const std::string folder = sys::UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

std::map<QString, QString> ReadUserSettings(const std::string& path, const char* what)
{
    // An empty path means there is no user folder: nothing is read and no diagnostic is written.
    return path.empty() ? std::map<QString, QString>() : ReadFile(path, what).values;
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
    // The existing keys are read first, so keys this call does not set are kept.
    Read kept = ReadFile(path, what);
    if (kept.unusable) {
        // An unusable file is moved aside before anything is written; if the move fails, the file
        // is not overwritten.
        if (sys::KeepAsBad(path)) {
            sys::DebugPrintf("%s: %s kept as %s.bad", what, path.c_str(), path.c_str());
        } else {
            sys::DebugPrintf("%s: %s cannot be kept as %s.bad (%s); not written", what, path.c_str(), path.c_str(),
                std::strerror(errno));
            return false;
        }
    }
    for (const auto& [key, value] : values) {
        // QVariant turns a bool into "true" or "false", the exact text ViewOptionsStore::Load
        // accepts.
        kept.values[key] = value.toString();
    }
    std::string text = WriteIni(kept.values);
    struct iovec piece {
        text.data(), text.size()
    };
    // One piece holds the whole text; result.error is an errno value, which is why it is passed to
    // strerror.
    const sys::WholeFileResult result = sys::ReplaceWholeFile(path, &piece, 1, 0644);
    if (result.error != 0) {
        sys::DebugPrintf("%s: cannot write %s: %s", what, path.c_str(), std::strerror(result.error));
        return false;
    }
    return true;
}
