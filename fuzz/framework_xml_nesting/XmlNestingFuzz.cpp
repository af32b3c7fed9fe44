// The nesting walk that guards every TinyXML parse of peer text, against
// TinyXML itself: the walk must never find less depth than TinyXML reaches
// (or TinyXML could recurse past the bound the walk promised), and for text
// TinyXML reads without error it must find exactly that depth. Text the bound
// refuses (deeper than kCheckedDepth, or not readable) is not handed to
// TinyXML here, as the readers refuse it unread; a walk that wrongly finds a
// deep text shallow shows as TinyXML's stack overflow.
#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/protocol/framework/XmlDoc.h"

namespace {

constexpr int32_t kCheckedDepth = 2048;

// The deepest element of the tree TinyXML built (kept after an error too),
// without recursion; the tree is then taken apart bottom-up, as its own
// destructor would recurse.
int32_t deepestElement(TiXmlDocument& doc) {
  int32_t deepest = 0;
  std::vector<std::pair<TiXmlNode*, int32_t>> todo{{&doc, 0}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    if (depth > deepest) deepest = depth;
    for (TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling()) {
      todo.emplace_back(c, c->Type() == TiXmlNode::TINYXML_ELEMENT ? depth + 1 : depth);
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // What the bound refuses never reaches TinyXML (a multi-byte lead that
  // swallows the terminating NUL would have TinyXML read past it).
  if (!cfl::xmlNestingWithin(text.c_str(), kCheckedDepth)) return 0;
  const int32_t walked = cfl::xmlNestingDepth(text.c_str(), kCheckedDepth);
  if (walked > kCheckedDepth) std::abort();  // the bound and the walk disagree
  TiXmlDocument doc;
  doc.Parse(text.c_str());
  const int32_t tiny = deepestElement(doc);
  if (tiny > walked || (!doc.Error() && tiny != walked)) {
    std::fprintf(stderr, "nesting walk %d, TinyXML %d (%s)\n", walked, tiny, doc.Error() ? doc.ErrorDesc() : "no error");
    std::abort();
  }
  return 0;
}
