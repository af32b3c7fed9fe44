#pragma once
// Test support: every form and XML body of the families declared as data,
// with every field set, written to a folder for readers of other origins
// (Python's parse_qsl must give back the values set, xmllint must accept the
// XML; devices/tests/readers.py reads the folder). Header-only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/CFL_Body.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/tests/WireText.h"

namespace cfl::testing {

namespace fs = std::filesystem;

inline const CFLBodyLayout* layoutOf(CFLMessage& m) {
  if (auto* r = dynamic_cast<CFLFamilyRequest*>(&m)) return &r->bodyLayout();
  if (auto* r = dynamic_cast<CFLFamilyResponse*>(&m)) return &r->bodyLayout();
  return nullptr;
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

  // As add, for a group whose classes are not all declared as data: a class
  // with no body layout (a large-message reply, a body written by hand) is
  // left to its family's own tests.
  template <class T>
  void addDeclared(const char* name) {
    dsl::DRef<T> m = dsl::MakeRef<T>();
    if (layoutOf(*m) != nullptr) add<T>(name);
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
