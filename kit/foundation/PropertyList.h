#pragma once
// PropertyList: XML property lists read into and written from kit::Value.
//
// The live view keeps its platform account in "config.plist" under Library.
// Dictionaries keep their key order; <integer>, <real>, <string>, <true/>,
// <false/>, <array> and <dict> map to the Value kinds of the same nature;
// <date> and <data> are read as their text (an ISO 8601 date, Base64 data).
// Writing goes through writeFileAtomically(), so a crash never leaves half a
// file. A Value holding null cannot be written (a property list has no null).
// Pure functions; any thread.
#include <filesystem>
#include <string>
#include <string_view>

#include "kit/foundation/Result.h"
#include "kit/foundation/Value.h"

namespace kit {

class PropertyList {
 public:
  static Result<Value> parse(std::string_view xml);
  static Result<Value> read(const std::filesystem::path& file);
  static Result<std::string> toXml(const Value& root);
  static Status write(const std::filesystem::path& file, const Value& root);
};

}  // namespace kit
