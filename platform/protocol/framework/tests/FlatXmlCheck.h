#pragma once
// The agreement the quick reply reader promises: a document it reads is one
// TinyXML reads without error, with a "body" root whose children have the
// same first texts. Shared by the table test and the fuzz target.
#include <string>

#include <tinyxml.h>

#include "platform/protocol/framework/FlatXml.h"

namespace cfl::testing {

// True when FlatXmlBody declines the document or reads it as TinyXML does;
// otherwise false with the difference in *why. *read tells whether the quick
// reader took it.
inline bool flatXmlAgreesWithTinyXml(const char* document, bool* read, std::string* why) {
  FlatXmlBody flat;
  *read = flat.read(document);
  if (!*read) return true;
  TiXmlDocument doc;
  doc.Parse(document);
  if (doc.Error()) {
    *why = std::string("TinyXML refuses it: ") + doc.ErrorDesc();
    return false;
  }
  TiXmlElement* body = doc.FirstChildElement("body");
  if (body == nullptr) {
    *why = "TinyXML finds no body root";
    return false;
  }
  size_t children = 0;
  for (const TiXmlElement* e = body->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    ++children;
    // What the decoders read: the first element of each name, its first child.
    const TiXmlElement* first = body->FirstChildElement(e->Value());
    const TiXmlNode* child = first->FirstChild();
    const std::string expected = child ? child->Value() : "";
    const FlatXmlBody::Element* mine = flat.find(e->Value());
    if (mine == nullptr) {
      *why = std::string("no element ") + e->Value();
      return false;
    }
    if (mine->text != expected) {
      *why = std::string("element ") + e->Value() + ": \"" + std::string(mine->text) + "\" instead of \"" + expected + "\"";
      return false;
    }
  }
  if (children != flat.size()) {
    *why = "TinyXML finds " + std::to_string(children) + " children, the quick reader " + std::to_string(flat.size());
    return false;
  }
  return true;
}

}  // namespace cfl::testing
