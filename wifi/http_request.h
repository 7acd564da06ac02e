// Blocking HTTP requests to the camera's web server. Called on worker threads
// only; each call owns its transfer, so several may run at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs one request and appends the reply body to body. method "post" (exactly
// that, lower case) sends params as the request body; anything else is a GET
// with "?" + params appended when params is not empty. timeout is the limit
// for the whole transfer in seconds; 0 or less means no limit of any kind.
// True when the transfer succeeded and the status is below 400; the body
// collected so far stays in body either way.
bool httpRequest(std::string& body, int32_t timeout, const std::u16string& url, const std::u16string& params,
    const std::u16string& method);

// Most reply bytes httpRequest collects into one body.
constexpr size_t kMaxReplyBytes = 16u << 20;

// The write callback of httpRequest: appends size * count bytes to the
// std::string at body and takes them all, unless the body would then exceed
// kMaxReplyBytes: then it takes none, which ends the transfer.
size_t collectBody(void* data, size_t size, size_t count, void* body);
