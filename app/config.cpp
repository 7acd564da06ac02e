#include "app/config.h"

#include "app/app_context.h"
#include "app/common.h"
#include "platform/system/debug.h"
#include "platform/system/fd_io.h"
#include "platform/system/paths.h"
#include "platform/system/protect.h"

#include <fcntl.h>
#include <json/reader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

namespace {

// A settings file is a few hundred bytes; anything far larger is not ours and
// is treated as unreadable rather than held in memory.
constexpr off_t kMaxConfigBytes = 1 << 20;

void AppendEscaped(std::string& out, const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    out.push_back('"');
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

void WriteValue(std::string& out, const Json::Value& value, int level)
{
    const std::string indent(static_cast<size_t>(level) * 3, ' ');
    const std::string inner(static_cast<size_t>(level + 1) * 3, ' ');
    switch (value.type()) {
    case Json::nullValue:
        out += "null";
        break;
    case Json::intValue:
        out += std::to_string(value.asLargestInt());
        break;
    case Json::uintValue:
        out += std::to_string(value.asLargestUInt());
        break;
    case Json::realValue: {
        std::ostringstream s;
        s.precision(17);
        s << value.asDouble();
        out += s.str();
        break;
    }
    case Json::stringValue:
        AppendEscaped(out, value.asString());
        break;
    case Json::booleanValue:
        out += value.asBool() ? "true" : "false";
        break;
    case Json::arrayValue:
        if (value.empty()) {
            out += "[]";
            break;
        }
        out += "[\n";
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            out += inner;
            WriteValue(out, value[i], level + 1);
            out += (i + 1 < value.size()) ? ",\n" : "\n";
        }
        out += indent + "]";
        break;
    case Json::objectValue: {
        if (value.empty()) {
            out += "{}";
            break;
        }
        out += "{\n";
        // getMemberNames is ordered by byte value of the keys.
        Json::Value::Members names = value.getMemberNames();
        for (size_t i = 0; i < names.size(); ++i) {
            out += inner;
            AppendEscaped(out, names[i]);
            out += " : ";
            WriteValue(out, value[names[i]], level + 1);
            out += (i + 1 < names.size()) ? ",\n" : "\n";
        }
        out += indent + "}";
        break;
    }
    }
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            sys::DebugPrintf("config: %s cannot be read: %s; the defaults stay", path.c_str(), std::strerror(errno));
        }
        return std::nullopt;
    }
    std::string text;
    struct stat st { };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxConfigBytes) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        text.resize(done);
    } else {
        text.clear(); // too large or not a file: read as empty, which fails to parse
    }
    ::close(fd);
    return text;
}

// Replaces the file at path with text so that a crash or a full disk leaves
// either the old file or the new one, never a cut one.
bool ReplaceFile(const std::string& path, const std::string& text)
{
    std::string temp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = sys::WriteExact(fd, text.data(), text.size());
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// A member read for the context: missing members read as null (0 or empty
// text); a member of another type keeps the context's value.
enum class Lookup { Missing, Found, WrongType };

Lookup Member(const Json::Value& parent, const char* key, Json::Value& out)
{
    if (parent.isNull()) {
        return Lookup::Missing;
    }
    if (!parent.isObject()) {
        return Lookup::WrongType;
    }
    const Json::Value* found = parent.find(key, key + std::char_traits<char>::length(key));
    if (found == nullptr || found->isNull()) {
        return Lookup::Missing;
    }
    out = *found;
    return Lookup::Found;
}

void ReadString(const Json::Value& parent, const char* key, std::u16string& field)
{
    Json::Value value;
    switch (Member(parent, key, value)) {
    case Lookup::Missing:
        field.clear();
        break;
    case Lookup::Found:
        if (value.isString()) {
            field = AnsiToWide(value.asString());
        }
        break;
    case Lookup::WrongType:
        break;
    }
}

std::string ProtectPassword(const std::u16string& password)
{
    if (password.empty()) {
        return {};
    }
    std::optional<std::string> blob = sys::ProtectData(WideToAnsi(password));
    if (!blob) {
        // Never store the password in the clear: without protection it is
        // not stored, and lives for this run only.
        sys::DebugOutput("config: the WiFi password could not be protected and is not stored");
        return {};
    }
    return sys::ToBase64(*blob);
}

std::u16string UnprotectPassword(const std::string& stored)
{
    if (stored.empty()) {
        return {};
    }
    std::optional<std::string> blob = sys::FromBase64(stored);
    std::optional<std::string> plain = blob ? sys::UnprotectData(*blob) : std::nullopt;
    // Files of older versions hold the password in plain text.
    return AnsiToWide(plain ? *plain : stored);
}

} // namespace

