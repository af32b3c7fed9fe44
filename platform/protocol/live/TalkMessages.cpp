/*
 * Sets the body formats for starting and stopping a voice talk. Both requests are forms; the start
 * reply is XML and the stop reply has no fields. The `session` read from the start reply goes into
 * the stop request, which is how the two exchanges belong together.
 */
#include "platform/protocol/live/TalkMessages.h"

namespace cfl {

namespace {

using StartTalk = CFLCUStartTalkRequest;
// The quoted names are the wire keys, so "autiotype" must keep this spelling here and in the
// reply.
const CFLField kStartTalkFields[] = {
    CFL_FIELD(StartTalk, cameraid, "cameraid"),
    CFL_FIELD(StartTalk, autiotype, "autiotype"),
    CFL_FIELD(StartTalk, talkMode, "talkMode"),
    CFL_FIELD(StartTalk, type, "type"),
    CFL_FIELD(StartTalk, audiobit, "audiobit"),
    CFL_FIELD(StartTalk, auSampleRate, "auSampleRate"),
    CFL_FIELD(StartTalk, channelno, "channelno"),
    CFL_FIELD(StartTalk, source, "source"),
    CFL_FIELD(StartTalk, target, "target"),
};
const CFLBodyLayout kStartTalkBody = formBody(kStartTalkFields, 192, 128);

using TalkReply = CFLCUStartTalkResponse;
const CFLField kTalkReplyWriteFields[] = {
    CFL_FIELD(TalkReply, token, "token"),
    CFL_FIELD(TalkReply, autiotype, "autiotype"),
    CFL_FIELD(TalkReply, session, "session"),
    CFL_FIELD(TalkReply, url, "url"),
    CFL_FIELD(TalkReply, audiobit, "audiobit"),
    CFL_FIELD(TalkReply, auSampleRate, "auSampleRate"),
};
// The first four fields are required on reading. The audio bits and sample rate are not, and the
// class starts them at 8 and 8000 for replies that omit them.
const CFLField kTalkReplyReadFields[] = {
    CFL_FIELD(TalkReply, token, "token", CFL_REQUIRED),
    CFL_FIELD(TalkReply, autiotype, "autiotype", CFL_REQUIRED),
    CFL_FIELD(TalkReply, session, "session", CFL_REQUIRED),
    CFL_FIELD(TalkReply, url, "url", CFL_REQUIRED),
    CFL_FIELD(TalkReply, audiobit, "audiobit"),
    CFL_FIELD(TalkReply, auSampleRate, "auSampleRate"),
};
const CFLBodyLayout kTalkReplyBody = elementXmlBody(kTalkReplyWriteFields, kTalkReplyReadFields);

using StopTalk = CFLCUStopTalkRequest;
// `source` and `target` are write-only, so a decoded stop request does not carry them even if the
// sender filled them in.
const CFLField kStopTalkFields[] = {
    CFL_FIELD(StopTalk, cameraid, "cameraid"),
    CFL_FIELD(StopTalk, session, "session"),
    CFL_FIELD(StopTalk, type, "type"),
    CFL_FIELD(StopTalk, channelno, "channelno"),
    CFL_FIELD(StopTalk, source, "source", CFL_WRITE_ONLY),
    CFL_FIELD(StopTalk, target, "target", CFL_WRITE_ONLY),
};
const CFLBodyLayout kStopTalkBody = formBody(kStopTalkFields, 192, 128);

}  // namespace

CFLCUStartTalkRequest::CFLCUStartTalkRequest() : CFLLiveRequest(98, kStartTalkBody) {}
CFLCUStartTalkResponse::CFLCUStartTalkResponse() : CFLLiveResponse(98, kTalkReplyBody) {}
CFLCUStopTalkRequest::CFLCUStopTalkRequest() : CFLLiveRequest(99, kStopTalkBody) {}
CFLCUStopTalkResponse::CFLCUStopTalkResponse() : CFLLiveResponse(99, kEmptyReplyRequired) {}

}  // namespace cfl
