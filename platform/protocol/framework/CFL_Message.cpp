/*
 * Ties message opcodes to their names, manages the memory of message objects, and turns messages
 * into header lines and URLs and back. One constant table holds the operations, and two sorted
 * indexes over it, checked at build time, serve the lookups by opcode and by name. The header
 * writer and the URL builder take their names from that table, and the header parser maps a
 * received name back to its opcode. Message objects come from a small stock of equal blocks kept
 * per thread, so creating and dropping them needs no lock. The address splitter at the end stands
 * apart and consumes a "|" separated list one entry per call.
 */
#include "platform/protocol/framework/CFL_Message.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerNumber.h"

namespace cfl {

// -- Units ----------------------------------------------------------------

const char CFLUnitNames[kUnitCount][kUnitNameLen] = {
    "UnKnown", "SS", "MTS", "BLS", "DMS", "WEB", "VMS", "OP_CLIENT", "ARS", "PCPS", "MCD", "PES",
    "PCS", "PTS", "EAS", "ASC", "ADS", "APP_MAIL", "APP_SMS", "APP_SS", "MMTS", "ADP", "MDS",
    "VQDS", "APP_SNAP", "APP_ALARMOUT", "APP_ALARMPUSH", "APP_BS", "SC", "IVSFPTS", "MCDDOOR",
    "MCDALARM", "MCDGATE", "MCDLED", "MCDPE", "MCDPATROL", "MCDENET", "UnKnown", "UnKnown",
    "UnKnown", "FQS", "MPS", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown",
    "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown",
    "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown",
    "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown",
    "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown",
    "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown",
    "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown", "UnKnown",
    "UnKnown", "UnKnown", "UnKnown", "UnKnown", "APP_MATRIX", "APP_LED", "APP_RD", "MGW", "MCS",
    "DGW", "PATROL", "UnKnown", "UnKnown", "UnKnown", "UNIT_MATRIXCS",
};

// A unit number outside the table reads as entry 0, "UnKnown", so the result is never null.
const char* unitName(uint32_t unit) { return CFLUnitNames[unit < kUnitCount ? unit : 0]; }

// -- Operation table --------------------------------------------------------

#define CFL_LIVE_ROW(opcode, name, Request, Response) {opcode, #name},
#define CFL_FAMILY_ROW(opcode, name) {opcode, #name},
// Row 0 is the fallback for whatever has no operation. It is in neither index, so a search never
// returns it; operationName picks it directly.
constexpr CFLOperationEntry CFLOperationTable[kOperationCount] = {
    {0, "invalidOperation"},
    CFL_CLASSED_OPERATIONS(CFL_LIVE_ROW)
    CFL_FAMILY_OPERATIONS(CFL_FAMILY_ROW)
};
#undef CFL_LIVE_ROW
#undef CFL_FAMILY_ROW

namespace {

using RowIndex = std::array<uint16_t, kOperationCount - 1>;

// Row numbers 1..498 sorted by name and by opcode, computed when the program is
// built; a lookup is a binary search over them. Names and opcodes are unique,
// so the row found is the one a scan in table order would find.
constexpr RowIndex makeIndex(bool byName) {
  RowIndex idx{};
  // Slot i starts as row i + 1, which leaves row 0 out of the index.
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint16_t>(i + 1);
  if (byName) {
    // Names are ordered by string_view comparison. findOperationRowByName must compare the same
    // way, or its binary search would miss rows.
    std::sort(idx.begin(), idx.end(), [](uint16_t a, uint16_t b) {
      return std::string_view(CFLOperationTable[a].name) < std::string_view(CFLOperationTable[b].name);
    });
  } else {
    std::sort(idx.begin(), idx.end(), [](uint16_t a, uint16_t b) {
      return CFLOperationTable[a].opcode < CFLOperationTable[b].opcode;
    });
  }
  return idx;
}

constexpr RowIndex kByName = makeIndex(true);
constexpr RowIndex kByOpcode = makeIndex(false);

// Sorting puts equal names or equal opcodes side by side, so comparing neighbours finds every
// duplicate in one pass. Both indexes have the same length and share the loop.
constexpr bool tableIsWellFormed() {
  for (size_t i = 1; i < kByName.size(); ++i) {
    if (std::string_view(CFLOperationTable[kByName[i - 1]].name) ==
        std::string_view(CFLOperationTable[kByName[i]].name)) return false;
    if (CFLOperationTable[kByOpcode[i - 1]].opcode == CFLOperationTable[kByOpcode[i]].opcode) return false;
  }
  // Starts at row 1 because row 0 has opcode 0, which the test below refuses. Positive opcodes
  // keep 0 free for "no operation" and -1 for "not found". The limit of 31 characters is what the
  // line buffer in writeCflHeader counts on.
  for (size_t i = 1; i < kOperationCount; ++i) {
    std::string_view name = CFLOperationTable[i].name;
    if (CFLOperationTable[i].opcode <= 0 || name.size() < 5 || name.size() > 31) return false;
  }
  return true;
}
static_assert(tableIsWellFormed(), "operation names and opcodes must be unique and fit their buffers");

}  // namespace

// Returns the row number in the table, or -1. Opcode 0 also gives -1, as row 0 is not indexed.
int32_t findOperationRowByOpcode(int32_t opcode) {
  auto it = std::lower_bound(kByOpcode.begin(), kByOpcode.end(), opcode,
                             [](uint16_t row, int32_t op) { return CFLOperationTable[row].opcode < op; });
  // lower_bound stops at the first opcode that is not smaller, which may be a larger one, so
  // equality still has to be tested.
  if (it == kByOpcode.end() || CFLOperationTable[*it].opcode != opcode) return -1;
  return *it;
}

int32_t findOperationRowByName(const char* name) {
  if (name == nullptr) return -1;
  std::string_view key(name);
  auto it = std::lower_bound(kByName.begin(), kByName.end(), key, [](uint16_t row, std::string_view k) {
    return std::string_view(CFLOperationTable[row].name) < k;
  });
  if (it == kByName.end() || std::string_view(CFLOperationTable[*it].name) != key) return -1;
  return *it;
}

// The entry belongs to the constant table: it stays valid for the whole program and must not be
// freed.
const CFLOperationEntry* findOperationByOpcode(int32_t opcode) {
  int32_t row = findOperationRowByOpcode(opcode);
  return row < 0 ? nullptr : &CFLOperationTable[row];
}

const CFLOperationEntry* findOperationByName(const char* name) {
  int32_t row = findOperationRowByName(name);
  return row < 0 ? nullptr : &CFLOperationTable[row];
}

// An unknown opcode gives "invalidOperation", so callers can use the text without a null check.
const char* operationName(int32_t opcode) {
  const CFLOperationEntry* e = findOperationByOpcode(opcode);
  return e ? e->name : CFLOperationTable[0].name;
}

// A reply carries the opcode of its request; the lookup only confirms that the opcode is in the
// table, and gives -1 otherwise.
int32_t replyOperationOf(int32_t requestOpcode) {
  const CFLOperationEntry* e = findOperationByOpcode(requestOpcode);
  return e ? e->opcode : -1;
}

// A null message is written as opcode 0, hence "invalidOperation". With a capacity of 0 nothing is
// written, not even a terminator.
int32_t operationIntToStr(const CFLMessage* message, char* destination, uint32_t capacity) {
  assert(destination != nullptr);
  if (capacity == 0) return 0;
  boundedCopy(destination, capacity, operationName(message ? message->operation : 0));
  return 0;
}

// -- CFLMessage -----------------------------------------------------------

std::atomic<int64_t> CFLMessage::liveMessages_{0};

namespace {

constexpr size_t kMessageBlock = 32768;  // every message class fits
// Under AddressSanitizer nothing is stocked: a reused block would hide a
// message used after it was dropped.
#if defined(__SANITIZE_ADDRESS__)
#define CFL_MESSAGE_STOCK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CFL_MESSAGE_STOCK 0
#endif
#endif
#ifndef CFL_MESSAGE_STOCK
#define CFL_MESSAGE_STOCK 1
#endif
constexpr size_t kStockCapacity = 4;  // messages alive at once on a connection's thread
// With 0 here, operator delete finds the stock full at once and returns each block to the heap, so
// operator new never finds one to reuse.
constexpr size_t kStockedBlocks = CFL_MESSAGE_STOCK ? kStockCapacity : 0;

// The blocks a thread's dropped messages left. A message dropped on another
// thread than the one that made it simply joins that thread's stock.
struct BlockStock {
  void* blocks[kStockCapacity] = {};
  size_t count = 0;
  bool closed = false;  // the thread is ending: blocks go back to the heap
  ~BlockStock() {
    for (size_t i = 0; i < count; ++i) ::operator delete(blocks[i]);
    count = 0;
    closed = true;
  }
};
// One stock per thread, so its count and blocks are used without a lock.
thread_local BlockStock t_blocks;

}  // namespace

void* CFLMessage::operator new(size_t size) {
  if (size > kMessageBlock) return ::operator new(size);
  BlockStock& stock = t_blocks;
  // Any stocked block fits any size that gets here, because blocks are allocated at the full
  // kMessageBlock whatever the class needs. The block dropped last is reused first.
  if (stock.count > 0) return stock.blocks[--stock.count];
  // Without a stock the object gets its own size, so a sanitizer sees its end.
  return ::operator new(CFL_MESSAGE_STOCK ? kMessageBlock : size);
}

// Goes through the throwing form so that both share the stock, and turns its exception into a null
// result.
void* CFLMessage::operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}

