// The amount rules of MultiSend and combining: shares of a reward and the
// fee taken from the last recipient.
#ifndef KLQ_WALLET_WALLETAUTOSEND_H
#define KLQ_WALLET_WALLETAUTOSEND_H

#include "consensus/amount.h"
#include "script/script.h"

#include <string>
#include <utility>
#include <vector>

// Taken from the amount sent on top of the estimated fee.
static const CAmount AUTO_SEND_FEE_MARGIN = 500;

// Each entry's percent of the reward, truncated toward zero.
std::vector<CAmount> MultiSendShares(CAmount nReward, const std::vector<std::pair<std::string, int>>& vEntries);

// Takes the fee and the margin from the last recipient; false, changing
// nothing, when its amount is smaller than both.
bool TakeFeeFromLastRecipient(std::vector<std::pair<CScript, CAmount>>& vecSend, CAmount nFee);

#endif // KLQ_WALLET_WALLETAUTOSEND_H
