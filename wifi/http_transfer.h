// The one request routine behind httpRequest and the stream receiver: both
// set the same options in the same order and differ only in where the body
// goes and in the stream's two diagnostic lines.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace wifi {

struct TransferSink {
    curl_write_callback write = nullptr;
    void* writeData = nullptr;
    // Optional: lets an owner cut the transfer short (see TransferAbort).
    curl_xferinfo_callback progress = nullptr;
    curl_opensocket_callback openSocket = nullptr;
    curl_closesocket_callback closeSocket = nullptr;
    void* controlData = nullptr;
    // Writes "开始接收通讯" and "接收通信结束:<code>" around the transfer.
    bool streamDiagnostics = false;
    // Most bytes per write call; 0: the library's default (16 KB).
    long bufferSize = 0;
    // The caller tells a failure itself: no line of ours for it.
    bool quiet = false;
    // Receives the reply's HTTP status (0 without a reply), when given.
    long* status = nullptr;
};

// libcurl's process-wide set-up, done once before the first transfer; safe to
// call from several threads at once.
void ensureCurlInitialised();

// A failed transfer other than the stream is reported on the diagnostics
// channel, by RequestName only, unless the sink is quiet.
bool performTransfer(const std::u16string& url, const std::u16string& params, const std::u16string& method,
    int32_t timeout, const TransferSink& sink);

// How a request is named in diagnostics: the address and path, and the
// camera's action name; never the other parameters, since the WiFi settings
// request carries the password among them.
std::string RequestName(const std::string& url);

} // namespace wifi