// Only when a constructor throws after the nothrow form: the block, stocked
// size or not, goes back to the heap.
void CFLMessage::operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

void CFLMessage::operator delete(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  BlockStock& stock = t_blocks;
  // The size test mirrors the one in operator new: a larger object got a block of its own size,
  // which must not enter a stock of equal blocks.
  if (size > kMessageBlock || stock.closed || stock.count == kStockedBlocks) {
    ::operator delete(block);
    return;
  }
  stock.blocks[stock.count++] = block;
}

CFLMessage::CFLMessage() { liveMessages_.fetch_add(1, std::memory_order_relaxed); }

CFLMessage::~CFLMessage() {
  std::free(largeBody_);
  liveMessages_.fetch_sub(1, std::memory_order_relaxed);
}

CFLMessageRequest::CFLMessageRequest() { setPdu(*this); }
CFLMessageRequest::~CFLMessageRequest() = default;
CFLMessageResponse::CFLMessageResponse() { setPdu(*this); }
CFLMessageResponse::~CFLMessageResponse() = default;

// The message owns a copy of the body. A null body gives -1; a length below 1 or a failed
// allocation gives -2, and the previous body then stays in place.
int32_t CFLMessage::setLargeBody(const void* body, int32_t length) {
  if (body == nullptr) return -1;
  if (length < 1) return -2;
  auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
  if (copy == nullptr) return -2;
  std::memcpy(copy, body, static_cast<size_t>(length));
  // One spare zero byte ends the copy so it can be read as text; largeBodyLength_ does not count
  // it.
  copy[length] = 0;
  // The old body is freed only after the copy is made, so the source may lie inside the old body.
  std::free(largeBody_);
  largeBody_ = copy;
  largeBodyLength_ = length;
  return 0;
}

