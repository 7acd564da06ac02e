// config.cfg: the text form of the settings.
#pragma once

#include <json/value.h>

#include <string>

// The styled form of a document: one member per line, members in ascending
// byte order of their keys, three spaces per level, " : " between key and
// value, line feeds only, a line feed at the end. Strings are escaped as JSON
// requires (upper-case hexadecimal for other control bytes); bytes of 0x80
// and above are written unchanged. Handles objects, arrays, strings,
// integers, booleans and null.
std::string WriteStyledJson(const Json::Value& root);
