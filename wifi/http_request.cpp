#include "wifi/http_request.h"

#include "app/common.h"
#include "platform/system/debug.h"
#include "wifi/http_transfer.h"

#include <strings.h>

#include <cctype>
#include <mutex>

namespace wifi {

namespace {

// More hops than the camera ever needs; a loop ends as a failed request.
constexpr long kMaxRedirects = 5;

// Scheme, host and port of a URL (the port defaulted by the scheme); false
// when it cannot be parsed. A relative URL is taken against base.
bool urlOrigin(const std::string& base, const std::string& url, std::string& origin)
{
    CURLU* parts = curl_url();
    if (parts == nullptr) {
        return false;
    }
    bool ok = curl_url_set(parts, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK
        && (url.empty() || curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK);
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    ok = ok && curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK
        && curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok) {
        origin = std::string(scheme) + "://" + host + ":" + port;
        for (char& c : origin) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parts);
    return ok;
}

// Watches the reply headers of every hop: a redirect is followed only to the
// camera's own address and port, over HTTP. Anything else ends the transfer
// (as failed) before libcurl follows it.
struct RedirectGuard {
    CURL* curl = nullptr;
    std::string origin; // of the request
    bool redirect = false; // the reply being read is a 3xx
    bool refused = false;

    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        const size_t n = size * count;
        return static_cast<RedirectGuard*>(self)->header(std::string(data, n)) ? n : 0;
    }

    bool header(std::string line)
    {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.rfind("HTTP/", 0) == 0) {
            const size_t space = line.find(' ');
            redirect = space != std::string::npos && line.compare(space + 1, 1, "3") == 0;
            return true;
        }
        static const std::string kLocation = "location:";
        if (!redirect || line.size() < kLocation.size()
            || strncasecmp(line.c_str(), kLocation.c_str(), kLocation.size()) != 0) {
            return true;
        }
        std::string target = line.substr(kLocation.size());
        target.erase(0, target.find_first_not_of(" \t"));
        char* current = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &current);
        std::string to;
        const bool read = current != nullptr && urlOrigin(current, target, to);
        if (read && to == origin) {
            return true;
        }
        // Only where it led: a request's query may hold the WiFi password.
        sys::DebugOutput("http: a redirect away from the camera was not followed: " + (read ? to : "(unreadable)"));
        refused = true;
        return false;
    }
};

} // namespace

void ensureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

std::string RequestName(const std::string& url)
{
    const size_t query = url.find('?');
    std::string name = url.substr(0, query);
    const size_t action = url.find("action=", query == std::string::npos ? url.size() : query);
    if (action != std::string::npos) {
        const size_t start = action + 7;
        const size_t end = url.find_first_of("&#", start);
        name += " (" + url.substr(start, end == std::string::npos ? std::string::npos : end - start) + ")";
    }
    return name;
}

bool performTransfer(const std::u16string& url, const std::u16string& params, const std::u16string& method,
    int32_t timeout, const TransferSink& sink)
{
    ensureCurlInitialised();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        sys::DebugOutput("http: no transfer handle (out of memory)");
        return false;
    }
    std::string urlBytes = WideToAnsi(url);
    const std::string paramBytes = WideToAnsi(params);
    if (method == u"post") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(paramBytes.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, paramBytes.c_str());
    } else if (!paramBytes.empty()) {
        urlBytes += "?";
        urlBytes += paramBytes;
    }
    RedirectGuard guard;
    guard.curl = curl;
    if (!urlOrigin(urlBytes, {}, guard.origin)) {
        curl_easy_cleanup(curl);
        return false;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.c_str());
    // The camera speaks plain HTTP only, and a redirect is followed only back
    // to the camera itself: a hostile peer must not send the program to
    // other machines or ports, nor over other protocols.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &RedirectGuard::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &guard);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink.write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink.writeData);
    if (sink.bufferSize > 0) {
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, sink.bufferSize);
    }
    if (timeout > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout));
    }
    // Worker threads must not get SIGPIPE or alarm signals from the library.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (sink.progress != nullptr) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, sink.progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, sink.controlData);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (sink.openSocket != nullptr) {
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, sink.openSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, sink.controlData);
    }
    if (sink.closeSocket != nullptr) {
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, sink.closeSocket);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, sink.controlData);
    }
    if (sink.streamDiagnostics) {
        sys::DebugOutput("开始接收通讯\n");
    }
    const CURLcode result = curl_easy_perform(curl);
    if (sink.streamDiagnostics) {
        sys::DebugPrintf("接收通信结束:%d \n", static_cast<int>(result));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (sink.status != nullptr) {
        *sink.status = status;
    }
    const bool ok = result == CURLE_OK && status < 400;
    // The stream reports its own end above. The query is left out: the
    // WiFi settings request carries the password there.
    if (!ok && !sink.streamDiagnostics && !sink.quiet) {
        sys::DebugPrintf(
            "http: %s failed: %s (HTTP status %ld)", RequestName(urlBytes).c_str(), curl_easy_strerror(result), status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return ok;
}

} // namespace wifi

size_t collectBody(void* data, size_t size, size_t count, void* body)
{
    const size_t n = size * count;
    auto* collected = static_cast<std::string*>(body);
    // The camera's replies are a few hundred bytes; a peer that never stops
    // sending must not fill memory. Taking nothing ends the transfer, which
    // then reports failure.
    if (n > kMaxReplyBytes || collected->size() > kMaxReplyBytes - n) {
        return 0;
    }
    collected->append(static_cast<const char*>(data), n);
    return n;
}

bool httpRequest(std::string& body, int32_t timeout, const std::u16string& url, const std::u16string& params,
    const std::u16string& method)
{
    wifi::TransferSink sink;
    sink.write
        = [](char* data, size_t size, size_t count, void* context) { return collectBody(data, size, count, context); };
    sink.writeData = &body;
    return wifi::performTransfer(url, params, method, timeout, sink);
}
