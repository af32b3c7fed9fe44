/*
 * Connects the recording, record plan, storage plan and FTP lookup messages to their numbers and
 * body layouts. The header's field list becomes a table, a layout builder wraps that table, and
 * the table base is constructed with the layout and the number, which a request shares with its
 * reply. Requests are checked forms. Replies with data are element XML, except the FTP reply,
 * which is a form; the others use a common empty reply layout.
 */
#include "platform/protocol/recording/RecordControlMessages.h"


namespace cfl {

// The table must come before the constructor that names it: CFL_START_RECORD_FIELDS turns into
// kCFLStartRecordRequestFields, which checkedForm then takes for message 14. Tables are named
// after the class, so the client's start and stop replies each get their own although they share
// one field list. Layouts that look alike are not interchangeable: the stop reply uses
// kEmptyReplyUselessOptional where the plan replies use kEmptyReplyUselessRequired, and only the
// plan stop and the two storage plan requests add CFL_BODY_TRAILING_AMP.
CFL_TABLE_FIELDS(CFLStartRecordRequest, CFL_START_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStartRecordRequest, CFLTableRequest, 14, checkedForm(kCFLStartRecordRequestFields, 3072, 1152))
CFL_TABLE_FIELDS(CFLStartRecordResponse, CFL_START_RECORD_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStartRecordResponse, CFLTableResponse, 14, elementXmlBody(kCFLStartRecordResponseFields))

CFL_TABLE_FIELDS(CFLStopRecordRequest, CFL_STOP_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStopRecordRequest, CFLTableRequest, 17, checkedForm(kCFLStopRecordRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLStopRecordResponse, CFLTableResponse, 17, kEmptyReplyUselessOptional)

CFL_TABLE_FIELDS(CFLAddRecordPlanRequest, CFL_ADD_RECORD_PLAN_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddRecordPlanRequest, CFLTableRequest, 105,
                      checkedForm(kCFLAddRecordPlanRequestFields, 192, 128))
CFL_TABLE_CONSTRUCTOR(CFLAddRecordPlanResponse, CFLTableResponse, 105, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLStopRecordPlanRequest, CFL_STOP_RECORD_PLAN_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStopRecordPlanRequest, CFLTableRequest, 117,
                      checkedForm(kCFLStopRecordPlanRequestFields, 192, 128, CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLStopRecordPlanResponse, CFLTableResponse, 117, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLUpdatePlanStorageRequest, CFL_UPDATE_PLAN_STORAGE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLUpdatePlanStorageRequest, CFLTableRequest, 214,
                      checkedForm(kCFLUpdatePlanStorageRequestFields, 256, 256, CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLUpdatePlanStorageResponse, CFLTableResponse, 214, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLDeletePlanStorageRequest, CFL_DELETE_PLAN_STORAGE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDeletePlanStorageRequest, CFLTableRequest, 215,
                      checkedForm(kCFLDeletePlanStorageRequestFields, 256, 256, CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLDeletePlanStorageResponse, CFLTableResponse, 215, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUQueryFTPConfigRequest, CFL_QUERY_FTP_CONFIG_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryFTPConfigRequest, CFLTableRequest, 371,
                      checkedForm(kCFLCUQueryFTPConfigRequestFields, 256, 512))
CFL_TABLE_FIELDS(CFLCUQueryFTPConfigResponse, CFL_QUERY_FTP_CONFIG_REPLY_FIELDS)
// A form on the reply side: no URL, and a short body is waited for.
CFL_TABLE_CONSTRUCTOR(CFLCUQueryFTPConfigResponse, CFLTableResponse, 371,
                      shortBodyCheck(checkedForm(kCFLCUQueryFTPConfigResponseFields, 256, 512)))

CFL_TABLE_FIELDS(CFLCUStartRecordRequest, CFL_CU_START_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStartRecordRequest, CFLTableRequest, 1002,
                      checkedForm(kCFLCUStartRecordRequestFields, 1280, 1152))
CFL_TABLE_FIELDS(CFLCUStartRecordResponse, CFL_CU_RECORD_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStartRecordResponse, CFLTableResponse, 1002, elementXmlBody(kCFLCUStartRecordResponseFields))

CFL_TABLE_FIELDS(CFLCUStopRecordRequest, CFL_CU_STOP_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStopRecordRequest, CFLTableRequest, 1003,
                      checkedForm(kCFLCUStopRecordRequestFields, 1280, 1152))
CFL_TABLE_FIELDS(CFLCUStopRecordResponse, CFL_CU_RECORD_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStopRecordResponse, CFLTableResponse, 1003, elementXmlBody(kCFLCUStopRecordResponseFields))

}  // namespace cfl
