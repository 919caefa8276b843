// The node's wallet pointer.
#include "wallet.h"

CWallet* pwalletMain = nullptr;
