#pragma once
// `CPDLLTvWallTask`: what a client handle keeps of its TV walls' tasks (the
// platform calls them schemes): the last task list the platform answered and
// the document of the last task asked for, read into a `PDLLTvWallScheme`.
// The message translation fills both on the client core's callback thread;
// readers copy them out.
//
// Owner: the handle's `CPDLLVpsdk` (created by Init, released by UnInit),
// through its count; the event queue holds a second reference while it is
// bound, so the translation reaches the task through its sink. Threads: any;
// the list and the scheme each have a recursive mutex of their own, taken for
// one operation and never together.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DRefObj.h"

namespace VPSdk::pdll {

// One task of the kept list: its id, name and description.
struct PDLLTvWallSchemeEntry {
  int32_t id;
  char name[64];
  char desc[256];
};

// A task's document as the scheme reader yields it: the root element's name
// and, in document order, each element directly under it with its
// attributes in document order.
struct PDLLTvWallScheme {
  struct Item {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  std::string root;
  std::vector<Item> items;
};

// The scheme reader: 0 and the scheme, or kSchemeUnreadable (out left empty)
// for a document that is not well-formed XML or has no root element. The
// document comes from the platform; nothing in it is fetched or expanded.
int32_t ReadTvWallScheme(const char* bytes, int32_t length, PDLLTvWallScheme* out);

class CPDLLTvWallTask : public dsl::DRefObj {
 public:
  // A task document the scheme reader could not read (the answer of a reply
  // that could not be read).
  static constexpr int32_t kSchemeUnreadable = 51;

  explicit CPDLLTvWallTask(int32_t handle) : m_nHandle(handle) {}
  int32_t Handle() const { return m_nHandle; }

  // Replaces the kept list with the first count entries (a count of 0, or
  // below, keeps none); texts longer than their fields are cut. Null entries
  // with a count above 0: 1009 and nothing changes.
  int32_t KeepSchemeList(const TvWallTaskRecord* entries, int32_t count);
  // *count becomes the number of tasks kept; up to the caller's *count of
  // them are copied, in the platform's order, into list when it is not
  // null. Null count: 1009.
  int32_t CopySchemeList(int32_t* count, PDLLTvWallSchemeEntry* list);

  // Forgets the loaded scheme and reads the document into it: the reader's
  // result (0, or kSchemeUnreadable with no scheme loaded).
  int32_t LoadScheme(const char* bytes, int32_t length);
  void ClearScheme();
  // The loaded scheme: 0, or 1014 when none is loaded. Null out: 1009.
  int32_t CopyScheme(PDLLTvWallScheme* out);

 private:
  const int32_t m_nHandle;
  PDLLKeptList<PDLLTvWallSchemeEntry> m_list;
  dsl::DMutex m_schemeLock;
  bool m_loaded = false;        // guarded by m_schemeLock
  PDLLTvWallScheme m_scheme;    // guarded by m_schemeLock
};

}  // namespace VPSdk::pdll
