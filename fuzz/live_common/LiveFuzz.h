#pragma once
// What the fuzz targets of the live road's messages share: a table of message
// classes, and the input's first byte picking one of them to decode the rest
// as a received PDU. Each target lists its own classes and says what it does
// with a message that decodes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/protocol/live/LiveMessages.h"

namespace livefuzz {

using Make = std::function<cfl::CFLMessage*()>;

template <class T>
Make make() {
  return [] { return new T(); };
}

// Decodes data[1..] into a new message of the class data[0] picks and, when it
// decodes, hands the message to then(message); the PDU outlives the call.
template <size_t N, class Then>
int DecodePicked(const Make (&classes)[N], const uint8_t* data, size_t size, Then then) {
  if (size < 1) return 0;
  const size_t pick = data[0] % N;
  std::string pdu(reinterpret_cast<const char*>(data + 1), size - 1);  // keeps a NUL after the bytes
  std::unique_ptr<cfl::CFLMessage> m(classes[pick]());
  if (m->decode(pdu.c_str(), static_cast<int32_t>(pdu.size())) > 0) then(*m);
  return 0;
}

}  // namespace livefuzz
