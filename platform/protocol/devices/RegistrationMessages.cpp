/*
 * Ties the messages that register and remove cameras, clients and DVRs to their operation numbers
 * and body layouts; the table base does the encoding and decoding. A request and its reply share
 * one number, such as 4 for adding a camera. Requests with fields travel as forms and replies with
 * fields as element XML, while the three delete replies share one empty layout. The
 * cameraSessionId of the add reply is also a field of the add-client and delete-camera requests,
 * and clientSessionId links adding and deleting a client in the same way.
 */
#include "platform/protocol/devices/RegistrationMessages.h"

namespace cfl {

// The field table has to come before the constructor, whose layout refers to it by the name
// kCFLAddCameraRequestFields. Classes without fields have no table and pass a ready layout
// instead.
CFL_TABLE_FIELDS(CFLAddCameraRequest, CFL_ADD_CAMERA_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddCameraRequest, CFLTableRequest, 4, checkedForm(kCFLAddCameraRequestFields, 2048, 2112))

namespace {
using AddCamera = CFLAddCameraResponse;
// The reply is read in another order than it is printed: url and the
// camera session first (both required), then the optional three.
const CFLField kAddCameraReadFields[] = {
    CFL_FIELD(AddCamera, url, "url", CFL_REQUIRED),
    CFL_FIELD(AddCamera, cameraSessionId, "cameraSessionId", CFL_REQUIRED),
    CFL_FIELD(AddCamera, useless, "useless"),
    CFL_FIELD(AddCamera, md5, "md5"),
    CFL_FIELD(AddCamera, registerAddr, "registerAddr"),
};
}  // namespace
// This table gives the printing order and kAddCameraReadFields the reading order, so a field added
// to the reply's list must be added there too or it is printed but not read. The required marks on
// url and cameraSessionId stand only in the reading table; the list in the header has 0 for both.
CFL_TABLE_FIELDS(CFLAddCameraResponse, CFL_ADD_CAMERA_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddCameraResponse, CFLTableResponse, 4,
                      elementXmlBody(kCFLAddCameraResponseFields, kAddCameraReadFields))

CFL_TABLE_FIELDS(CFLDeleteCameraRequest, CFL_DELETE_CAMERA_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDeleteCameraRequest, CFLTableRequest, 5, checkedForm(kCFLDeleteCameraRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLDeleteCameraResponse, CFLTableResponse, 5, kEmptyReplyUselessOptional)

CFL_TABLE_FIELDS(CFLAddClientRequest, CFL_ADD_CLIENT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddClientRequest, CFLTableRequest, 8, checkedForm(kCFLAddClientRequestFields, 192, 320))
CFL_TABLE_FIELDS(CFLAddClientResponse, CFL_ADD_CLIENT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddClientResponse, CFLTableResponse, 8, elementXmlBody(kCFLAddClientResponseFields))

CFL_TABLE_FIELDS(CFLDeleteClientRequest, CFL_DELETE_CLIENT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDeleteClientRequest, CFLTableRequest, 9, checkedForm(kCFLDeleteClientRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLDeleteClientResponse, CFLTableResponse, 9, kEmptyReplyUselessOptional)

CFL_TABLE_FIELDS(CFLAddDvrRequest, CFL_ADD_DVR_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddDvrRequest, CFLTableRequest, 54, checkedForm(kCFLAddDvrRequestFields, 256, 256))
CFL_TABLE_FIELDS(CFLAddDvrResponse, CFL_ADD_DVR_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddDvrResponse, CFLTableResponse, 54, elementXmlBody(kCFLAddDvrResponseFields))

CFL_TABLE_FIELDS(CFLDeleteDvrRequest, CFL_DELETE_DVR_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDeleteDvrRequest, CFLTableRequest, 55, checkedForm(kCFLDeleteDvrRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLDeleteDvrResponse, CFLTableResponse, 55, kEmptyReplyUselessOptional)

// The caller puts URL, content type and body into the PDU itself.
CFL_TABLE_CONSTRUCTOR(CFLAddDvrVolumeRequest, CFLTableRequest, 1008, rawBody())
CFL_TABLE_FIELDS(CFLAddDvrVolumeResponse, CFL_ADD_DVR_VOLUME_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddDvrVolumeResponse, CFLTableResponse, 1008, elementXmlBody(kCFLAddDvrVolumeResponseFields))

}  // namespace cfl
