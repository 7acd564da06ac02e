#include "platform/system/trash.h"

#include "platform/system/fd_io.h"
#include "platform/system/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace sys {

namespace {

using Clock = std::chrono::steady_clock;

// Enough for any folder of the user's; a trash that holds this many files
// of one name is not one to add to.
constexpr int kMostNames = 10000;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) {
        return path;
    }
    return std::string(here) + "/" + path;
}

// As the trash's readers expect the path: every byte but the unreserved
// ones and "/" as %XX, so that any name the file system allows survives.
std::string Escaped(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~' || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

// The device of path, or of the nearest folder above it that exists.
bool DeviceOf(std::string path, dev_t& device)
{
    for (;;) {
        struct stat info { };
        if (::stat(path.c_str(), &info) == 0) {
            device = info.st_dev;
            return true;
        }
        if (path == "/" || path == ".") {
            return false;
        }
        path = FolderOf(path);
    }
}

// The top folder of the file system that holds folder (on device).
std::string MountTop(std::string folder, dev_t device)
{
    while (folder != "/") {
        const std::string above = FolderOf(folder);
        struct stat info { };
        if (::stat(above.c_str(), &info) != 0 || info.st_dev != device) {
            break;
        }
        folder = above;
    }
    return folder;
}

// A folder of the user's own, made with 0700 when missing; a link or
// another user's folder is refused, as another user could read the trash.
bool OwnFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        errno = S_ISDIR(info.st_mode) ? EPERM : ENOTDIR;
        return false;
    }
    return true;
}

// The trash for a file at path (absolute) on device, its "files" and
// "info" folders there; infoPath: how the .trashinfo names the file.
// Empty with errno set when there is none.
std::string TrashFor(const std::string& path, dev_t device, std::string& infoPath)
{
    const std::string data = LocalAppDataFolder();
    dev_t home = 0;
    if (!data.empty() && DeviceOf(data, home) && home == device) {
        infoPath = path;
        const std::string trash = data + "/Trash";
        if (!CreateFolders(trash, 0700)) {
            return {};
        }
        return trash;
    }
    const std::string top = MountTop(FolderOf(path), device);
    const std::string prefix = top == "/" ? std::string("/") : top + "/";
    infoPath = path.substr(prefix.size());
    const std::string uid = std::to_string(::getuid());
    // The administrator's shared trash counts only as the rules make it:
    // a real folder (no link) with the sticky bit.
    const std::string shared = prefix + ".Trash";
    struct stat info { };
    if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0
        && OwnFolder(shared + "/" + uid)) {
        return shared + "/" + uid;
    }
    const std::string own = prefix + ".Trash-" + uid;
    return OwnFolder(own) ? own : std::string();
}

std::string DeletionDate()
{
    const std::time_t now = std::time(nullptr);
    struct tm local { };
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The name's n-th form: "name.jpg", "name.2.jpg", "name.3.jpg", ...
std::string NameForm(const std::string& name, int n)
{
    if (n == 1) {
        return name;
    }
    const size_t dot = name.rfind('.');
    const size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + "." + std::to_string(n) + name.substr(cut);
}

} // namespace

TrashResult MoveToTrash(const std::string& given, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    TrashResult result;
    const std::string path = Absolute(given);
    struct stat file { };
    if (path.empty() || path.back() == '/' || ::lstat(path.c_str(), &file) != 0) {
        result.error = path.empty() || path.back() == '/' ? EINVAL : errno;
        return result;
    }
    std::string infoPath;
    errno = 0;
    const std::string trash = TrashFor(path, file.st_dev, infoPath);
    if (trash.empty() || !OwnFolder(trash + "/files") || !OwnFolder(trash + "/info")) {
        result.error = errno != 0 ? errno : EPERM;
        return result;
    }
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string text = "[Trash Info]\nPath=" + Escaped(infoPath) + "\nDeletionDate=" + DeletionDate() + "\n";

    // A name is taken by making its .trashinfo (the rule all trash users
    // follow); a name already in use in "files" is passed over as well, as
    // the move would replace that file.
    for (int n = 1;; ++n) {
        if (n > kMostNames || Clock::now() > deadline) {
            result.error = n > kMostNames ? EEXIST : ETIMEDOUT;
            return result;
        }
        const std::string form = NameForm(name, n);
        const std::string info = trash + "/info/" + form + ".trashinfo";
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            result.error = errno;
            return result;
        }
        const std::string target = trash + "/files/" + form;
        struct stat taken { };
        if (::lstat(target.c_str(), &taken) == 0) {
            ::close(fd);
            ::unlink(info.c_str());
            continue;
        }
        // The info must be whole on the disk before the file moves: a file
        // in the trash without it cannot be put back.
        errno = 0;
        bool written = WriteExact(fd, text.data(), text.size()) && ::fsync(fd) == 0;
        int error = written ? 0 : (errno != 0 ? errno : EIO);
        if (::close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written) {
            ::unlink(info.c_str());
            result.error = error;
            return result;
        }
        if (::rename(path.c_str(), target.c_str()) != 0) {
            result.error = errno;
            ::unlink(info.c_str());
            return result;
        }
        // Checked once more where it counts: a file system that took the
        // bytes and lost them leaves the file moved back.
        struct stat kept { };
        if (::stat(info.c_str(), &kept) != 0 || static_cast<size_t>(kept.st_size) != text.size()) {
            ::rename(target.c_str(), path.c_str());
            ::unlink(info.c_str());
            result.error = EIO;
            return result;
        }
        result.trashed = target;
        return result;
    }
}

} // namespace sys
