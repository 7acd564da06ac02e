#include "app/config.h"

#include "app/app_context.h"
#include "app/common.h"
#include "app/strict_json.h"
#include "platform/system/debug.h"
#include "platform/system/fd_io.h"
#include "platform/system/paths.h"
#include "platform/system/protect.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

namespace {

// A settings file is a few hundred bytes; anything far larger is not ours and
// is treated as unreadable rather than held in memory.
constexpr size_t kMaxConfigBytes = 1 << 20;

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

// Moves a settings file that could not be used out of the way of the
// defaults about to be written, so that the user's folder and WiFi name can
// still be recovered from it. An older kept file is replaced.
void KeepUnusableFile(const std::string& path)
{
    if (sys::KeepAsBad(path)) {
        sys::DebugOutput("config: " + path + " could not be used; kept as " + path + ".bad, defaults written in its place");
    } else {
        sys::DebugOutput("config: " + path + " could not be used nor kept as " + path + ".bad: " + std::strerror(errno));
    }
}

// Replaces the file at path with text so that a crash or a full disk leaves
// either the old file or the new one, never a cut one.
// False with errno set to the reason.
bool ReplaceFile(const std::string& path, std::string text)
{
    struct iovec piece {
        text.data(), text.size()
    };
    const sys::WholeFileResult result = sys::ReplaceWholeFile(path, &piece, 1, 0644);
    errno = result.error;
    return result.error == 0;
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

// Sets damaged when the member is there but of another type.
void ReadString(const Json::Value& parent, const char* key, std::u16string& field, bool& damaged)
{
    Json::Value value;
    switch (Member(parent, key, value)) {
    case Lookup::Missing:
        field.clear();
        break;
    case Lookup::Found:
        if (value.isString()) {
            field = AnsiToWide(value.asString());
        } else {
            damaged = true;
        }
        break;
    case Lookup::WrongType:
        damaged = true;
        break;
    }
}

// The record of a "passwd" value read from the file.
AppContext::StoredPassword ReadStoredPassword(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    std::optional<std::string> blob = sys::FromBase64(text);
    if (blob && sys::MayBeProtected(*blob)) {
        if (std::optional<std::string> plain = sys::UnprotectData(*blob)) {
            return {text, AnsiToWide(*plain), true};
        }
        // Protected under a key that is lost or cannot be read now. Taken as
        // the password itself it would be sent to the camera and stored
        // protected over the real one.
        sys::DebugOutput("config: the stored WiFi password cannot be unprotected; it is kept until a new one is set");
        return {text, {}, true};
    }
    // Files of older versions hold the password in plain text.
    return {text, AnsiToWide(text), false};
}

// The "passwd" value to write for password; stored is brought up to date.
std::string PasswordToStore(const std::u16string& password, AppContext::StoredPassword& stored)
{
    if (stored.reusable && password == stored.plain) {
        return stored.text;
    }
    if (password.empty()) {
        stored = {};
        return {};
    }
    std::optional<std::string> blob = sys::ProtectData(WideToAnsi(password));
    if (!blob) {
        // Never in the clear, and never over the stored one: the new password
        // lives for this run only.
        sys::DebugOutput("config: the WiFi password could not be protected; the stored one is kept");
        return stored.text;
    }
    stored = {sys::ToBase64(*blob), password, true};
    return stored.text;
}

} // namespace

std::string WriteStyledJson(const Json::Value& root)
{
    std::string out;
    WriteValue(out, root, 0);
    out.push_back('\n');
    return out;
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
    const std::string file = WideToAnsi(path);
    // A FIFO (or a device) put in the file's place must not hold the start
    // for ever; anything but a regular file is unusable.
    const sys::OutsideFile read = sys::ReadOutsideFile(file, kMaxConfigBytes);
    if (read.kind == sys::OutsideFile::Unusable) {
        sys::DebugPrintf("config: %s cannot be read: %s", file.c_str(), sys::UnusableReason(read.error).c_str());
    }
    // Whether the file holds settings that were not read; they are kept
    // before the defaults go over them. An empty file holds none.
    bool damaged = read.kind == sys::OutsideFile::Unusable;
    Json::Value root;
    if (read.kind == sys::OutsideFile::Read && !ParseStrictJson(read.bytes, root)) {
        damaged = !read.bytes.empty();
    } else if (read.kind == sys::OutsideFile::Read) {
        Json::Value value;
        switch (Member(root, "language", value)) {
        case Lookup::Missing:
            language = 0;
            break;
        case Lookup::Found:
            if (value.isIntegral() && value.isConvertibleTo(Json::intValue)) {
                language = value.asInt();
            } else {
                damaged = true;
            }
            break;
        case Lookup::WrongType:
            damaged = true;
            break;
        }
        Json::Value folders;
        Lookup foldersFound = Member(root, "SaveFilePath", folders);
        if (foldersFound == Lookup::Missing) {
            folders = Json::Value();
        }
        if (foldersFound != Lookup::WrongType) {
            std::u16string picture = PictureFolder();
            ReadString(folders, "picture", picture, damaged);
            // The stored video folder is only checked: the video folder is
            // always set from the picture folder, one save folder for both.
            std::u16string video;
            ReadString(folders, "video", video, damaged);
            SetSaveFolder(picture);
        }
        Json::Value wifi;
        Lookup wifiFound = Member(root, "WifiInfo", wifi);
        if (wifiFound == Lookup::Missing) {
            wifi = Json::Value();
        }
        if (wifiFound != Lookup::WrongType) {
            ReadString(wifi, "name", wifiName, damaged);
            Json::Value stored;
            switch (Member(wifi, "passwd", stored)) {
            case Lookup::Missing:
                wifiPassword.clear();
                storedPassword = {};
                break;
            case Lookup::Found:
                if (stored.isString()) {
                    storedPassword = ReadStoredPassword(stored.asString());
                    wifiPassword = storedPassword.plain;
                } else {
                    damaged = true;
                }
                break;
            case Lookup::WrongType:
                damaged = true;
                break;
            }
        }
        damaged = damaged || foldersFound == Lookup::WrongType || wifiFound == Lookup::WrongType;
    }
    if (damaged) {
        KeepUnusableFile(file);
    }
    sys::CreateFolder(WideToAnsi(PictureFolder()));
    SaveConfigTo(path);
}

void AppContext::SaveConfigTo(const std::u16string& path)
{
    const std::u16string folder = PictureFolder(); // the video folder is always the same
    Json::Value root(Json::objectValue);
    root["language"] = language.load();
    root["SaveFilePath"]["picture"] = WideToAnsi(folder);
    root["SaveFilePath"]["video"] = WideToAnsi(folder);
    root["WifiInfo"]["name"] = WideToAnsi(wifiName);
    root["WifiInfo"]["passwd"] = PasswordToStore(wifiPassword, storedPassword);
    if (!ReplaceFile(WideToAnsi(path), WriteStyledJson(root))) {
        sys::DebugPrintf("config: %s could not be written (%s); settings live for this run only",
            WideToAnsi(path).c_str(), std::strerror(errno));
    }
}
