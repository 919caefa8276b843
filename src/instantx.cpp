// The instant-lock tables.
#include "instantx.h"

CLockableSection cs_instantx;
std::map<COutPoint, uint256> mapLockedOutpoints;
