/*
 * Converts the platform's file entries to the kept form and stores them per camera. Merge creates
 * or extends a camera's list, Read lends it to a function, and Remove drops it so that the next
 * Merge starts afresh. All three take the same lock, so a reader sees whole merges.
 */
#include "platform/client/vpsdk/Playback/PDLLRecordLists.h"

#include <algorithm>
#include <cstring>

#include "platform/client/core/bodies/ReplyRecords.h"
#include "platform/client/vpsdk/PDLLText.h"

namespace VPSdk {

using pdll::CopyText;

PDLLRecordEntry RecordEntryOf(const RecordFileInfo& from) {
  PDLLRecordEntry to{};
  to.flag = from.recordSource;
  to.value = static_cast<uint32_t>(from.recordType);
  to.beginTime = from.beginTime;
  to.endTime = from.endTime;
  CopyText(to.textA, from.fileName);
  to.length = from.length;
  CopyText(to.textC, from.text);
  to.value64 = from.value;
  to.value32 = static_cast<uint32_t>(from.ssId);
  CopyText(to.textB, from.diskId);
  // Going through 32 bits zero-extends into the 64-bit field: -1 would be kept as 4294967295.
  to.last = static_cast<uint32_t>(from.handle);
  return to;
}

void PDLLRecordLists::Remove(const std::string& cameraId) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  m_lists.erase(cameraId);
}

size_t PDLLRecordLists::Merge(const std::string& cameraId, int32_t sequence,
                              const std::vector<PDLLRecordEntry>& entries) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  auto [it, made] = m_lists.try_emplace(cameraId);
  PDLLRecordList& list = it->second;
  // Later replies extend the list under its first sequence; their own sequence is ignored.
  if (made) {
    list.sequence = sequence;
    list.cameraId = cameraId;
  }
  // With 4,800 entries kept and 500 arriving, room is 200: the first 200 are appended and 300
  // dropped.
  const size_t room = kMaxEntries - std::min(kMaxEntries, list.entries.size());
  list.entries.insert(list.entries.end(), entries.begin(), entries.begin() + std::min(room, entries.size()));
  return list.entries.size();
}

bool PDLLRecordLists::Read(const std::string& cameraId, const std::function<void(const PDLLRecordList&)>& read) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  auto it = m_lists.find(cameraId);
  if (it == m_lists.end()) return false;
  read(it->second);
  return true;
}

}  // namespace VPSdk
