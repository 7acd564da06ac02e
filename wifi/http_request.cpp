#include "wifi/http_request.h"

#include "app/common.h"
#include "platform/system/debug.h"
#include "wifi/http_transfer.h"

#include <mutex>

namespace wifi {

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
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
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
    const bool ok = result == CURLE_OK && status < 400;
    // The stream reports its own end above. The query is left out: the
    // WiFi settings request carries the password there.
    if (!ok && !sink.streamDiagnostics) {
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
