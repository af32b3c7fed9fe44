/*
 * Expands the live operation list into a table of factory rows and hands it to the operation
 * registry.
 */
#include "platform/protocol/live/LiveMessages.h"

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_Registry.h"

namespace cfl {

namespace {
#define CFL_LIVE_ROW(opcode, name, Request, Response) CFL_FACTORY_ROW(opcode, Request, Response)
const CFLFactoryRow kLiveRows[] = {CFL_LIVE_OPERATIONS(CFL_LIVE_ROW)};
#undef CFL_LIVE_ROW
// Stops the build when the list and the declared count drift apart.
static_assert(sizeof kLiveRows / sizeof kLiveRows[0] == kLiveOperationCount);
}  // namespace

int32_t registerLiveOperations() { return registerOperationFactories(kLiveRows); }

}  // namespace cfl