namespace {
constexpr size_t kCflItemLen = 128;

// The largest 32-bit value, 4294967295, has exactly ten digits, so the conversion always fits. No
// terminator is written; the returned end is where the next piece goes.
char* appendNumber(char* p, uint32_t v) { return std::to_chars(p, p + 10, v).ptr; }
char* appendText(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}
}  // namespace

// Longest case: 52 characters of fixed text, a name of 31, a unit of 13 and three numbers of 10
// make 126, or 127 with the terminator. A longer name, unit or extra field has to be checked
// against this sum.
int32_t CFLMessage::writeCflHeader(char* buffer, uint32_t capacity) {
  // Names fit 31 characters, units 13, numbers 10 digits: the line never
  // exceeds its 128 bytes.
  char line[kCflItemLen + 32];
  char* p = line;
  p = appendText(p, "CFL_Asynch:operation=");
  p = appendText(p, operationName(operation));
  p = appendText(p, "&session=");
  p = appendNumber(p, session);
  p = appendText(p, "&sequence=");
  p = appendNumber(p, sequence);
  p = appendText(p, "&unit=");
  p = appendText(p, unitName(unit));
  p = appendText(p, "&id=");
  p = appendNumber(p, id);
  p = appendText(p, "\r\n");
  *p = '\0';
  boundedAppend(buffer, capacity, line);
  return 0;
}

// Reads the pairs after the first colon in whatever order they come. Unknown keys are skipped, and
// a field the line does not name keeps its present value. The result is -1 only when the tag is
// missing or no colon follows some text; bad values do not fail the parse.
int32_t CFLMessage::parseCflHeader(const char* line) {
  if (line == nullptr || std::strstr(line, "CFL_Asynch") == nullptr) return -1;
  const char* colon = std::strchr(line, ':');
  if (colon == nullptr || colon == line) return -1;
  const char* pos = colon + 1;
  while (*pos != '\0') {
    char item[kCflItemLen];
    const char* amp = std::strchr(pos, '&');
    // An empty pair ends the reading, just as the end of the line does.
    bool last = amp == nullptr || amp == pos;
    if (last) {
      boundedCopy(item, sizeof item, pos);
    } else {
      boundedCopy(item, sizeof item, pos, static_cast<size_t>(amp - pos));
      pos = amp + 1;
    }
    char* eq = std::strchr(item, '=');
    if (eq != nullptr) {
      *eq = '\0';
      char* name = trim(item);
      char* value = trim(eq + 1);
      if (std::strcmp(name, "unit") == 0) {
        unit = 0;
        // The first match wins. "UnKnown" fills many entries but always reads as 0, the value an
        // unlisted name gets too.
        for (uint32_t i = 0; i < kUnitCount; ++i) {
          if (std::strcmp(CFLUnitNames[i], value) == 0) {
            unit = i;
            break;
          }
        }
      } else if (std::strcmp(name, "session") == 0) {
        // Text with no number at its start reads as 0.
        session = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
      } else if (std::strcmp(name, "sequence") == 0) {
        sequence = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
      } else if (std::strcmp(name, "id") == 0) {
        id = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
      } else if (std::strcmp(name, "operation") == 0) {
        // A name not in the table becomes 0, and so does "invalidOperation", so a header written
        // for an unknown opcode reads back as 0.
        const CFLOperationEntry* e = findOperationByName(value);
        operation = e ? e->opcode : 0;
      }
    }
    if (last) break;
  }
  return 0;
}

