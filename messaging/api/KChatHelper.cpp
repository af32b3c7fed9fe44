#include "messaging/api/KChatHelper.h"

#include "messaging/transport/TrafficCounter.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

#include "messaging/transport/CoreHelper.h"
#include "messaging/wire/Message.h"

namespace messaging::api {

namespace KChatHelper {

bool isUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;  // truncated sequence
    for (size_t k = 1; k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::optional<kit::Value> PBdecode(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  auto parsed = wire::parse<wire::SyncResp>(bytes);
  if (!parsed.ok() || parsed.message->serverchanges_size() == 0) return std::nullopt;
  kit::Value list = kit::Value::array();
  for (const wire::Meta& m : parsed.message->serverchanges()) {
    kit::Value r = kit::Value::object();
    r.set("fileType", m.type());
    r.set("messageId", m.index());
    r.set("fromUid", m.from());
    r.set("toUid", m.to());
    r.set("content", m.content());
    r.set("extContent", m.contentext());
    r.set("spanId", m.spanid());
    r.set("sequenceNo", m.sequenceno());
    r.set("time", m.time());
    r.set("fileId", isUtf8(m.content()) ? m.content() : std::string());
    if (m.has_contentext()) {
      if (auto ext = wire::parse<wire::ExtContent>(m.contentext()); ext.ok()) {
        r.set("thumbnail", ext.message->thumbnail());
        r.set("extBody", ext.message->content());
        r.set("filelength", ext.message->length());
        r.set("pieceSize", ext.message->piecesize());
      }
    }
    list.append(std::move(r));
  }
  return list;
}

uint64_t BytesForDictionary(const kit::Value& dictionary) {
  // The keyed archive of the original is not reproducible; the JSON form of
  // {"length": dictionary} is a stable stand-in of the same order of size.
  return transport::bytesForDictionary(dictionary);
}

std::optional<std::string> creatJSONstringFromDic(const kit::Value& dictionary) {
  if (!dictionary.isObject()) return std::nullopt;
  std::string text = dictionary.toJson(true);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace KChatHelper

namespace DeviceHelper {

std::string deviceName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string deviceModel() { return transport::CoreHelper::deviceModel(); }

std::string localizedModel() { return deviceModel(); }

std::string systemVersion() {
  utsname u{};
  return uname(&u) == 0 ? u.release : "";
}

std::optional<std::string> deviceId() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  if (!(in >> id) || id.size() != 32) return std::nullopt;
  return id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
         id.substr(20);
}

}  // namespace DeviceHelper

}  // namespace messaging::api
