/*
 * Reads a task's XML document into a generic list of elements and attributes, and keeps it beside
 * the last task list for later copying. Loading replaces the kept document even when the new one
 * can't be read, so a reader never gets a stale one.
 */
#include "platform/client/vpsdk/PDLLTvWallTask.h"

#include <pugixml.hpp>

#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/client/vpsdk/PDLLText.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace VPSdk::pdll {

int32_t ReadTvWallScheme(const char* bytes, int32_t length, PDLLTvWallScheme* out) {
  if (out == nullptr) return VPSDK_RET_INVALID_PARAM;
  *out = PDLLTvWallScheme{};
  // Checked while length is still signed: -1 cast to size_t would become a huge size.
  if (bytes == nullptr || length <= 0) return CPDLLTvWallTask::kSchemeUnreadable;
  pugi::xml_document doc;
  // Default options: no document type, so no entity of the peer's is expanded.
  const pugi::xml_parse_result parsed = doc.load_buffer(bytes, static_cast<size_t>(length));
  const pugi::xml_node root = doc.document_element();
  // Both tests are needed: pugixml can leave a partial tree after a failed parse, so a root alone
  // proves nothing.
  if (!parsed || !root) return CPDLLTvWallTask::kSchemeUnreadable;
  PDLLTvWallScheme scheme;
  scheme.root = root.name();
  for (const pugi::xml_node& element : root.children()) {
    if (element.type() != pugi::node_element) continue;
    PDLLTvWallScheme::Item item;
    item.name = element.name();
    for (const pugi::xml_attribute& attribute : element.attributes()) {
      // Copied into strings, because the parser's text dies with doc on return.
      item.attributes.emplace_back(attribute.name(), attribute.value());
    }
    scheme.items.push_back(std::move(item));
  }
  *out = std::move(scheme);
  return 0;
}

int32_t CPDLLTvWallTask::KeepSchemeList(const TvWallTaskRecord* entries, int32_t count) {
  return m_list.Replace(entries, count, [](const TvWallTaskRecord& task) {
    PDLLTvWallSchemeEntry entry{};
    entry.id = task.id;
    CopyText(entry.name, task.name);
    CopyText(entry.desc, task.des);
    return entry;
  });
}

int32_t CPDLLTvWallTask::CopySchemeList(int32_t* count, PDLLTvWallSchemeEntry* list) { return m_list.Copy(count, list); }

int32_t CPDLLTvWallTask::LoadScheme(const char* bytes, int32_t length) {
  PDLLTvWallScheme scheme;
  // Parsed before the lock is taken, so readers wait only for the move. On failure scheme is still
  // empty, and moving it in drops the previous document.
  const int32_t read = ReadTvWallScheme(bytes, length, &scheme);
  dsl::DAutoLock<dsl::DMutex> lock(m_schemeLock);
  m_scheme = std::move(scheme);
  m_loaded = read == 0;
  return read;
}

void CPDLLTvWallTask::ClearScheme() {
  dsl::DAutoLock<dsl::DMutex> lock(m_schemeLock);
  m_scheme = PDLLTvWallScheme{};
  m_loaded = false;
}

int32_t CPDLLTvWallTask::CopyScheme(PDLLTvWallScheme* out) {
  if (out == nullptr) return VPSDK_RET_INVALID_PARAM;
  dsl::DAutoLock<dsl::DMutex> lock(m_schemeLock);
  // The flag decides, not the contents: a loaded root without child elements is still copied out
  // with 0.
  if (!m_loaded) return VPSDK_RET_NOT_FOUND;
  *out = m_scheme;
  return 0;
}

}  // namespace VPSdk::pdll