std::string WriteStyledJson(const Json::Value& root)
{
    std::string out;
    WriteValue(out, root, 0);
    out.push_back('\n');
    return out;
}

bool ParseStrictJson(const std::string& text, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    Json::Value& settings = builder.settings_;
    settings["allowComments"] = false;
    settings["strictRoot"] = true;
    settings["allowDroppedNullPlaceholders"] = false;
    settings["allowNumericKeys"] = false;
    settings["allowSingleQuotes"] = false;
    settings["allowSpecialFloats"] = false;
    settings["stackLimit"] = 256;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
            return false;
        }
    } catch (const std::exception&) {
        return false; // nested past the stack limit
    }
    root = std::move(parsed);
    return true;
}

void AppContext::LoadConfig()
{
    LoadConfigFrom(ConfigFilePath());
}

void AppContext::SaveConfig()
{
    SaveConfigTo(ConfigFilePath());
}

void AppContext::LoadConfigFrom(const std::u16string& path)
{
    std::optional<std::string> text = ReadWholeFile(WideToAnsi(path));
    Json::Value root;
    if (text && ParseStrictJson(*text, root)) {
        Json::Value value;
        switch (Member(root, "language", value)) {
        case Lookup::Missing:
            language = 0;
            break;
        case Lookup::Found:
            if (value.isIntegral() && value.isConvertibleTo(Json::intValue)) {
                language = value.asInt();
            }
            break;
        case Lookup::WrongType:
            break;
        }
        Json::Value folders;
        Lookup foldersFound = Member(root, "SaveFilePath", folders);
        if (foldersFound == Lookup::Missing) {
            folders = Json::Value();
        }
        if (foldersFound != Lookup::WrongType) {
            std::u16string picture = PictureFolder();
            ReadString(folders, "picture", picture);
            // The stored video folder is not used: the video folder is
            // always set from the picture folder, one save folder for both.
            SetSaveFolder(picture);
        }
        Json::Value wifi;
        Lookup wifiFound = Member(root, "WifiInfo", wifi);
        if (wifiFound == Lookup::Missing) {
            wifi = Json::Value();
        }
        if (wifiFound != Lookup::WrongType) {
            ReadString(wifi, "name", wifiName);
            Json::Value stored;
            switch (Member(wifi, "passwd", stored)) {
            case Lookup::Missing:
                wifiPassword.clear();
                break;
            case Lookup::Found:
                if (stored.isString()) {
                    wifiPassword = UnprotectPassword(stored.asString());
                }
                break;
            case Lookup::WrongType:
                break;
            }
        }
    }
    sys::CreateFolder(WideToAnsi(PictureFolder()));
    SaveConfigTo(path);
}

void AppContext::SaveConfigTo(const std::u16string& path)
{
    const std::u16string folder = PictureFolder();
    SetSaveFolder(folder);
    Json::Value root(Json::objectValue);
    root["language"] = language.load();
    root["SaveFilePath"]["picture"] = WideToAnsi(folder);
    root["SaveFilePath"]["video"] = WideToAnsi(folder);
    root["WifiInfo"]["name"] = WideToAnsi(wifiName);
    root["WifiInfo"]["passwd"] = ProtectPassword(wifiPassword);
    if (!ReplaceFile(WideToAnsi(path), WriteStyledJson(root))) {
        sys::DebugPrintf("config: %s could not be written (%s); settings live for this run only",
            WideToAnsi(path).c_str(), std::strerror(errno));
    }
}
