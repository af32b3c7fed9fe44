/*
 * Declares the messages that start and stop playback and talk, each as a field list that
 * PlaybackTalkMessages.cpp turns into a table for its form or XML body. The start replies carry a
 * session number, and the stop requests have a session field of the same type to name what is to
 * end. Flags in a list decide which values a reply must hold. The time-play reply is the
 * exception: its list has no required fields, and a separate read table in the .cpp sets them, so
 * a change to that list has to be made in both places.
 */
#pragma once
// Playback and talk between servers: record playback started and stopped by
// file, by time and across domains, and voice talk with a device. No module
// of the client sends these (its own playback and talk are other
// operations); the classes exist so that a peer's message is made and read
// through the operation registry.
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h). Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// The integer widths limit what a member can hold, and a larger value wraps without an error:
// 65536 assigned to remoteChnlPort, a uint16_t, becomes 0, and so does 256 assigned to source, a
// uint8_t. The prot fields of the replies are uint8_t as well, while port in the time-play list is
// a uint32_t. Each line of a list but the last must end in a backslash, and a // comment inside
// would swallow the entries after it.
#define CFL_START_PLAYBACK_FIELDS(F, B, C)               \
  F(C, uint32_t, token, 0, "token", 0)                   \
  F(C, uint32_t, id, 0, "id", 0)                         \
  F(C, uint32_t, ssId, 0, "ssId", 0)                     \
  F(C, uint32_t, handle, 0, "handle", 0)                 \
  F(C, uint8_t, source, 0, "source", 0)                  \
  F(C, CFLText<32>, diskid, {}, "diskid", 0)             \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)         \
  F(C, CFLText<512>, filename, {}, "filename", 0)        \
  F(C, CFLText<64>, remoteChnlIP, {}, "remoteChnlIP", 0) \
  F(C, uint32_t, playbackMode, 0, "playbackMode", 0)     \
  F(C, uint16_t, remoteChnlPort, 0, "remoteChnlPort", 0) \
  F(C, uint32_t, cvrType, 0, "cvrType", 0)
// In the lists below the flags and starting values carry rules of their own. The start-talk reply
// requires its first five fields, while audiobit and auSampleRate are optional and hold 8 and 8000
// in a new object. In the start-talk request, userpsw is marked CFL_SECRET, a flag to keep when
// the entry is edited. The stop-talk reply lists useless through B, which takes no type or
// starting value. Spellings belong to the message: autiotype stays as it is, and _registerAddr and
// _md5Token keep the underscore that the time-play reply lacks.
CFL_TABLE_CLASS(CFLStartPlaybackRequest, CFLTableRequest, CFL_START_PLAYBACK_FIELDS)

#define CFL_START_PLAYBACK_REPLY_FIELDS(F, B, C)   \
  F(C, CFLText<1024>, url, {}, "url", CFL_REQUIRED) \
  F(C, uint8_t, prot, 0, "prot", CFL_REQUIRED)      \
  F(C, uint32_t, session, 0, "session", CFL_REQUIRED) \
  F(C, uint32_t, token, 0, "token", 0)
CFL_TABLE_CLASS(CFLStartPlaybackResponse, CFLTableResponse, CFL_START_PLAYBACK_REPLY_FIELDS)

#define CFL_STOP_PLAYBACK_FIELDS(F, B, C) F(C, uint32_t, session, 0, "session", 0)
CFL_TABLE_CLASS(CFLStopPlaybackRequest, CFLTableRequest, CFL_STOP_PLAYBACK_FIELDS)
CFL_TABLE_CLASS(CFLStopPlaybackResponse, CFLTableResponse, CFL_NO_FIELDS)

// port shadows the request base's target port (CFLMessageRequest::port).
#define CFL_TIME_PLAY_FIELDS(F, B, C)                    \
  F(C, uint32_t, id, 0, "id", 0)                         \
  F(C, uint8_t, source, 0, "source", 0)                  \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)         \
  F(C, uint32_t, endtime, 0, "endtime", 0)               \
  F(C, uint32_t, token, 0, "token", 0)                   \
  F(C, uint32_t, streamid, 0, "streamid", 0)             \
  F(C, uint32_t, streamtype, 0, "streamtype", 0)         \
  F(C, uint32_t, begintime, 0, "begintime", 0)           \
  F(C, uint32_t, port, 0, "port", 0)                     \
  F(C, uint32_t, channelno, 0, "channelno", 0)           \
  F(C, CFLText<64>, remoteChnlIP, {}, "remoteChnlIP", 0)
CFL_TABLE_CLASS(CFLTimePlayRequest, CFLTableRequest, CFL_TIME_PLAY_FIELDS)

