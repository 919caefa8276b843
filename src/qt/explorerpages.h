// The pages of the block explorer: HTML about a block, a transaction or an
// address, built under cs_main from the chain the node holds.
#ifndef KLQ_QT_EXPLORERPAGES_H
#define KLQ_QT_EXPLORERPAGES_H

#include "consensus/amount.h"

#include <QString>

#include <cstdint>
#include <string>

class CBlockIndex;
class CGorvaneAddress;
class COutPoint;
class CScript;
class CTransaction;
class CTxOut;
class uint256;

// Local date and time as "yyyy-MM-dd hh:mm:ss".
std::string ExplorerTimeText(uint32_t nTime);
// A link whose target is its own text.
std::string HtmlSelfLink(const std::string& strText);
// A table row of n cells of the classes d0, d1, ...
std::string HtmlRow(const std::string* pCells, int n);
// A table of rows label/value pairs.
std::string HtmlPairTable(const std::string* pCells, int nRows);
// The hex hash of the active chain's block at nHeight; a fixed hash of no
// block when nHeight lies outside the chain.
std::string ExplorerHashAtHeight(int64_t nHeight);
// The output an outpoint spends; value -1 and an empty script when its
// transaction cannot be found. A transaction not found is not searched for
// again until the chain tip or the memory pool changes.
CTxOut LookupPrevOutput(const COutPoint& prevout);
// An address as a link to its page, else (with fFull) the script's text.
std::string ScriptCell(const CScript& script, bool fFull);
// The amount in whole coins with the unit name; "unknown" when negative.
std::string AmountCell(CAmount nAmount);
// The page of a block; an error line when its block cannot be read.
std::string BlockPage(const CBlockIndex* pindex);
std::string TransactionPage(const uint256& hashBlock, const CTransaction& tx);
std::string AddressPage(const CGorvaneAddress& address);
// The page of a query tried as a height, a block hash, a transaction id and
// an address, in this order; false when it is none of them.
bool ExplorerQueryPage(const QString& strQuery, std::string& strHtml);
// The page of the active chain's tip and its height; false without a tip.
bool ExplorerTipPage(std::string& strHtml, QString& strHeight);
// The whole HTML text of a page, as the content label shows it.
QString ExplorerPageHtml(const std::string& strHtml);

#endif // KLQ_QT_EXPLORERPAGES_H
