// Strict JSON as the program reads it from outside: config.cfg and the
// camera's replies. Every jsoncpp parse goes through here, so that no input
// can end the process: jsoncpp throws once a document is nested past its
// stack limit, and its reader lets comments through inside objects and
// arrays even when told to refuse them.
#pragma once

#include <json/value.h>

#include <string>

// Deepest nesting of arrays and objects accepted; the documents we read are
// three levels deep.
constexpr int kMaxJsonDepth = 256;

// Parses text in strict mode: no comments anywhere, the root an object or an
// array, nesting no deeper than kMaxJsonDepth. False, with root untouched, on
// any failure.
bool ParseStrictJson(const std::string& text, Json::Value& root);
