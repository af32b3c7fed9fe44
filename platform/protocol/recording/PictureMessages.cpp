/*
 * Gives each picture message its operation number, its table base and the layout of its body. A
 * message with named values first expands its field list into a table, such as
 * kCFLSnapRequestFields, and the constructor line after it passes that table to checkedForm, so
 * the two lines must stay in this order. The request and the reply of an operation carry the same
 * number, as both snap classes do with 102. Messages without fields skip the table and take the
 * raw layout or kEmptyReplyUselessRequired.
 */
#include "platform/protocol/recording/PictureMessages.h"

namespace cfl {

namespace {
// One layout shared by the replies of 102, 1022 and 1023 and by the request of 1001, the one
// request here with a raw body. It names no field table, so a class using it needs another layout
// before it can carry named values.
constexpr CFLBodyLayout kRawBody = rawBody();
}  // namespace

// A storage path its pair buffer would cut (with its "&") is refused rather
// than sent cut (checkedForm).
CFL_TABLE_FIELDS(CFLSnapRequest, CFL_SNAP_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLSnapRequest, CFLTableRequest, 102, checkedForm(kCFLSnapRequestFields, 192, 1024))
CFL_TABLE_CONSTRUCTOR(CFLSnapResponse, CFLTableResponse, 102, kRawBody)

CFL_TABLE_FIELDS(CFLStartSnapTaskRequest, CFL_START_SNAP_TASK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStartSnapTaskRequest, CFLTableRequest, 103,
                      checkedForm(kCFLStartSnapTaskRequestFields, 192, 1024))
CFL_TABLE_CONSTRUCTOR(CFLStartSnapTaskResponse, CFLTableResponse, 103, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLPlanStorageRequest, CFL_PLAN_STORAGE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLPlanStorageRequest, CFLTableRequest, 212, checkedForm(kCFLPlanStorageRequestFields, 256, 256))
CFL_TABLE_CONSTRUCTOR(CFLPlanStorageResponse, CFLTableResponse, 212, kEmptyReplyUselessRequired)

CFL_TABLE_CONSTRUCTOR(CFLCUSnapBakRequest, CFLTableRequest, 1001, kRawBody)
CFL_TABLE_CONSTRUCTOR(CFLCUSnapBakResponse, CFLTableResponse, 1001, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLFunSavePicInfoRequest, CFL_SAVE_PIC_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFunSavePicInfoRequest, CFLTableRequest, 1021,
                      checkedForm(kCFLFunSavePicInfoRequestFields, 4224, 4224))
CFL_TABLE_CONSTRUCTOR(CFLFunSavePicInfoResponse, CFLTableResponse, 1021, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetPicInfoRequest, CFL_GET_PIC_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetPicInfoRequest, CFLTableRequest, 1022, checkedForm(kCFLCUGetPicInfoRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUGetPicInfoResponse, CFLTableResponse, 1022, kRawBody)

CFL_TABLE_FIELDS(CFLCUDownLoadPicFileRequest, CFL_DOWNLOAD_PIC_FILE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDownLoadPicFileRequest, CFLTableRequest, 1023,
                      checkedForm(kCFLCUDownLoadPicFileRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUDownLoadPicFileResponse, CFLTableResponse, 1023, kRawBody)

CFL_TABLE_FIELDS(CFLFunDeletePicInfoRequest, CFL_DELETE_PIC_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFunDeletePicInfoRequest, CFLTableRequest, 1024,
                      checkedForm(kCFLFunDeletePicInfoRequestFields, 4224, 4224))
CFL_TABLE_CONSTRUCTOR(CFLFunDeletePicInfoResponse, CFLTableResponse, 1024, kEmptyReplyUselessRequired)

}  // namespace cfl
