/*
 * Expands the sessions operation list into factory rows and hands them to the registry, which ties
 * each operation number to its request and response classes.
 */
#include "platform/protocol/sessions/SessionsMessages.h"

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_Registry.h"

namespace cfl {

namespace {
#define CFL_SESSIONS_ROW(opcode, name, Request, Response) CFL_FACTORY_ROW(opcode, Request, Response)
const CFLFactoryRow kSessionsRows[] = {CFL_SESSIONS_OPERATIONS(CFL_SESSIONS_ROW)};
#undef CFL_SESSIONS_ROW
}  // namespace

int32_t registerSessionsOperations() { return registerOperationFactories(kSessionsRows); }

}  // namespace cfl
