#pragma once
// Makes the account screens what WalletScreens opens for the facade and the
// payment screens: account opening, the first pay password, the pay-password
// change, the balance page, the card list and card binding. Main thread only.
namespace wallet {

void installAccountScreens();

}  // namespace wallet