void CFLMessageRequest::formatUrl() {
  char port_[16];
  auto r = std::to_chars(port_, port_ + sizeof port_ - 1, port);
  *r.ptr = '\0';
  char* p = URL;
  size_t room = sizeof URL;
  size_t n = boundedCopy(p, room, "http://");
  n += boundedCopy(p + n, room - n, host);
  n += boundedCopy(p + n, room - n, ":");
  n += boundedCopy(p + n, room - n, port_);
  n += boundedCopy(p + n, room - n, "/");
  boundedCopy(p + n, room - n, operationName(operation));
}

// -- Address lists ----------------------------------------------------------

namespace {
// An entry's port: its text up to a path ("/..."); none is 0, text that is
// no port number -1.
int32_t EntryPort(std::string_view text) {
  // "554/live" becomes "554", and "/live" becomes empty, which counts as no port.
  text = text.substr(0, text.find('/'));
  int32_t port = 0;
  return text.empty() || readPeerNumber(text, &port) ? port : -1;
}
}  // namespace

// Takes the first entry off the list and returns true when it was the last one. "a:1|b:2" gives a
// and 1, leaves "b:2" and returns false; the next call gives b and 2 and returns true. The last
// entry is not removed from the list, so the result, not an empty list, tells the caller to stop.
bool splitHostPort(std::string& list, std::string& host, int32_t& port) {
  std::string entry;
  bool last;
  size_t bar = list.find('|');
  if (bar != std::string::npos) {
    entry = list.substr(0, bar);
    list = list.substr(bar + 1);
    last = false;
  } else {
    entry = list;
    last = true;
  }
  // An empty entry leaves host and port as they were, so a caller that reuses its variables still
  // sees the previous entry's values.
  if (entry.empty()) return last;
  std::string hostText;
  int32_t portValue = 0;
  // The number of colons tells the forms apart: none is a bare host with port 0, one separates
  // host and port, and more mean an IPv6 address.
  size_t colons = static_cast<size_t>(std::count(entry.begin(), entry.end(), ':'));
  if (colons == 0) {
    hostText = entry;
  } else if (colons == 1) {
    size_t c = entry.find(':');
    portValue = EntryPort(std::string_view(entry).substr(c + 1));
    hostText = entry.substr(0, c);
  } else {
    size_t lastColon = entry.rfind(':');
    size_t lastBracket = entry.rfind(']');
    // Only a colon behind the closing bracket starts a port: "[a:b]:554" gives port 554, while
    // "[a:b]" and "a:b:c" are all host and keep port 0.
    if (lastBracket != std::string::npos && lastBracket < lastColon) {
      portValue = EntryPort(std::string_view(entry).substr(lastColon + 1));
      hostText = entry.substr(0, lastColon);
    } else {
      hostText = entry;
    }
  }
  // Keeps what stands between the brackets, so "[a:b]" becomes "a:b". Without a closing bracket,
  // everything after the opening one is kept.
  size_t open = hostText.find('[');
  if (open != std::string::npos) {
    size_t close = hostText.rfind(']');
    hostText = close != std::string::npos && close > open ? hostText.substr(open + 1, close - open - 1)
                                                          : hostText.substr(open + 1);
  }
  // Drops a path left on an entry without a port: "srv/live" becomes "srv".
  size_t slash = hostText.rfind('/');
  if (slash != std::string::npos) hostText = hostText.substr(0, slash);
  host = hostText;
  // A port text that is no number arrives here as -1 with the host still set; the return value
  // does not report it, so the caller has to look at the port.
  port = portValue;
  return last;
}

}  // namespace cfl
