/*
 * Resolves per-user folders from XDG variables, then $HOME, then the password database, and adds
 * small helpers to create and check folders. Environment values count only when absolute, and
 * trailing slashes are stripped so callers can append "/name".
 */
#include "platform/system/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace sys {
namespace {

std::string EnvFolder(const char* name)
{
    const char* value = std::getenv(name);
    // An unset or relative value counts as absent, so callers fall back to the next source.
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    std::string folder(value);
    // A lone "/" is kept: "/a//" becomes "/a", "/" stays "/".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string HomeFolder()
{
    std::string home = EnvFolder("HOME");
    if (!home.empty()) {
        return home;
    }
    struct passwd* pw = ::getpwuid(::getuid());
    if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
        return pw->pw_dir;
    }
    return {};
}

std::string UnderHome(const char* xdgName, const char* fallback)
{
    std::string folder = EnvFolder(xdgName);
    if (!folder.empty()) {
        return folder;
    }
    std::string home = HomeFolder();
    if (home.empty()) {
        return {};
    }
    // A home of "/" would give "//.config"; clearing it yields "/.config".
    if (home == "/") {
        home.clear();
    }
    return home + fallback;
}

} // namespace

std::string ModuleFileName()
{
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminator, and a result that fills the whole buffer may be cut short, so
    // it is rejected.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) {
        return {};
    }
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string LocalAppDataFolder()
{
    return UnderHome("XDG_DATA_HOME", "/.local/share");
}

std::string UserConfigFolder()
{
    std::string base = UnderHome("XDG_CONFIG_HOME", "/.config");
    return base.empty() ? std::string() : base + "/zuva";
}

std::string UserStateFolder()
{
    std::string base = UnderHome("XDG_STATE_HOME", "/.local/state");
    return base.empty() ? std::string() : base + "/zuva";
}

std::string TempFolder()
{
    std::string folder = EnvFolder("TMPDIR");
    if (folder.empty()) {
        folder = "/tmp";
    }
    if (folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

bool CreateFolders(const std::string& path, unsigned mode)
{
    if (path.empty() || path[0] != '/') {
        return false;
    }
    // Each prefix is made in turn, e.g. "/a" then "/a/b" for "/a/b/c"; mkdir errors are ignored
    // and the final stat decides the result.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    ::mkdir(path.c_str(), mode);
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderWritable(const std::string& folder)
{
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool IsInstalledProgram(const std::string& desktopId)
{
    std::string exe = ModuleFileName();
    size_t slash = exe.rfind('/');
    // slash == 0 means the executable sits directly in "/", which leaves no prefix.
    if (slash == std::string::npos || slash == 0) {
        return false;
    }
    const std::string folder = exe.substr(0, slash);
    slash = folder.rfind('/');
    // For "/usr/bin/app" the folder is "/usr/bin" and the prefix "/usr"; a folder such as "/bin"
    // gives an empty prefix, so "/share/applications/..." is checked.
    const std::string prefix = folder.substr(0, slash == std::string::npos ? 0 : slash);
    struct stat st { };
    return ::stat((prefix + "/share/applications/" + desktopId + ".desktop").c_str(), &st) == 0;
}

bool CreateFolder(const std::string& path)
{
    return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

} // namespace sys
