/*
 * Expands the traffic family's operation lists into one constant table of factory rows and hands
 * it to the operation registry in a single call. Nothing is registered until
 * registerTrafficOperations() runs.
 */
#include "platform/protocol/traffic/TrafficMessages.h"

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_Registry.h"

namespace cfl {

namespace {
// Drops the row's name, since a factory row takes just the opcode and its two classes.
#define CFL_TRAFFIC_ROW(opcode, name, Request, Response) CFL_FACTORY_ROW(opcode, Request, Response)
const CFLFactoryRow kTrafficRows[] = {
    CFL_TRAFFIC_INFORMATION_OPERATIONS(CFL_TRAFFIC_ROW)  //
    CFL_CHECKPOINT_OPERATIONS(CFL_TRAFFIC_ROW)           //
    CFL_PICTURE_SERVICE_OPERATIONS(CFL_TRAFFIC_ROW)      //
    CFL_VEHICLE_ALARM_OPERATIONS(CFL_TRAFFIC_ROW)        //
    CFL_VEHICLE_INFO_OPERATIONS(CFL_TRAFFIC_ROW)         //
    CFL_TRAFFIC_FLOW_OPERATIONS(CFL_TRAFFIC_ROW)         //
    CFL_FACE_OPERATIONS(CFL_TRAFFIC_ROW)                 //
    CFL_FINGERPRINT_OPERATIONS(CFL_TRAFFIC_ROW)          //
};
#undef CFL_TRAFFIC_ROW
}  // namespace

int32_t registerTrafficOperations() { return registerOperationFactories(kTrafficRows); }

}  // namespace cfl
