#pragma once
// Test support: every form and XML body of the families declared as data,
// with every field set, and the Params document of every large message,
// written to a folder for readers of other origins (Python's parse_qsl must
// give back the values set, xmllint must accept the XML;
// devices/tests/readers.py reads the folder). Header-only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>
#include <set>
#include <vector>

#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/CFL_Body.h"
#include "platform/protocol/framework/CFL_LargeMessage.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/XmlDoc.h"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"

namespace cfl::testing {

namespace fs = std::filesystem;

// The Params document a large message's encodeParams writes (its XML body;
// the message's PDU carries it apart), or "" when it writes none.
inline std::string paramsXml(CFLMessage& m) {
  XmlDoc doc;
  doc.openNew("1.0", "UTF-8", "");
  doc.addNode("Params");
  int32_t rc = -1;
  if (auto* r = dynamic_cast<CFLLargeMessageRequest*>(&m)) rc = r->encodeParams(doc);
  if (auto* r = dynamic_cast<CFLLargeMessageResponse*>(&m)) rc = r->encodeParams(doc);
  doc.leaveNode();
  std::string xml;
  return rc == 0 && doc.ok() && doc.saveString(xml) ? xml : std::string();
}

inline bool isLargeMessage(CFLMessage& m) {
  return dynamic_cast<CFLLargeMessageRequest*>(&m) != nullptr || dynamic_cast<CFLLargeMessageResponse*>(&m) != nullptr;
}

// Gives every written field a value of its own.
inline void fill(CFLMessage& m, const CFLBodyLayout& layout) {
  int n = 1;
  for (const CFLField& f : layout.fields) {
    if (f.flags & CFL_READ_ONLY) continue;
    void* p = f.ref(m);
    const uint32_t number = static_cast<uint32_t>(n * 3 + 1);
    const std::string text = "v" + std::to_string(n) + " x<y>";  // blanks and XML specials
    switch (f.type) {
      case CFLFieldType::UInt8: *static_cast<uint8_t*>(p) = static_cast<uint8_t>(number); break;
      case CFLFieldType::UInt16: *static_cast<uint16_t*>(p) = static_cast<uint16_t>(number); break;
      case CFLFieldType::Int32: *static_cast<int32_t*>(p) = static_cast<int32_t>(number); break;
      case CFLFieldType::UInt32: *static_cast<uint32_t*>(p) = number; break;
      case CFLFieldType::UInt64: *static_cast<uint64_t*>(p) = uint64_t{number} << 33; break;
      case CFLFieldType::Double: *static_cast<double*>(p) = number + 0.25; break;
      case CFLFieldType::Text:
        if (f.capacity > text.size()) boundedCopy(static_cast<char*>(p), f.capacity, text.c_str());
        break;
      case CFLFieldType::String: *static_cast<std::string*>(p) = text; break;
      case CFLFieldType::KitString: *static_cast<dsl::DStr*>(p) = text.c_str(); break;
      default: break;
    }
    ++n;
  }
}

// The pairs the fields hold, one "key=value" per line (after encode, so
// values that encode derives from other members are the ones sent).
inline std::string pairsOf(CFLMessage& m, const CFLBodyLayout& layout) {
  std::string expect;
  for (const CFLField& f : layout.fields) {
    if (f.flags & CFL_READ_ONLY) continue;
    expect += std::string(f.key) + "=" + fieldText(m, f, layout.family) + "\n";
  }
  return expect;
}

struct Writer {
  fs::path folder;
  int forms = 0;
  int xmls = 0;
  // The classes addDeclared found without a body layout, as
  // "operation request" or "operation response": the test pins this list
  // and writes each one's body itself, so none is skipped unseen.
  std::vector<std::string> undeclared;
  // Large messages whose Params document addAny wrote.
  int larges = 0;
  // The classes addAny left to their family's readers test.
  std::vector<std::string> byItsFamily;

  // As add, for a group whose classes are not all declared as data: a class
  // with no body layout (a large-message reply, a body written by hand) is
  // noted in `undeclared`.
  template <class T>
  void addDeclared(const char* name) {
    dsl::DRef<T> m = dsl::MakeRef<T>();
    if (layoutOf(*m) != nullptr) {
      add<T>(name);
      return;
    }
    undeclared.push_back(label<T>(name));
  }

  // The name a class goes by in the lists: "operation request" or
  // "operation response".
  template <class T>
  static std::string label(const char* name) {
    dsl::DRef<T> m = dsl::MakeRef<T>();
    return std::string(name) + (m->getMessageType() == CFL_MESSAGE_RESPONSE ? " response" : " request");
  }

  // Any class of a classed row: one declared as data as add does; a large
  // message by its Params document (xmllint); a class in `byFamily` (a body
  // that is not its fields as set, written by its family's own readers test)
  // noted in `byItsFamily`; any other in `undeclared`, for the test to write.
  template <class T>
  void addAny(const char* name, const std::set<std::string>& byFamily) {
    dsl::DRef<T> m = dsl::MakeRef<T>();
    const std::string what = label<T>(name);
    if (byFamily.count(what) != 0) {
      byItsFamily.push_back(what);
      return;
    }
    if (layoutOf(*m) != nullptr) {
      add<T>(name);
      return;
    }
    if (isLargeMessage(*m)) {
      const std::string xml = paramsXml(*m);
      ASSERT_FALSE(xml.empty()) << what;
      std::ofstream((folder / (std::string(name) + "." + typeid(T).name() + ".params.xml")).string()) << xml;
      ++larges;
      return;
    }
    undeclared.push_back(what);
  }

  template <class T>
  void add(const char* name) {
    dsl::DRef<T> m = dsl::MakeRef<T>();
    const CFLBodyLayout* layout = layoutOf(*m);
    ASSERT_NE(layout, nullptr) << name;
    fill(*m, *layout);
    ASSERT_EQ(m->encode(), 0) << name;
    const std::string expect = pairsOf(*m, *layout);
    const std::string stem = (folder / (std::string(name) + "." + typeid(T).name())).string();
    const std::string body = bodyOf(*m);
    switch (layout->family) {
      case CFLBodyFamily::Form:
      case CFLBodyFamily::KeyValue:
      case CFLBodyFamily::WebPost:
        // A web reply's field keeps the start of the body it receives; it writes none.
        if (layout->fields.empty() || (layout->family == CFLBodyFamily::WebPost &&
                                       m->getMessageType() == CFL_MESSAGE_RESPONSE)) {
          return;
        }
        std::ofstream(stem + ".form") << body;
        std::ofstream(stem + ".expect") << expect;
        ++forms;
        return;
      case CFLBodyFamily::EmptyXml:
      case CFLBodyFamily::ElementXml:
      case CFLBodyFamily::HelperXml:
        std::ofstream(stem + ".xml") << body;
        ++xmls;
        return;
      default:
        return;
    }
  }
};

}  // namespace cfl::testing
