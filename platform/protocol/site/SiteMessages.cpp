/*
 * Expands the family's operation list into one static table of factory rows and hands that table
 * to the registry in a single call.
 */
#include "platform/protocol/site/SiteMessages.h"

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_Registry.h"

namespace cfl {

namespace {
#define CFL_SITE_ROW(opcode, name, Request, Response) CFL_FACTORY_ROW(opcode, Request, Response)
const CFLFactoryRow kSiteRows[] = {
    CFL_SITE_OPERATIONS(CFL_SITE_ROW)  //
};
#undef CFL_SITE_ROW
}  // namespace

int32_t registerSiteOperations() { return registerOperationFactories(kSiteRows); }

}  // namespace cfl
