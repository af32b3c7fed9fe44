#pragma once
// Test support for the interrogation and site families: the decode-error
// lines of one test caught, and the large-message body around a Params
// document (one given, or the one a message's encodeParams writes).
// Header-only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Body.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl::testing {

// Catches the decode-error lines printed while it lives.
class PrintedLines {
 public:
  PrintedLines() : previous_(setDecodeErrorHook(keep)) { lines().clear(); }
  ~PrintedLines() { setDecodeErrorHook(previous_); }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> printed;
    return printed;
  }

 private:
  static void keep(const char* line) { lines().emplace_back(line); }
  CFLDecodeErrorHook previous_;
};

// The Params document a message's encodeParams writes.
template <class T>
std::string paramsOf(T& message) {
  XmlDoc doc;
  doc.openNew("1.0", "UTF-8", "");
  doc.addNode("Params");
  EXPECT_EQ(message.encodeParams(doc), 0);
  doc.leaveNode();
  std::string xml;
  EXPECT_TRUE(doc.saveString(xml));
  return xml;
}

// "paramsLen=..&paramsData=<params>&size=0&data=".
inline std::string largeBodyOf(const std::string& params) {
  return "paramsLen=" + std::to_string(params.size()) + "&paramsData=" + params + "&size=0&data=";
}

}  // namespace cfl::testing
