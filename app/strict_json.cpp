/*
 * Scans for a comment outside strings first and refuses the text before jsoncpp sees it, then
 * parses with jsoncpp's strict settings and catches whatever it throws. root is assigned only once
 * both checks pass.
 */
#include "app/strict_json.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace {

// Whether text holds a comment outside its strings.
bool HoldsComment(const std::string& text)
{
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so an escaped quote such as \" does not end the
                // string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ParseStrictJson(const std::string& text, Json::Value& root)
{
    if (HoldsComment(text)) {
        return false;
    }
    Json::CharReaderBuilder builder;
    Json::Value& settings = builder.settings_;
    settings["allowComments"] = false;
    settings["strictRoot"] = true;
    settings["allowDroppedNullPlaceholders"] = false;
    settings["allowNumericKeys"] = false;
    settings["allowSingleQuotes"] = false;
    settings["allowSpecialFloats"] = false;
    settings["stackLimit"] = kMaxJsonDepth;
    // Parsed into a local, so a parse that fails midway leaves root as it was.
    Json::Value parsed;
    std::string errors;
    try {
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
            return false;
        }
    } catch (const std::exception&) {
        return false; // nested past the stack limit, or out of memory
    }
    root = std::move(parsed);
    return true;
}
