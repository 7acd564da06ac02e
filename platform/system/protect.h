// Protection of small secrets (the WiFi password) for the current user.
//
// The bytes are sealed with libsodium's secretbox under a random key that is
// made on first use and kept in the user's configuration folder with mode
// 0600. Only the same user on the same machine can unprotect them.
// Layout of a protected blob: 24-byte nonce, then the secretbox (16-byte MAC
// and the sealed bytes).
#pragma once

#include <optional>
#include <string>

namespace sys {

// Seals plain; nothing when the key cannot be read or made.
std::optional<std::string> ProtectData(const std::string& plain);

// Opens a blob made by ProtectData; nothing when it is not one, was made
// under another key or was altered.
std::optional<std::string> UnprotectData(const std::string& blob);

// Whether blob is long enough to be one ProtectData made (a nonce and a MAC
// at least). A password stored in plain text by an older version rarely is
// once decoded from Base64; a protected one always is.
bool MayBeProtected(const std::string& blob);

// Base64 (standard alphabet, padded), as stored in text files.
std::string ToBase64(const std::string& bytes);
std::optional<std::string> FromBase64(const std::string& text);

} // namespace sys
