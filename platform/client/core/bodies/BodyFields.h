#pragma once
// The row and field forms of the body tables (the .def file beside each
// family header). A row declares one plain-data body over its base:
//
//   VPSDK_BODY(LockVideoMsg, VPSDKCBMessage,
//              VPSDK_TEXT(m_channelId, kChannelIdLen)
//              VPSDK_FIELD(int32_t, m_lockState, 1))
//
//   VPSDK_FIELD(type, name[, initial])        type name = initial; (default-made without one)
//   VPSDK_TEXT(name, size)                    char name[size], empty; filled with BoundedCopy
//   VPSDK_ARRAY(type, name, size[, values])   type name[size] = {values...}
//
// A body with behaviour (constructors, methods, owned records) is written out
// in its family header instead.
#define VPSDK_BODY(Class, Base, ...) \
  class Class : public Base {        \
   public:                           \
    __VA_ARGS__                      \
  };
#define VPSDK_FIELD(type, name, ...) type name __VA_OPT__(= __VA_ARGS__);
#define VPSDK_TEXT(name, size) char name[size] = {};
#define VPSDK_ARRAY(type, name, size, ...) type name[size] = {__VA_ARGS__};
