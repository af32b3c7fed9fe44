#include "platform/protocol/framework/CFL_BodyFields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/MessageHelper.h"

namespace cfl {

namespace {
// Keys whose values are credentials, in every family.
constexpr std::string_view kSecretKeys[] = {"userpsw", "_userPsw", "password", "userPsw", "passwd",
                                            "psw",     "_password", "hostLoginPSW"};
}  // namespace

bool isSecretKey(std::string_view key) {
  for (std::string_view secret : kSecretKeys) {
    if (key == secret) return true;
  }
  return false;
}

std::string redactFormText(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t amp = text.find('&', pos);
    size_t end = amp == std::string_view::npos ? text.size() : amp;
    std::string_view piece = text.substr(pos, end - pos);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && isSecretKey(piece.substr(0, eq))) {
      out.append(piece.substr(0, eq + 1)).append("***");
    } else {
      out.append(piece);
    }
    if (amp == std::string_view::npos) break;
    out.push_back('&');
    pos = amp + 1;
  }
  return out;
}

bool isFormSafe(const char* text) { return text == nullptr || std::strpbrk(text, "&=\r\n") == nullptr; }

bool formFits(CFLMessage& message, const CFLBodyLayout& layout) {
  const size_t pieceRoom = (layout.encodePiece ? layout.encodePiece : 128) - 1u;
  size_t lastWritten = 0;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    if (isWritten(layout.fields[i])) lastWritten = i + 1;
  }
  const bool trailing = (layout.options & CFL_BODY_TRAILING_AMP) != 0;
  size_t total = 0;
  for (size_t i = 0; i < lastWritten; ++i) {
    const CFLField& f = layout.fields[i];
    if (!isWritten(f)) continue;
    // The value's length, measured in a buffer one past the piece's room so
    // that any longer value shows as too long, without building a string.
    char value[kMaxPiece + 1];
    size_t valueLen = 0;
    appendFieldText(message, f, CFLBodyFamily::Form, nullptr, value, std::min(pieceRoom + 1, sizeof value), &valueLen);
    size_t piece = f.keyLength + 1 + valueLen;
    if (i + 1 < lastWritten || trailing) ++piece;  // the "&" that ends the piece
    if (piece > pieceRoom) return false;
    total += piece;
  }
  return total < static_cast<size_t>(CFL_MAX_BODY_LEN);
}

namespace {
// When the pair at `pos` names a field that runs to the body's end, reads the
// rest of the text into it: that field's row. The key is trimmed, the value
// is not.
const CFLField* readToBodyEnd(CFLMessage& message, std::span<const CFLField> fields, const char* pos) {
  const char* eq = std::strchr(pos, '=');
  const char* amp = std::strchr(pos, '&');
  if (eq == nullptr || (amp != nullptr && amp < eq)) return nullptr;
  std::string key(pos, static_cast<size_t>(eq - pos));
  const char* trimmed = trim(key.data());
  for (const CFLField& f : fields) {
    if ((f.flags & CFL_TO_BODY_END) && isRead(f) && std::strcmp(f.key, trimmed) == 0) {
      copyText(message, f, eq + 1);
      return &f;
    }
  }
  return nullptr;
}
}  // namespace

int32_t writeFormText(CFLMessage& message, const CFLBodyLayout& layout, char* out, int32_t size, bool refuseCut) {
  if (out == nullptr || size < 1) return -1;
  size_t pieceSize = layout.encodePiece ? layout.encodePiece : 128;
  if (pieceSize > kMaxPiece) pieceSize = kMaxPiece;
  size_t used = 0;
  size_t total = 0;  // the whole text's length, cut or not
  size_t capacity = static_cast<size_t>(size) - 1;
  size_t lastWritten = 0;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    if (isWritten(layout.fields[i])) lastWritten = i + 1;
  }
  for (size_t i = 0; i < lastWritten; ++i) {
    const CFLField& f = layout.fields[i];
    if (!isWritten(f)) continue;
    // One piece "key=value&", cut to its buffer's size - 1, then appended.
    // Refusing cuts, the value is measured one past the piece's room, so a
    // longer one shows as too long, in the same pass that writes it.
    // The piece is built in place when the output has room for a whole one.
    char spare[kMaxPiece + 1];
    char* piece = capacity - used >= pieceSize ? out + used : spare;
    size_t pieceRoom = pieceSize - 1;
    size_t n = boundedCopy(piece, pieceSize, f.key, f.keyLength);
    if (n < pieceRoom) piece[n++] = '=';
    size_t valueLen = 0;
    const size_t valueRoom = pieceRoom - n + (refuseCut ? 1 : 0);
    if (!appendFieldText(message, f, CFLBodyFamily::Form, nullptr, piece + n, valueRoom, &valueLen)) return -1;
    bool amp = i + 1 < lastWritten || (layout.options & CFL_BODY_TRAILING_AMP) != 0;
    if (refuseCut && f.keyLength + 1 + valueLen + (amp ? 1 : 0) > pieceRoom) return -1;
    n += valueLen;
    if (amp && n < pieceRoom) piece[n++] = '&';
    total += n;
    size_t take = n < capacity - used ? n : capacity - used;
    if (piece == spare) std::memcpy(out + used, piece, take);
    used += take;
  }
  if (refuseCut && total >= static_cast<size_t>(CFL_MAX_BODY_LEN)) return -1;
  out[used] = '\0';
  return static_cast<int32_t>(used);
}

