// UTF-8 and UTF-16 conversion. Ill-formed input becomes U+FFFD.
#pragma once

#include <string>

namespace sys {

std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

} // namespace sys
