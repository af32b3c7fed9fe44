/*
 * Binds each area message class to its operation number and its body layout. A request and its
 * reply share one number, from 1010 to 1018. Field tables made from the header's lists come before
 * the constructors, whose layouts refer to them by name; classes without fields take a layout that
 * needs no table.
 */
#include "platform/protocol/devices/AreaMessages.h"

#include <iterator>

namespace cfl {

namespace {
// Shared by the three replies that return an XML document: area list, device areas and area
// points.
constexpr CFLBodyLayout kSizeXmlReply = sizeXmlBody();
constexpr CFLBodyLayout kRawNoUrl = rawBody();
constexpr CFLBodyLayout kAttached = attachedDataBody();
}  // namespace

// The macro derives the table's name from the class, giving kCFLCUGetAreaInfoRequestFields, which
// the constructor below uses; the table must therefore stay first.
CFL_TABLE_FIELDS(CFLCUGetAreaInfoRequest, CFL_GET_AREA_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetAreaInfoRequest, CFLTableRequest, 1010,
                      checkedForm(kCFLCUGetAreaInfoRequestFields, 384, 512))
CFL_TABLE_CONSTRUCTOR(CFLCUGetAreaInfoResponse, CFLSizeXmlResponse, 1010, kSizeXmlReply)

namespace {
// std::size takes the pair count from the table, so a row added to the header's list is counted
// without a change here.
CFL_TABLE_FIELDS(CFLCUSaveAreaInfoRequest, CFL_SAVE_AREA_INFO_FIELDS)
const CFLAttachedLayout kSaveAreaPairs{kCFLCUSaveAreaInfoRequestFields, std::size(kCFLCUSaveAreaInfoRequestFields)};
}  // namespace
// Written out by hand because the attached-data base takes the pair layout as a third argument.
CFLCUSaveAreaInfoRequest::CFLCUSaveAreaInfoRequest() : CFLAttachedDataRequest(1011, kAttached, kSaveAreaPairs) {}
CFL_TABLE_FIELDS(CFLCUSaveAreaInfoResponse, CFL_SAVE_AREA_INFO_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveAreaInfoResponse, CFLTableResponse, 1011,
                      elementXmlBody(kCFLCUSaveAreaInfoResponseFields))

CFL_TABLE_FIELDS(CFLCUDeleteAreaInfoRequest, CFL_DELETE_AREA_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDeleteAreaInfoRequest, CFLTableRequest, 1012,
                      checkedForm(kCFLCUDeleteAreaInfoRequestFields, 4224, 4224))
namespace {
using DeleteArea = CFLCUDeleteAreaInfoResponse;
// Holds the same two members as the header's list in the opposite order, id before useless.
// elementXmlBody receives both tables, and a field added to the header's list does not reach this
// one by itself.
const CFLField kDeleteAreaReadFields[] = {
    CFL_FIELD(DeleteArea, id, "id"),
    CFL_FIELD(DeleteArea, useless, "useless"),
};
}  // namespace
CFL_TABLE_FIELDS(CFLCUDeleteAreaInfoResponse, CFL_DELETE_AREA_INFO_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDeleteAreaInfoResponse, CFLTableResponse, 1012,
                      elementXmlBody(kCFLCUDeleteAreaInfoResponseFields, kDeleteAreaReadFields))

CFL_TABLE_CONSTRUCTOR(CFLCUGetDeviceAreaRequest, CFLTableRequest, 1013, placeholderFormBody())
CFL_TABLE_CONSTRUCTOR(CFLCUGetDeviceAreaResponse, CFLSizeXmlResponse, 1013, kSizeXmlReply)

CFL_TABLE_CONSTRUCTOR(CFLCUSaveDevAreaRelationRequest, CFLTableRequest, 1014, kRawNoUrl)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveDevAreaRelationResponse, CFLTableResponse, 1014, kEmptyReplyUselessRequired)

namespace {
// The pair count is a literal 1, matching the single count row; unlike the save request's layout,
// it does not follow the list when rows are added.
CFL_TABLE_FIELDS(CFLCUModifyDevAreaRelationRequest, CFL_MODIFY_DEV_AREA_FIELDS)
const CFLAttachedLayout kModifyDevAreaPairs{kCFLCUModifyDevAreaRelationRequestFields, 1};
}  // namespace
CFLCUModifyDevAreaRelationRequest::CFLCUModifyDevAreaRelationRequest()
    : CFLAttachedDataRequest(1015, kAttached, kModifyDevAreaPairs) {}
CFL_TABLE_CONSTRUCTOR(CFLCUModifyDevAreaRelationResponse, CFLTableResponse, 1015, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetAreaPointsRequest, CFL_GET_AREA_POINTS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetAreaPointsRequest, CFLTableRequest, 1016,
                      checkedForm(kCFLCUGetAreaPointsRequestFields, 384, 512))
CFL_TABLE_CONSTRUCTOR(CFLCUGetAreaPointsResponse, CFLSizeXmlResponse, 1016, kSizeXmlReply)

CFL_TABLE_FIELDS(CFLGetDeviceAreaInfosRequest, CFL_GET_DEVICE_AREA_INFOS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetDeviceAreaInfosRequest, CFLTableRequest, 1017,
                      checkedForm(kCFLGetDeviceAreaInfosRequestFields, 192, 128))
CFL_TABLE_FIELDS(CFLGetDeviceAreaInfosResponse, CFL_GET_DEVICE_AREA_INFOS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetDeviceAreaInfosResponse, CFLTableResponse, 1017,
                      elementXmlBody(kCFLGetDeviceAreaInfosResponseFields))

CFL_TABLE_CONSTRUCTOR(CFLNotifyAreasRequest, CFLTableRequest, 1018, kRawNoUrl)
CFL_TABLE_CONSTRUCTOR(CFLNotifyAreasReponse, CFLTableResponse, 1018, kEmptyReplyUselessRequired)

}  // namespace cfl