namespace {
// Some bodies carry many pairs that name no field (lists that a class reads
// by hand after its fields), and each of them would make the reader try
// every row. After the first such pair, one bit per row key (from its length
// and first character) rules most of them out at once.
struct KeyFilter {
  uint64_t bits = 0;
  bool built = false;
  static uint64_t bitOf(size_t length, char first) {
    return uint64_t{1} << ((length * 7 + static_cast<unsigned char>(first)) & 63);
  }
  void build(std::span<const CFLField> fields) {
    for (const CFLField& f : fields) {
      if (isRead(f)) bits |= bitOf(f.keyLength, f.keyLength != 0 ? f.key[0] : '\0');
    }
    built = true;
  }
  bool mayHold(std::string_view key) const { return (bits & bitOf(key.size(), key.empty() ? '\0' : key[0])) != 0; }
};
}  // namespace

bool readFormText(CFLMessage& message, const CFLBodyLayout& layout, const char* text) {
  size_t pieceSize = layout.decodePiece ? layout.decodePiece : 128;
  if (pieceSize > kMaxPiece) pieceSize = kMaxPiece;
  std::span<const CFLField> fields = readOrder(layout);
  const bool toBodyEnd =
      std::any_of(fields.begin(), fields.end(), [](const CFLField& f) { return (f.flags & CFL_TO_BODY_END) != 0; });
  // The rows of the required fields the body has named so far (a class has
  // few of them; the bits of the first 64 rows, a list beyond).
  const bool anyRequired =
      std::any_of(fields.begin(), fields.end(), [&](const CFLField& f) { return isRead(f) && isRequired(f, layout); });
  uint64_t namedLow = 0;
  std::vector<size_t> namedHigh;
  const auto named = [&](size_t i) {
    if (!anyRequired) return;
    if (i < 64) {
      namedLow |= uint64_t{1} << i;
    } else {
      namedHigh.push_back(i);
    }
  };
  bool readable = true;
  const char* pos = text;
  size_t next = 0;
  KeyFilter missMask;
  while (*pos != '\0') {
    if (toBodyEnd) {
      if (const CFLField* f = readToBodyEnd(message, fields, pos)) {
        named(static_cast<size_t>(f - fields.data()));
        break;
      }
    }
    // The pair is read where it stands, as far as the piece buffer the peer
    // reads it with would hold it.
    const char* amp = std::strchr(pos, '&');
    bool last = amp == nullptr || amp == pos;
    const char* begin = pos;
    const size_t length = std::min(last ? std::strlen(pos) : static_cast<size_t>(amp - pos), pieceSize - 1);
    if (!last) pos = amp + 1;
    if (const char* eq = static_cast<const char*>(std::memchr(begin, '=', length))) {
      auto trimmed = [](const char* from, const char* to) {
        while (from < to && isBlank(static_cast<unsigned char>(*from))) ++from;
        while (to > from && isBlank(static_cast<unsigned char>(to[-1]))) --to;
        return std::string_view(from, static_cast<size_t>(to - from));
      };
      const std::string_view key = trimmed(begin, eq);
      const std::string_view value = trimmed(eq + 1, begin + length);
      // Pairs mostly come in the fields' order: the search starts after the
      // field matched last and wraps round.
      bool found = false;
      if (!missMask.built || missMask.mayHold(key)) {
        for (size_t n = 0, i = next; n < fields.size(); ++n, ++i) {
          if (i >= fields.size()) i -= fields.size();
          if (isRead(fields[i]) && keyIs(fields[i], key)) {
            if (!setFieldFromView(message, fields[i], value, CFLBodyFamily::Form)) readable = false;
            named(i);
            next = i + 1;
            found = true;
            break;
          }
        }
      }
      if (!found && !missMask.built) missMask.build(fields);
    }
    if (last) break;
  }
  if (!anyRequired) return readable;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!isRead(fields[i]) || !isRequired(fields[i], layout)) continue;
    const bool wasNamed = i < 64 ? (namedLow >> i & 1) != 0
                                 : std::find(namedHigh.begin(), namedHigh.end(), i) != namedHigh.end();
    if (!wasNamed) return false;
  }
  return readable;
}

FormPairRead readFormPair(CFLMessage& message, const CFLBodyLayout& layout, std::string_view key,
                          std::string_view value) {
  for (const CFLField& f : readOrder(layout)) {
    if (isRead(f) && keyIs(f, key)) {
      return setFieldFromView(message, f, value, CFLBodyFamily::Form) ? FormPairRead::kRead
                                                                       : FormPairRead::kUnreadable;
    }
  }
  return FormPairRead::kUnknown;
}

}  // namespace cfl
