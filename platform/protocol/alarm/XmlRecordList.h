#pragma once

// Repeated records inside a Params document, written once as a field table:
// <List><Item><Field>..</Field>..</Item>..</List>. Each field names its
// element and its member (int32, uint32 or a fixed text buffer); one writer
// and one reader walk the table, so every list reply keeps the same element
// order and the same reading rule: records are read until the first one
// missing a field, which ends the list and leaves the document failed. A
// list without items fails too, unless the list may be empty (a reply's
// list of what the platform holds: the writer writes an empty one so).

#include <cstdint>
#include <list>
#include <span>
#include <type_traits>

#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

template <class Record>
struct XmlRecordField {
  const char* name;
  void (*write)(XmlDoc& document, const char* name, const Record& record);
  void (*read)(XmlDoc& document, const char* name, Record& record);
};

// The field of `Member` under the element `name`.
template <class Record, auto Member>
constexpr XmlRecordField<Record> xmlRecordField(const char* name) {
  using Value = std::remove_cvref_t<decltype(std::declval<Record&>().*Member)>;
  static_assert(std::is_same_v<Value, int32_t> || std::is_same_v<Value, uint32_t> ||
                    (std::is_array_v<Value> && std::is_same_v<std::remove_extent_t<Value>, char>),
                "a record field is an int32, a uint32 or a text buffer");
  return {name,
          [](XmlDoc& document, const char* element, const Record& record) {
            const auto& value = record.*Member;
            if constexpr (std::is_same_v<Value, int32_t>) {
              document.set_int(element, value);
            } else if constexpr (std::is_same_v<Value, uint32_t>) {
              document.set_uint(element, value);
            } else {
              document.set_string(element, value);
            }
          },
          [](XmlDoc& document, const char* element, Record& record) {
            auto& value = record.*Member;
            if constexpr (std::is_same_v<Value, int32_t>) {
              value = document.get_int(element);
            } else if constexpr (std::is_same_v<Value, uint32_t>) {
              value = document.get_uint(element);
            } else {
              document.get_string(element, value, sizeof value);
            }
          }};
}

// Writes <list> with one <item> per record, its fields in table order.
template <class Record>
void writeXmlRecords(XmlDoc& document, const char* list, const char* item, const std::list<Record>& records,
                     std::span<const XmlRecordField<Record>> fields) {
  document.addNode(list);
  for (const Record& record : records) {
    document.addNode(item);
    for (const XmlRecordField<Record>& f : fields) f.write(document, f.name, record);
    document.leaveNode();
  }
  document.leaveNode();
}

// Appends the records of <list> to `records` up to the first incomplete one.
template <class Record>
void readXmlRecords(XmlDoc& document, const char* list, const char* item, std::list<Record>& records,
                    std::span<const XmlRecordField<Record>> fields, bool mayBeEmpty = false) {
  if (!mayBeEmpty) {
    document.enterNode(list);
    document.enterNode(item);
  } else if (!document.enterItems(list, item)) {
    return;
  }
  while (document.ok()) {
    Record record;
    for (const XmlRecordField<Record>& f : fields) f.read(document, f.name, record);
    if (!document.ok()) break;
    records.push_back(record);
    if (!document.nextNode(item)) break;
  }
  document.leaveNode();
  document.leaveNode();
}

}  // namespace cfl
