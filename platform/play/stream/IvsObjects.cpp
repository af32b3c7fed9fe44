// Conversion of intelligent-video object lists (data frames of kind 7) into
// fixed entries for the caller. Every count in the list is checked against the
// bytes given before anything is read.
#include <cstring>
#include <vector>

#include "platform/play/stream/StreamParseBase.h"
#include "platform/play/stream/StreamParser.h"

namespace Daver::StreamParser {

namespace {

constexpr uint16_t kIvsListVersion = 1;
constexpr int32_t kIvsListHeadLength = 4;
constexpr int32_t kIvsObjectHeadLength = 12;
constexpr int32_t kIvsPointLength = 8;
constexpr uint8_t kIvsClassLimitForInfo = 3;  // classes below this are targets (kind 1)
constexpr uint8_t kIvsClassNotTarget = 3;     // the class that is no target (kind 0)

// An entry noted while the list is walked. It borrows the caller's bytes, so it must not outlive
// the conversion call that made it.
struct IvsObject {
  uint32_t id;
  uint8_t objectClass;
  uint8_t pointCount;
  uint8_t a;
  uint8_t b;
  const uint8_t* points;  // min(pointCount, 10) points
};

// Each point is four little-endian 16-bit values, 8 bytes in all. Nothing is checked here, so the
// caller must already know that `count` points lie behind `from` and fit into `to`.
void ReadPoints(const uint8_t* from, int32_t count, IvsPoint* to) {
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t v = 0; v < 4; ++v) {
      to[i].value[v] = ReadLe16(from + i * kIvsPointLength + 2 * v);
    }
  }
}

}  // namespace

int32_t StreamParser_ConvertIvsObjects(const uint8_t* data, int32_t length, int32_t kind,
                                       IvsObjectsCallback callback, void* user) {
  if (data == nullptr || length <= 0) {
    return SP_ERR_BAD_ARGUMENT;
  }
  if (kind != IVS_KIND_BRIEF && kind != IVS_KIND_INFO) {
    return SP_ERR_BAD_KIND;
  }
  if (length < kIvsListHeadLength) {
    return SP_ERR_BAD_ARGUMENT;
  }
  if (ReadLe16(data) != kIvsListVersion) {
    return SP_ERR_NOT_RECOGNISED;
  }
  const int32_t count = data[2];
  const uint8_t common = data[3];
  if (kind == IVS_KIND_INFO && count > kIvsMaxInfoObjects) {
    return SP_ERR_TOO_MANY_OBJECTS;
  }
  // Walk the list first: a count that runs past the given bytes refuses the
  // whole list before the callback sees any of it.
  std::vector<IvsObject> objects;
  objects.reserve(static_cast<size_t>(count));
  int64_t at = kIvsListHeadLength;
  for (int32_t i = 0; i < count; ++i) {
    // The fixed head must fit before o[4] to o[11] are read.
    if (at + kIvsObjectHeadLength > length) {
      return SP_ERR_BAD_ARGUMENT;
    }
    const uint8_t* o = data + at;
    IvsObject object{ReadLe32(o), o[4], o[5], o[6], o[11], nullptr};
    // Byte 7 counts 4-byte words lying between the head and the points. They are skipped unread: 2
    // words and 3 points make an object of 12 + 8 + 24 = 44 bytes.
    const int32_t words = o[7];
    const int32_t pointsRead = object.pointCount < kIvsMaxPoints ? object.pointCount : kIvsMaxPoints;
    at += kIvsObjectHeadLength + 4 * words;
    // `at` already includes the skipped words, so this one test covers them together with the
    // points.
    if (at + static_cast<int64_t>(pointsRead) * kIvsPointLength > length) {
      return SP_ERR_BAD_ARGUMENT;
    }
    object.points = data + at;
    at += static_cast<int64_t>(pointsRead) * kIvsPointLength;
    objects.push_back(object);
  }
  // Without a callback the list has still been walked in full, so the result tells whether it is
  // well formed.
  if (callback == nullptr) {
    return SP_OK;
  }
  // An empty list is still reported, once, with no entries and length 0.
  if (objects.empty()) {
    callback(kind, nullptr, 0, user);
    return SP_OK;
  }
  if (kind == IVS_KIND_INFO) {
    std::vector<IvsObjectInfo> entries(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
      const IvsObject& o = objects[i];
      IvsObjectInfo& e = entries[i];
      // Points beyond the object's count, and padding between fields, reach the caller as zeros.
      std::memset(&e, 0, sizeof(e));
      e.nObjectId = static_cast<int32_t>(o.id);
      e.nIsTarget = o.objectClass < kIvsClassLimitForInfo ? 1 : 0;
      e.nPointCount = o.pointCount < kIvsMaxPoints ? o.pointCount : kIvsMaxPoints;
      ReadPoints(o.points, e.nPointCount, e.points);
      e.nObjectClass = o.objectClass;
      e.nIndex = static_cast<int32_t>(i);
      e.byCommon = common;
      e.byA = o.a;
      e.byB = o.b;
    }
    // The callback gets the size in bytes, not the number of entries. The array dies when this
    // block ends, so a receiver that needs the entries later has to copy them.
    callback(kind, entries.data(), static_cast<int32_t>(entries.size() * sizeof(IvsObjectInfo)), user);
  } else {
    std::vector<IvsObjectBrief> entries(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
      const IvsObject& o = objects[i];
      IvsObjectBrief& e = entries[i];
      std::memset(&e, 0, sizeof(e));
      e.nObjectId = static_cast<int32_t>(o.id);
      // The two kinds differ for classes above 3: class 5 gives 1 here but 0 in an info entry.
      // Class 3 gives 0 in both.
      e.nIsTarget = o.objectClass != kIvsClassNotTarget ? 1 : 0;
      ReadPoints(o.points, o.pointCount < kIvsMaxPoints ? o.pointCount : kIvsMaxPoints, e.points);
      e.nPointCount = o.pointCount;
    }
    callback(kind, entries.data(), static_cast<int32_t>(entries.size() * sizeof(IvsObjectBrief)), user);
  }
  return SP_OK;
}

}  // namespace Daver::StreamParser
