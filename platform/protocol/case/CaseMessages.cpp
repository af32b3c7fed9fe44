/*
 * Expands the family's operation list into a table of factory rows and hands it to the registry in
 * a single call.
 */
#include "platform/protocol/case/CaseMessages.h"

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_Registry.h"

namespace cfl {

namespace {
// Drops the operation name, since a factory row takes only the opcode and the two classes.
#define CFL_CASE_ROW(opcode, name, Request, Response) CFL_FACTORY_ROW(opcode, Request, Response)
const CFLFactoryRow kCaseRows[] = {
    CFL_CASE_OPERATIONS(CFL_CASE_ROW)  //
};
#undef CFL_CASE_ROW
}  // namespace

int32_t registerCaseOperations() { return registerOperationFactories(kCaseRows); }

}  // namespace cfl
