#pragma once
// Forward declarations of what the parts of the central-management client
// pass around by pointer or reference: the CFL messages, the client core's
// messages and modules, and the parts themselves. A part's header includes
// this instead of the heavy headers that define them.

namespace cfl {
class CFLMessage;
class CFLMessageRequest;
class CFLCUMessageRequest;
class OptionCommand;
}  // namespace cfl

namespace DGP {
class DGroupParser;
}

namespace VPSdk {

class VPSDKEntityImpl;
class VPSDKMessage;
class VPSDKModule;
class LoginMsg;
class OrgChangeMsg;

struct CMSContext;
class CMSClientMdl;
class CMSSession;
class CMSServerLists;
class CMSTreeLoader;

}  // namespace VPSdk
