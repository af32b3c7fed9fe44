#pragma once
// `XMLAlarmParser`: the alarm scheme's XML form, the document an alarm
// subscription carries. Writing puts the declaration (version 1.0, encoding
// "utf-8") and the root "Alarm" with the sections the mask selects in the
// order metadata, periods, links, enables, indented with tabs; reading
// accepts the four kinds in any order, appends to the scheme (never clears
// it) and stops at the first item whose required attribute is missing.
// Parsed and written with pugixml.
//
// Ownership: works on the caller's scheme, which outlives it. One thread at
// a time.
#include <cstddef>
#include <cstdint>

#include "platform/client/ads/AlarmScheme.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace VPSdk {

class XMLAlarmParser : public AlarmParser {
 public:
  explicit XMLAlarmParser(AlarmScheme* scheme) : AlarmParser(scheme) {}

  // 0; 1 the file does not load as XML; 2 no root "Alarm"; 4 a required
  // attribute missing or invalid.
  int32_t ParseFile(const char* path) override;
  // 0 written; 1 the file could not be written.
  int32_t SaveFile(const char* path, int32_t mask) override;
  // 0; 3 the text does not parse; 2; 4. inPlace: parse inside the caller's
  // buffer (which it changes).
  int32_t ParseBuffer(char* text, size_t length, bool inPlace) override;
  // 0 with *outLength the document's length; 2 null buffer; 5 the document
  // (with its terminating zero) does not fit: the buffer holds the cut
  // prefix, *outLength the length needed.
  int32_t SaveToBuffer(char* buffer, size_t capacity, size_t* outLength, int32_t mask) override;

 private:
  void Build(pugi::xml_document& doc, int32_t mask) const;
  // The document written without the tree; *plain false when a text needs
  // escaping (the buffer's content is then to be written again). Its length.
  size_t WriteDirect(char* buffer, size_t capacity, int32_t mask, bool* plain) const;
  int32_t ReadDocument(const pugi::xml_document& doc);
  int32_t ReadEnable(const pugi::xml_node& node);
  int32_t ReadPeriod(const pugi::xml_node& node);
  int32_t ReadLink(const pugi::xml_node& node);
  int32_t ReadMetadata(const pugi::xml_node& node);
};

}  // namespace VPSdk
