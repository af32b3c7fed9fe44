/*
 * Builds the alarm family's table of request and response factories from the operation lists and
 * hands it to the registry in one call.
 */
#include "platform/protocol/alarm/AlarmFamilyMessages.h"

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_Registry.h"

namespace cfl {

namespace {
// Drops the operation's name, since a factory row takes the opcode and the two classes.
#define CFL_ALARM_ROW(opcode, name, Request, Response) CFL_FACTORY_ROW(opcode, Request, Response)
const CFLFactoryRow kAlarmRows[] = {
    CFL_ALARM_TRANSFER_OPERATIONS(CFL_ALARM_ROW)  //
    CFL_ALARM_QUERY_OPERATIONS(CFL_ALARM_ROW)     //
    CFL_ALARM_REPORT_OPERATIONS(CFL_ALARM_ROW)    //
    CFL_ALARM_SCHEME_OPERATIONS(CFL_ALARM_ROW)    //
    CFL_IVS_ALARM_OPERATIONS(CFL_ALARM_ROW)       //
    CFL_ALARM_HOST_OPERATIONS(CFL_ALARM_ROW)      //
};
#undef CFL_ALARM_ROW
}  // namespace

int32_t registerAlarmOperations() { return registerOperationFactories(kAlarmRows); }

}  // namespace cfl
