/*
 * Expands seven operation lists into one table of factory rows and hands it to the registry in a
 * single call.
 */
#include "platform/protocol/devices/DevicesMessages.h"

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_Registry.h"

namespace cfl {

namespace {
// Drops the operation's name, which a factory row does not take.
#define CFL_DEVICES_ROW(opcode, name, Request, Response) CFL_FACTORY_ROW(opcode, Request, Response)
const CFLFactoryRow kDevicesRows[] = {
    CFL_AREA_OPERATIONS(CFL_DEVICES_ROW) CFL_RESOURCE_OPERATIONS(CFL_DEVICES_ROW)
        CFL_DEVICE_STATUS_OPERATIONS(CFL_DEVICES_ROW)
        CFL_DEVICE_SETTING_OPERATIONS(CFL_DEVICES_ROW)
        CFL_REGISTRATION_OPERATIONS(CFL_DEVICES_ROW)
        CFL_WEB_POST_OPERATIONS(CFL_DEVICES_ROW)
        CFL_ORG_CHANGE_OPERATIONS(CFL_DEVICES_ROW)};
#undef CFL_DEVICES_ROW
}  // namespace

// Passes on the registry's result, so callers must check for -1.
int32_t registerDevicesOperations() { return registerOperationFactories(kDevicesRows); }

}  // namespace cfl
