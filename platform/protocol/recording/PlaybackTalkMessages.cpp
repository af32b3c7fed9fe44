/*
 * Gives each playback and talk message its operation number and body layout. All requests are
 * checked forms, and the replies are XML elements, except the stop-playback reply, which has no
 * fields. Each table is expanded just above the constructor line that names it.
 */
#include "platform/protocol/recording/PlaybackTalkMessages.h"

namespace cfl {

CFL_TABLE_FIELDS(CFLStartPlaybackRequest, CFL_START_PLAYBACK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStartPlaybackRequest, CFLTableRequest, 20,
                      checkedForm(kCFLStartPlaybackRequestFields, 256, 192))
CFL_TABLE_FIELDS(CFLStartPlaybackResponse, CFL_START_PLAYBACK_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStartPlaybackResponse, CFLTableResponse, 20, elementXmlBody(kCFLStartPlaybackResponseFields))

CFL_TABLE_FIELDS(CFLStopPlaybackRequest, CFL_STOP_PLAYBACK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStopPlaybackRequest, CFLTableRequest, 71, checkedForm(kCFLStopPlaybackRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLStopPlaybackResponse, CFLTableResponse, 71, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLTimePlayRequest, CFL_TIME_PLAY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLTimePlayRequest, CFLTableRequest, 85, checkedForm(kCFLTimePlayRequestFields, 256, 256))
namespace {
// Read in another order than written: url, prot and session first, required.
using TimePlay = CFLTimePlayResponse;
// These flags apply to reading only, since the header's list marks none of the six fields
// required. The table is kept by hand: a field added to CFL_TIME_PLAY_REPLY_FIELDS must be added
// here too, or it is written but not read.
const CFLField kTimePlayReadFields[] = {
    CFL_FIELD(TimePlay, url, "url", CFL_REQUIRED),
    CFL_FIELD(TimePlay, prot, "prot", CFL_REQUIRED),
    CFL_FIELD(TimePlay, session, "session", CFL_REQUIRED),
    CFL_FIELD(TimePlay, token, "token"),
    CFL_FIELD(TimePlay, registerAddr, "registerAddr"),
    CFL_FIELD(TimePlay, md5Token, "md5Token"),
};
}  // namespace
// The table for writing, in the header's order: session, prot, url, token, registerAddr, md5Token.
// The constructor passes it first and the read table second; the other XML replies here use one
// table for both directions.
CFL_TABLE_FIELDS(CFLTimePlayResponse, CFL_TIME_PLAY_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLTimePlayResponse, CFLTableResponse, 85,
                      elementXmlBody(kCFLTimePlayResponseFields, kTimePlayReadFields))

CFL_TABLE_FIELDS(CFLStartTalkRequest, CFL_START_TALK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStartTalkRequest, CFLTableRequest, 100, checkedForm(kCFLStartTalkRequestFields, 2112, 2048))
CFL_TABLE_FIELDS(CFLStartTalkResponse, CFL_START_TALK_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStartTalkResponse, CFLTableResponse, 100, elementXmlBody(kCFLStartTalkResponseFields))

CFL_TABLE_FIELDS(CFLStopTalkRequest, CFL_STOP_TALK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStopTalkRequest, CFLTableRequest, 101, checkedForm(kCFLStopTalkRequestFields, 192, 128))
CFL_TABLE_FIELDS(CFLStopTalkResponse, CFL_STOP_TALK_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStopTalkResponse, CFLTableResponse, 101, elementXmlBody(kCFLStopTalkResponseFields))

CFL_TABLE_FIELDS(CFLDomainPlayRequest, CFL_DOMAIN_PLAY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDomainPlayRequest, CFLTableRequest, 110, checkedForm(kCFLDomainPlayRequestFields, 2048, 2048))
CFL_TABLE_FIELDS(CFLDomainPlayResponse, CFL_DOMAIN_PLAY_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDomainPlayResponse, CFLTableResponse, 110, elementXmlBody(kCFLDomainPlayResponseFields))

}  // namespace cfl
