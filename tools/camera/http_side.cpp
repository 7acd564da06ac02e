/*
 * Serves the camera's HTTP side with libmicrohttpd, one thread per connection. onRequest routes on
 * the path and the "action" query argument to an echo, the redirect and error knobs, the MJPEG
 * stream, a binary reply or the three JSON control actions. Each stream request gets its own
 * StreamConnection, whose read callback builds one multipart part per picture and hands it out in
 * pieces shaped by the fault knobs. Every thread shares the CameraState, reading resolution, ssid
 * and password under its lock, and one latency log; start records the port actually bound.
 */
#include "tools/camera/http_side.h"

#include "tools/camera/test_pattern.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>
#include <tuple>

namespace camera {

namespace {

// Used both in the stream's Content-Type header and as each part's delimiter line.
constexpr char kBoundary[] = "zuvaframe";
constexpr size_t kDeepNesting = 1001;

using Clock = std::chrono::steady_clock;

// Sleeps in short steps so that a stopping camera is not held up. False when
// the camera is stopping.
bool patientSleep(const CameraState& state, Clock::duration length)
{
    const auto until = Clock::now() + length;
    while (!state.quitting.load()) {
        const auto now = Clock::now();
        if (now >= until) {
            return true;
        }
        // Steps of at most 20 ms, so a set quitting flag ends the wait within about that long.
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
    return false;
}

// Per-request context: made by onUri, filled by onRequest, freed by onCompleted.
struct RequestInfo {
    std::string uri; // as sent, query included
    std::string body;
    // False only on the first onRequest call, which sees the headers alone.
    bool seen = false;
};

// Where --latency-log writes: one line per picture, from every connection.
class LatencyLog {
public:
    // An empty path leaves the file null, and open() reports false; callers check open() before a
    // picture is logged.
    explicit LatencyLog(const std::string& path)
        : file_(path.empty() ? nullptr : std::fopen(path.c_str(), "w"))
    {
    }
    ~LatencyLog()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    bool open() const { return file_ != nullptr; }
    void written(int connection, uint64_t picture, uint32_t rgb)
    {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        sys::MutexLock guard(lock_);
        // Each line is the connection index, the picture number, the colour as six hex digits and
        // the monotonic time in nanoseconds.
        std::fprintf(file_, "%d %llu %06X %lld\n", connection, static_cast<unsigned long long>(picture), rgb,
            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        // Flushed per line so a reader sees each write at once.
        std::fflush(file_);
    }

private:
    sys::Mutex lock_; // one line at a time
    std::FILE* file_;
};

LatencyLog& latencyLog(const CameraOptions& o)
{
    // A function-local static: opened on the first call with the path that call passes; the
    // options of later calls are ignored.
    static LatencyLog log(o.latencyLog);
    return log;
}

// One stream connection: the part being sent and where it stands.
class StreamConnection {
public:
    // index_ counts stream connections from 0, which faultConnections is compared against.
    explicit StreamConnection(CameraState& state)
        : state_(state)
        , index_(state.streamConnections++)
        , began_(Clock::now())
        , due_(began_)
    {
    }

    ssize_t read(char* out, size_t max)
    {
        const CameraOptions& o = state_.options;
        if (state_.quitting.load()) {
            return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        // The connection is asked for more only once the bytes handed out
        // before were written: a picture whose last byte went out in the
        // previous call has been written now.
        if (writtenPending_) {
            writtenPending_ = false;
            latencyLog(o).written(index_, picture_, colour_);
        }
        // With faultConnections 2, only connections 0 and 1 get the trickle, stall and end knobs.
        const bool faulty = o.faultConnections < 0 || index_ < o.faultConnections;
        // Measured from the connection's start and checked on every call, even mid-picture.
        if (faulty && o.endAfterMs >= 0 && Clock::now() - began_ >= std::chrono::milliseconds(o.endAfterMs)) {
            return MHD_CONTENT_READER_END_WITH_ERROR; // broken off, wherever the picture stands
        }
        // True on the first call (both zero) and whenever the current part has been handed out in
        // full.
        if (offset_ == part_.size()) {
            // With endAfter 3 the stream ends once the third part has been handed out; endAfter 0
            // ends it before any picture.
            if (faulty && o.endAfter >= 0 && sent_ >= o.endAfter) {
                return MHD_CONTENT_READER_END_OF_STREAM;
            }
            // stalled_ makes the stall happen only once; stallAfter 0 stalls before the first
            // picture.
            if (faulty && o.stallAfter >= 0 && sent_ == o.stallAfter && !stalled_) {
                stalled_ = true;
                // A year stands for no end: the sleep still ends early when the camera quits.
                const auto length = o.stallMs < 0 ? std::chrono::hours(24 * 365) : std::chrono::milliseconds(o.stallMs);
                if (!patientSleep(state_, length)) {
                    return MHD_CONTENT_READER_END_WITH_ERROR;
                }
            }
            if (o.fps > 0) {
                const auto now = Clock::now();
                if (due_ > now && !patientSleep(state_, due_ - now)) {
                    return MHD_CONTENT_READER_END_WITH_ERROR;
                }
                // At 15 fps each picture is due 66,666 µs after the last; clamping due_ to no
                // earlier than one second ago means that after a long stall at most about one
                // second's worth of pictures goes out without waiting.
                due_ = std::max(due_, now - std::chrono::seconds(1)) + std::chrono::microseconds(1000000 / o.fps);
            }
            makePart();
        } else if (o.splitPauseUs > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(o.splitPauseUs));
        }
        size_t n = std::min(max, part_.size() - offset_);
        if (!o.splitSizes.empty()) {
            // split_ is never reset, so with sizes {100, 7} writes go 100, 7, 100, 7 across part
            // boundaries.
            n = std::min(n, o.splitSizes[split_++ % o.splitSizes.size()]);
        }
        // trickle may shrink n further before any byte is copied.
        if (faulty && o.trickleBps > 0 && !trickle(n)) {
            return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        std::memcpy(out, part_.data() + offset_, n);
        offset_ += n;
        // Junk and the closing CRLF come after pictureEnd_, so only the picture's own last byte
        // triggers the log, which is written on the next call.
        if (offset_ >= pictureEnd_ && !logged_ && latencyLog(o).open()) {
            logged_ = true;
            writtenPending_ = true;
        }
        return static_cast<ssize_t>(n);
    }

private:
    // Holds the stream to trickleBps: at most a twentieth of a second's
    // bytes in one write, each sent once the rate allows it. False when the
    // camera is stopping.
    bool trickle(size_t& n)
    {
        const int64_t bps = state_.options.trickleBps;
        // With 1000 bytes a second each write is at most 50 bytes; below 20 a second it is one
        // byte.
        n = std::min<size_t>(n, static_cast<size_t>(std::max<int64_t>(1, bps / 20)));
        // The clock starts at the first trickled write and trickled_ is never reset, so the rate
        // holds over the whole connection.
        if (trickled_ == 0) {
            trickleStart_ = Clock::now();
        }
        trickled_ += n;
        // After 150 bytes at 1000 bytes a second the write is due 0.15 s after the start; the
        // count already holds this write, so the wait comes before its bytes are handed out.
        const auto due = trickleStart_
            + std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(static_cast<double>(trickled_) / static_cast<double>(bps)));
        const auto now = Clock::now();
        return due <= now || patientSleep(state_, due - now);
    }

    void makePart()
    {
        const CameraOptions& o = state_.options;
        std::string resolution;
        {
            sys::MutexLock guard(state_.lock);
            resolution = state_.resolution;
        }
        int width = 0;
        int height = 0;
        // A resolution that does not parse leaves width and height at 0, and they are passed on as
        // such.
        parseResolution(resolution, width, height);
        // The shared counter numbers pictures across every connection, not per connection.
        picture_ = state_.nextFrame++;
        std::string jpeg;
        if (latencyLog(o).open()) {
            colour_ = solidColour(picture_);
            jpeg = solidPicture(width, height, colour_);
        } else {
            jpeg = encodeTestPattern(width, height, picture_, o.quality);
        }
        // Thumbnail, padding, then the cut: a cut picture loses half of its padded size.
        if (o.thumbnail) {
            jpeg = addThumbnail(jpeg, thumbnailOf(width, height, picture_, o.quality));
        }
        if (o.pictureBytes > 0) {
            jpeg = padPicture(jpeg, o.pictureBytes);
        }
        ++sent_;
        // With cutEvery 3 this connection's third, sixth and ninth pictures are halved;
        // Content-Length is computed afterwards, so it states the halved size.
        if (o.cutEvery > 0 && sent_ % o.cutEvery == 0) {
            jpeg.resize(jpeg.size() / 2);
        }
        // Part layout: boundary line, headers, blank line, JPEG, junk, CRLF.
        part_ = std::string("--") + kBoundary
            + "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n";
        part_ += jpeg;
        pictureEnd_ = part_.size();
        logged_ = false;
        // Junk without 0xFF, so that it can hold no marker.
        for (size_t i = 0; i < o.garbage; ++i) {
            // Values run from 0 to 254, so 0xFF never appears; the first junk byte is 11.
            part_.push_back(static_cast<char>((i * 37 + 11) % 255));
        }
        part_ += "\r\n";
        offset_ = 0;
    }

    // Solid pictures are the same for every connection: made once per size
    // and colour.
    const std::string& solidPicture(int width, int height, uint32_t rgb)
    {
        // One cache for all connections, behind its own lock; references into a std::map stay
        // valid as entries are added.
        static sys::Mutex lock;
        static std::map<std::tuple<int, int, uint32_t>, std::string> made;
        sys::MutexLock guard(lock);
        std::string& jpeg = made[{width, height, rgb}];
        if (jpeg.empty()) {
            jpeg = encodeSolidPicture(width, height, rgb, state_.options.quality);
        }
        return jpeg;
    }

    CameraState& state_;
    const int index_;
    std::string part_;
    size_t offset_ = 0;
    size_t pictureEnd_ = 0; // the picture's last byte is part_[pictureEnd_ - 1]
    uint64_t picture_ = 0;
    uint32_t colour_ = 0;
    bool logged_ = false;
    bool writtenPending_ = false;
    int64_t sent_ = 0;
    size_t split_ = 0;
    bool stalled_ = false;
    const Clock::time_point began_;
    Clock::time_point due_;
    uint64_t trickled_ = 0; // bytes sent since trickleStart_
    Clock::time_point trickleStart_;
};

MHD_Result reply(MHD_Connection* connection, unsigned status, const std::string& body, const char* type)
{
    // The body is copied, so the caller's string may go away; the response can be destroyed once
    // queued.
    MHD_Response* response
        = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    // No indentation gives the reply on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// Spoils a reply the way the --json-fault knob asks.
std::string spoil(const std::string& json, const std::string& fault)
{
    if (fault == "comment") {
        // Before a value, where a reader that does not take comments stops.
        std::string text = json;
        const size_t colon = text.find(':');
        return colon == std::string::npos ? "/* zuva */" + text : text.insert(colon + 1, " /* zuva */ ");
    }
    if (fault == "truncated") {
        // A 12-character reply keeps its first 6 characters.
        return json.substr(0, json.size() / 2);
    }
    if (fault == "array") {
        return "[" + json + "]";
    }
    if (fault == "deep") {
        // The first value wrapped in arrays 1,001 deep: past the stack limit
        // of the JSON library's readers.
        std::string text = json;
        const size_t colon = text.find(':');
        if (colon == std::string::npos) {
            return text;
        }
        // The closing brackets go before the first comma or closing brace after the colon.
        const size_t end = text.find_first_of(",}", colon);
        text.insert(end, std::string(kDeepNesting, ']'));
        return text.insert(colon + 1, std::string(kDeepNesting, '['));
    }
    // Any other fault name, "no-result" and "text-number" among them, leaves the text as it is.
    return json;
}

std::string describe(CameraState& state)
{
    const CameraOptions& o = state.options;
    Json::Value info(Json::objectValue);
    Json::Value list(Json::arrayValue);
    for (const std::string& entry : o.resolutions) {
        list.append(entry);
    }
    info["support_resolutions"] = list;
    {
        sys::MutexLock guard(state.lock);
        info["resolution"] = state.resolution;
        info["wifissid"] = state.ssid;
        info["password"] = state.password;
    }
    info["stream_type"] = "MJPG";
    if (o.jsonFault == "text-number") {
        info["fps"] = "fast";
    } else {
        // fps 0, unpaced streaming, is reported as 30.
        info["fps"] = o.fps > 0 ? o.fps : 30;
    }
    info["device_name"] = o.deviceName;
    info["version"] = o.version;
    return spoil(compact(info), o.jsonFault);
}

std::string result(const CameraOptions& o, int value)
{
    // An empty object, left unspoiled.
    if (o.jsonFault == "no-result") {
        return "{}";
    }
    Json::Value reply(Json::objectValue);
    if (o.jsonFault == "text-number") {
        reply["result"] = "zero";
    } else {
        reply["result"] = value;
    }
    return spoil(compact(reply), o.jsonFault);
}

std::string argument(MHD_Connection* connection, const char* key)
{
    const char* value = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, key);
    // A missing argument reads as an empty string.
    return value != nullptr ? value : "";
}

std::string setResolution(CameraState& state, MHD_Connection* connection)
{
    const CameraOptions& o = state.options;
    const std::string wanted = argument(connection, "width_height");
    int width = 0;
    int height = 0;
    // The wanted text must be of WxH form and be listed; an empty entry can never match, since it
    // fails the parse.
    const bool known = parseResolution(wanted, width, height)
        && std::find(o.resolutions.begin(), o.resolutions.end(), wanted) != o.resolutions.end();
    // An unknown resolution always answers 1; otherwise setResult decides, and only 0 changes the
    // resolution, which every stream's next picture picks up.
    const int value = known ? o.setResult : 1;
    if (value == 0) {
        sys::MutexLock guard(state.lock);
        state.resolution = wanted;
    }
    say("resolution " + wanted + " " + std::to_string(value));
    return result(o, value);
}

std::string wifiSet(CameraState& state, MHD_Connection* connection)
{
    const CameraOptions& o = state.options;
    // The viewer separates the two with "%&password="; the lone "%" stays
    // behind on the name (or is dropped by the unescaping).
    std::string ssid = argument(connection, "wifissid");
    // Only one trailing "%" is removed.
    if (!ssid.empty() && ssid.back() == '%') {
        ssid.pop_back();
    }
    const std::string password = argument(connection, "password");
    // The reply goes out even when nothing is stored.
    if (o.setResult == 0) {
        sys::MutexLock guard(state.lock);
        state.ssid = ssid;
        state.password = password;
    }
    say("wifi " + ssid + " " + password);
    return result(o, o.setResult);
}

// Its return value becomes the request's *context for onRequest and onCompleted.
void* onUri(void*, const char* uri, MHD_Connection*)
{
    auto* info = new RequestInfo;
    info->uri = uri;
    return info;
}

void onCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode)
{
    // Runs however the request ended, so each RequestInfo is freed exactly once.
    delete static_cast<RequestInfo*>(*context);
    *context = nullptr;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
    const char* upload, size_t* uploadSize, void** context)
{
    auto& state = *static_cast<CameraState*>(cls);
    auto* info = static_cast<RequestInfo*>(*context);
    const CameraOptions& o = state.options;
    // The first call carries headers only; MHD_YES asks for the body.
    if (!info->seen) {
        info->seen = true;
        return MHD_YES;
    }
    // Body pieces are gathered; zeroing *uploadSize marks this piece as consumed.
    if (*uploadSize != 0) {
        info->body.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    // Reached once the body is complete.
    say(std::string("request ") + method + " " + info->uri);
    if (std::strcmp(url, "/echo") == 0) {
        std::string text = std::string(method) + " " + info->uri;
        if (!info->body.empty()) {
            text += " body=" + info->body;
        }
        return reply(connection, MHD_HTTP_OK, text, "text/plain");
    }
    // "/moved" is where a redirect may send a request back to the camera.
    const bool moved = std::strcmp(url, "/moved") == 0;
    if (std::strcmp(url, "/") != 0 && !moved) {
        return reply(connection, MHD_HTTP_NOT_FOUND, "not found", "text/plain");
    }
    const std::string action = argument(connection, "action");
    // The redirect is checked before the error knob; "/moved" skips the redirect but can still get
    // the error.
    if (!moved && !o.redirect.empty() && (o.redirectAction.empty() || o.redirectAction == action)) {
        // The literal is static, so it is sent without a copy.
        MHD_Response* response = MHD_create_response_from_buffer(5, const_cast<char*>("moved"), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, MHD_HTTP_HEADER_LOCATION, o.redirect.c_str());
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_FOUND, response);
        MHD_destroy_response(response);
        return queued;
    }
    if (o.httpError != 0 && (o.httpErrorAction.empty() || o.httpErrorAction == action)) {
        return reply(
            connection, static_cast<unsigned>(o.httpError), "error " + std::to_string(o.httpError), "text/plain");
    }
    if (action == "stream") {
        // Owned by the response: the free callback deletes it when the response is done.
        auto* stream = new StreamConnection(state);
        MHD_Response* response = MHD_create_response_from_callback(
            MHD_SIZE_UNKNOWN, 32 * 1024,
            [](void* self, uint64_t, char* out, size_t max) {
                return static_cast<StreamConnection*>(self)->read(out, max);
            },
            stream, [](void* self) { delete static_cast<StreamConnection*>(self); });
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
            (std::string("multipart/x-mixed-replace;boundary=") + kBoundary).c_str());
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
        MHD_destroy_response(response);
        return queued;
    }
    if (action == "binary") {
        // The explicit length keeps the embedded NUL bytes.
        return reply(connection, MHD_HTTP_OK, std::string("zu\0va\0\0", 7), "application/octet-stream");
    }
    if (action != "getInfo" && action != "setResolution" && action != "wifiSet") {
        return reply(connection, MHD_HTTP_NOT_FOUND, "unknown action", "text/plain");
    }
    // Holds the request until the camera quits, then MHD_NO ends the connection without a reply.
    if (o.hangReplies) {
        patientSleep(state, std::chrono::hours(24 * 365));
        return MHD_NO;
    }
    std::string json;
    if (action == "getInfo") {
        json = describe(state);
    } else if (action == "setResolution") {
        json = setResolution(state, connection);
    } else {
        json = wifiSet(state, connection);
    }
    return reply(connection, MHD_HTTP_OK, json, "application/json");
}

} // namespace

bool HttpSide::start(std::string& error)
{
    sockaddr_in address;
    if (!listenAddress(state_.options.address, state_.options.httpPort, address, error)) {
        return false;
    }
    // One thread per connection, so a stream's pacing and stall sleeps hold up only its own
    // connection.
    daemon_ = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD, 0, nullptr, nullptr,
        &onRequest, &state_, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_URI_LOG_CALLBACK, &onUri, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr, MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        error = "cannot serve HTTP on " + state_.options.address + ":" + std::to_string(state_.options.httpPort);
        return false;
    }
    // The bound port is read back, which matters when httpPort is 0.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_LISTEN_FD);
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    if (info == nullptr || getsockname(info->listen_fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        error = "cannot read the HTTP port";
        return false;
    }
    port_ = ntohs(bound.sin_port);
    return true;
}

void HttpSide::stop()
{
    // Clearing daemon_ makes a second stop, as from a destructor, do nothing.
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
}

} // namespace camera
