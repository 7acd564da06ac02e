/*
 * Keeps the per-camera image-control values in a JSON file and reads them back. Each public call
 * reads the whole file through load and changes the map in memory; remember and forget then write
 * the whole file again through save, and nothing is cached between calls. load reports a file that
 * exists but is not ours as damaged. save then moves it aside before writing and notes where in
 * keptAside_, which takeKeptAside hands out once.
 */
#include "capture/control_memory.h"

#include "app/strict_json.h"
#include "platform/system/debug.h"
#include "platform/system/fd_io.h"
#include "platform/system/paths.h"

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Writes an id as 0x and eight zero-padded hex digits, the only form IdOf reads back.
std::string IdText(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", id);
    return text;
}

bool IdOf(const std::string& text, uint32_t& id)
{
    // Keys in any other form are skipped by load rather than read as another id.
    if (text.size() != 10 || text.compare(0, 2, "0x") != 0) {
        return false;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
    // All the rest must be hex digits, and zero is refused as no id.
    if (end != text.c_str() + text.size() || value == 0 || value > UINT32_MAX) {
        return false;
    }
    id = static_cast<uint32_t>(value);
    return true;
}

} // namespace

ControlMemory::ControlMemory(std::string path)
    : path_(std::move(path))
{
}

std::string ControlMemory::DefaultPath()
{
    const std::string folder = sys::UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/camera-controls.json";
}

ControlMemory::Cameras ControlMemory::load(bool* damaged) const
{
    Cameras cameras;
    if (damaged != nullptr) {
        *damaged = false;
    }
    if (path_.empty()) {
        return cameras;
    }
    const sys::OutsideFile file = sys::ReadOutsideFile(path_, kMaxFileBytes);
    if (file.kind == sys::OutsideFile::Missing) {
        return cameras; // nothing kept yet
    }
    Json::Value root;
    // Any file kind other than Missing and Read, or text that is not a JSON object holding an
    // object under cameras, marks the file damaged.
    if (file.kind != sys::OutsideFile::Read || !ParseStrictJson(file.bytes, root) || !root.isObject()
        || !root["cameras"].isObject()) {
        sys::DebugPrintf("camera controls: %s is not a settings file of ours (%s); its values are not used",
            path_.c_str(), file.kind == sys::OutsideFile::Read ? "not its JSON" : sys::UnusableReason(file.error).c_str());
        if (damaged != nullptr) {
            *damaged = true;
        }
        return cameras;
    }
    const Json::Value& list = root["cameras"];
    // Within a valid file, a non-object entry, a key not in IdText's form or a value that is not a
    // 64-bit integer is skipped without marking the file damaged, so the next save leaves it out.
    for (const std::string& camera : list.getMemberNames()) {
        const Json::Value& values = list[camera];
        if (!values.isObject()) {
            continue;
        }
        std::map<uint32_t, int64_t>& kept = cameras[camera];
        for (const std::string& key : values.getMemberNames()) {
            uint32_t id = 0;
            if (IdOf(key, id) && values[key].isInt64()) {
                kept[id] = values[key].asInt64();
            }
        }
    }
    return cameras;
}

bool ControlMemory::save(const Cameras& cameras, bool damaged) const
{
    if (path_.empty()) {
        return false;
    }
    const std::string folder = path_.substr(0, path_.rfind('/'));
    if (!sys::CreateFolders(folder, 0700)) {
        sys::DebugPrintf("camera controls: cannot make the folder %s", folder.c_str());
        return false;
    }
    // When the damaged file cannot be kept aside, nothing is written, so its other cameras' values
    // are not lost.
    if (damaged) {
        if (!sys::KeepAsBad(path_)) {
            sys::DebugPrintf("camera controls: %s cannot be kept as %s.bad (%s); nothing is written over it",
                path_.c_str(), path_.c_str(), std::strerror(errno));
            return false;
        }
        keptAside_ = path_ + ".bad";
        sys::DebugPrintf("camera controls: %s kept as %s", path_.c_str(), keptAside_.c_str());
    }
    Json::Value root(Json::objectValue);
    root["cameras"] = Json::Value(Json::objectValue);
    for (const auto& [camera, values] : cameras) {
        // A camera whose values are all gone gets no entry.
        if (values.empty()) {
            continue;
        }
        Json::Value& kept = root["cameras"][camera];
        for (const auto& [id, value] : values) {
            kept[IdText(id)] = Json::Int64(value);
        }
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    std::string text = Json::writeString(writer, root) + "\n";
    iovec piece {text.data(), text.size()};
    const sys::WholeFileResult result = sys::ReplaceWholeFile(path_, &piece, 1, 0644);
    if (result.error != 0) {
        sys::DebugPrintf("camera controls: cannot write %s: %s", path_.c_str(), std::strerror(result.error));
        return false;
    }
    return true;
}

std::map<uint32_t, int64_t> ControlMemory::recall(const std::string& camera) const
{
    Cameras cameras = load();
    const auto found = cameras.find(camera);
    return found != cameras.end() ? found->second : std::map<uint32_t, int64_t>();
}

bool ControlMemory::remember(const std::string& camera, uint32_t id, int64_t value) const
{
    bool damaged = false;
    Cameras cameras = load(&damaged);
    // On a damaged file load returns nothing, so the new file holds only this value; the rest stay
    // in the .bad copy.
    cameras[camera][id] = value;
    return save(cameras, damaged);
}

bool ControlMemory::forget(const std::string& camera) const
{
    bool damaged = false;
    Cameras cameras = load(&damaged);
    // A camera with no entry needs no write, so a damaged file is not moved aside for it.
    if (cameras.erase(camera) == 0) {
        return true;
    }
    return save(cameras, damaged);
}

std::string ControlMemory::takeKeptAside() const
{
    std::string kept;
    // Swapping empties keptAside_, so each kept-aside path is handed out once.
    kept.swap(keptAside_);
    return kept;
}
