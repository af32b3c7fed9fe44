#pragma once
// IVideoDecode: the interface every video decoder adapter offers the video
// decode stage. An adapter owns one codec handle; it is used by one thread at a
// time under its decode stage's lock and deleted through this interface right
// after Close.
#include "platform/play/DecodeParams.h"

namespace playsdk {

class IVideoDecode {
 public:
  virtual ~IVideoDecode() = default;
  virtual int Open(DecodeOpenParam* param) = 0;
  virtual int Decode(DecodeInParam* in, DecodeOutParam* out) = 0;
  virtual int DecodeEx(DecodeInParam* in, DecodeOutParam* out, DecodeExtraInfo* extra) { return Decode(in, out); }
  virtual int Close() = 0;
  virtual int GetDelayedPicture(DecodeOutParam* out, int unused) = 0;
  virtual int SetThreadNum(int threads) { return 0; }
  virtual int SetDecryptKey(const uint8_t* key, int length) = 0;
};

}  // namespace playsdk
