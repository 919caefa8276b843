// The node's one synchronisation object.
#include "masternode-sync.h"

CMasternodeSync masternodeSync;
