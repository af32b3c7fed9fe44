/*
 * Builds the registry's table for the recording family and installs it. One row macro is applied
 * to a series of operation lists, each expanding to rows that pair an opcode with its request and
 * response classes. Those rows fill a constant array, which the single function here hands to the
 * registry.
 */
#include "platform/protocol/recording/RecordingMessages.h"

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/PtzMessages.h"

namespace cfl {

namespace {
#define CFL_RECORDING_ROW(opcode, name, Request, Response) CFL_FACTORY_ROW(opcode, Request, Response)
// No commas stand between the lists, so each expansion has to bring its own separators. An
// operation whose list is not named here is not installed by this call.
const CFLFactoryRow kRecordingRows[] = {
    CFL_RECORD_CONTROL_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_RECORD_LOCK_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_PLAYBACK_TALK_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_STREAM_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_PICTURE_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_STORAGE_SERVER_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_TAG_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_RECORD_QUERY_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_POINT_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_MATRIX_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_TV_WALL_CONFIG_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_PTZ_EXTRA_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_PTZ_LOCK_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_ISCSI_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_TV_WALL_TASK_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_RECORD_STATUS_OPERATIONS(CFL_RECORDING_ROW)  //
    CFL_PTZ_CONFIG_OPERATIONS(CFL_RECORDING_ROW)  //
};
#undef CFL_RECORDING_ROW
}  // namespace

int32_t registerRecordingOperations() { return registerOperationFactories(kRecordingRows); }

}  // namespace cfl