#define CFL_TIME_PLAY_REPLY_FIELDS(F, B, C)              \
  F(C, uint32_t, session, 0, "session", 0)               \
  F(C, uint8_t, prot, 0, "prot", 0)                      \
  F(C, CFLText<1024>, url, {}, "url", 0)                 \
  F(C, uint32_t, token, 0, "token", 0)                   \
  F(C, CFLText<1024>, registerAddr, {}, "registerAddr", 0) \
  F(C, CFLText<128>, md5Token, {}, "md5Token", 0)
CFL_TABLE_CLASS(CFLTimePlayResponse, CFLTableResponse, CFL_TIME_PLAY_REPLY_FIELDS)

#define CFL_START_TALK_FIELDS(F, B, C)                  \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)        \
  F(C, uint32_t, devport, 0, "devport", 0)              \
  F(C, CFLText<64>, devip, {}, "devip", 0)              \
  F(C, CFLText<64>, username, {}, "username", 0)        \
  F(C, CFLText<64>, userpsw, {}, "userpsw", CFL_SECRET) \
  F(C, uint32_t, autiotype, 0, "autiotype", 0)          \
  F(C, CFLText<8>, provider, {}, "provider", 0)         \
  F(C, uint32_t, devtype, 0, "devtype", 0)              \
  F(C, uint32_t, talkMode, 0, "talkMode", 0)            \
  F(C, uint32_t, type, 0, "type", 0)                    \
  F(C, uint32_t, channelno, 0, "channelno", 0)          \
  F(C, CFLText<1024>, url, {}, "url", 0)                \
  F(C, uint32_t, audiobit, 0, "audiobit", 0)            \
  F(C, uint32_t, auSampleRate, 0, "auSampleRate", 0)    \
  F(C, uint32_t, token, 0, "token", 0)
CFL_TABLE_CLASS(CFLStartTalkRequest, CFLTableRequest, CFL_START_TALK_FIELDS)

#define CFL_START_TALK_REPLY_FIELDS(F, B, C)                   \
  F(C, uint32_t, token, 0, "token", CFL_REQUIRED)              \
  F(C, uint32_t, session, 0, "session", CFL_REQUIRED)          \
  F(C, uint32_t, autiotype, 0, "autiotype", CFL_REQUIRED)      \
  F(C, CFLText<64>, cameraid, {}, "cameraid", CFL_REQUIRED)    \
  F(C, CFLText<1024>, url, {}, "url", CFL_REQUIRED)            \
  F(C, uint32_t, audiobit, 8, "audiobit", 0)                   \
  F(C, uint32_t, auSampleRate, 8000, "auSampleRate", 0)        \
  F(C, uint32_t, type, 0, "type", 0)                           \
  F(C, uint32_t, channelno, 0, "channelno", 0)                 \
  F(C, CFLText<1024>, _registerAddr, {}, "_registerAddr", 0)   \
  F(C, CFLText<128>, _md5Token, {}, "_md5Token", 0)
CFL_TABLE_CLASS(CFLStartTalkResponse, CFLTableResponse, CFL_START_TALK_REPLY_FIELDS)

#define CFL_STOP_TALK_FIELDS(F, B, C)            \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, uint32_t, session, 0, "session", 0)       \
  F(C, uint32_t, type, 0, "type", 0)             \
  F(C, uint32_t, channelno, 0, "channelno", 0)
CFL_TABLE_CLASS(CFLStopTalkRequest, CFLTableRequest, CFL_STOP_TALK_FIELDS)
#define CFL_STOP_TALK_REPLY_FIELDS(F, B, C)                  \
  F(C, CFLText<64>, cameraid, {}, "cameraid", CFL_REQUIRED)  \
  B(C, useless, "useless", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLStopTalkResponse, CFLTableResponse, CFL_STOP_TALK_REPLY_FIELDS)

#define CFL_DOMAIN_PLAY_FIELDS(F, B, C)       \
  F(C, uint32_t, id, 0, "id", 0)              \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, uint32_t, devtype, 0, "devtype", 0)    \
  F(C, CFLText<1024>, url, {}, "url", 0)      \
  F(C, uint32_t, token, 0, "token", 0)
CFL_TABLE_CLASS(CFLDomainPlayRequest, CFLTableRequest, CFL_DOMAIN_PLAY_FIELDS)
#define CFL_DOMAIN_PLAY_REPLY_FIELDS(F, B, C)             \
  F(C, uint32_t, session, 0, "session", CFL_REQUIRED)     \
  F(C, CFLText<1024>, url, {}, "url", CFL_REQUIRED)       \
  F(C, uint32_t, token, 0, "token", CFL_REQUIRED)         \
  F(C, uint8_t, prot, 0, "prot", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLDomainPlayResponse, CFLTableResponse, CFL_DOMAIN_PLAY_REPLY_FIELDS)

}  // namespace cfl
