#pragma once
// `PDLLKeptResults`: the last answers of platform requests that a client
// handle keeps, so that they can be read after the event that announces
// them. The message translation writes them on the client core's callback
// thread, before it posts the event of the same message (the server info
// after it), so a caller woken by that event finds them kept.
//
// Owner: the handle's event queue (CPDLLMessageQueue), for its whole life.
// Threads: any; every kept result has a mutex of its own and no two are ever
// held together.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/vpsdk/PDLLEvents.h"
#include "platform/dsl/DMutex.h"

namespace VPSdk::pdll {

// The texts of any length a handle keeps, one slot each:
//   PDLL_KEPT_TEXT(slot, setter) — the setter is the documented name.
#define PDLL_KEPT_TEXTS(PDLL_KEPT_TEXT)        \
  PDLL_KEPT_TEXT(kUserOrgInfo, SetUserOrgInfo)   \
  PDLL_KEPT_TEXT(kGeneralJson, SetGeneralJson)   \
  PDLL_KEPT_TEXT(kPtzTimeTask, SetPtzTimeTask)   \
  PDLL_KEPT_TEXT(kLastGpsStatus, SetLastGpsStatus) \
  PDLL_KEPT_TEXT(kOwnLineInfo, SetOwnLineInfo)   \
  PDLL_KEPT_TEXT(kBusSchedule, SetBusSchedule)   \
  PDLL_KEPT_TEXT(kLastStations, SetLastStations)

enum class KeptText : int {
#define PDLL_KEPT_SLOT(slot, setter) slot,
  PDLL_KEPT_TEXTS(PDLL_KEPT_SLOT)
#undef PDLL_KEPT_SLOT
  kCount
};

// An address-like answer: a text of 46 and a number (configuration and
// server info).
struct PDLLAddressInfo {
  char text[46] = {};
  int32_t value = 0;
};

// The picture list of a picture query, as its event carries it.
struct PDLLFtpPicList {
  std::vector<PDLLFtpPicEntry> entries;
  int32_t count = 0;
};

class PDLLKeptResults {
 public:
  // Texts. The setters of the documented names replace their slot; a null
  // text is refused with -1 and changes nothing.
#define PDLL_KEPT_SETTER(slot, setter) \
  int32_t setter(const char* text) { return SetText(KeptText::slot, text); }
  PDLL_KEPT_TEXTS(PDLL_KEPT_SETTER)
#undef PDLL_KEPT_SETTER
  int32_t SetText(KeptText slot, const char* text);
  std::string Text(KeptText slot);

  // Replace; texts longer than their field are cut.
  int32_t SetConfigInfo(const char* text, int32_t value);
  PDLLAddressInfo ConfigInfo();
  int32_t SetServerInfo(const char* text, int32_t value);
  PDLLAddressInfo ServerInfo();

  // The owner file's text: at most length - 1 characters of it. Null or a
  // length below 1 keeps an empty file.
  int32_t SetOwnerFile(const char* text, int32_t length);
  std::string OwnerFile();

  // The first count entries (cut to the 256 an event holds).
  int32_t SetFtpPicList(const PDLLFtpPicEntry* entries, int32_t count);
  PDLLFtpPicList FtpPicList();

 private:
  struct TextSlot {
    dsl::DMutex mutex;
    std::string text;  // guarded by mutex
  };
  struct AddressSlot {
    dsl::DMutex mutex;
    PDLLAddressInfo info;  // guarded by mutex
  };
  static int32_t Store(AddressSlot& slot, const char* text, int32_t value);
  static PDLLAddressInfo Load(AddressSlot& slot);

  std::array<TextSlot, static_cast<size_t>(KeptText::kCount)> m_texts;
  AddressSlot m_configInfo;
  AddressSlot m_serverInfo;
  TextSlot m_ownerFile;
  dsl::DMutex m_ftpMutex;
  PDLLFtpPicList m_ftpPics;  // guarded by m_ftpMutex
};

}  // namespace VPSdk::pdll
