/*
 * Builds the HTML of the block explorer from the chain, the memory pool and the block files.
 * ExplorerQueryPage reads a query as a height, a block hash, a transaction id and an address, in
 * that order, and passes the first match to the page builder for it; ExplorerTipPage shows the
 * newest block. The builders return body markup, which ExplorerPageHtml wraps with the style
 * sheet. Chain data is read under cs_main, which the inner functions lock again, so the lock has
 * to be recursive. An output that cannot be found travels as a negative amount, which AmountCell
 * shows as unknown.
 */
#include "qt/explorerpages.h"

#include "chain/blockfiles.h"
#include "chain/blockreward.h"
#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "consensus/core_io.h"
#include "qt/gorvaneunits.h"
#include "rpc/rpcserver.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/strformat.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <QDateTime>

#include <set>
#include <tuple>
#include <vector>

namespace
{
// Every page's style sheet.
const char* const EXPLORER_STYLE = "body {font-size:12px; color:#000000; bgcolor:#fafafa;}\n"
                                   " a, span { font-family: monospace; }\n"
                                   " span.addr {color:#000000; font-weight: bold;}\n"
                                   " table tr td {padding: 3px; border: 1px solid black; background-color: #fafafa; font-size:11px;}\n"
                                   " td.d0 {font-weight: bold; color:#000000;}\n"
                                   " h2, h3 { white-space:nowrap; color:#000000;}\n"
                                   " a { color:#000000; text-decoration:none; }\n"
                                   " a.nav {color:#000000;}\n";

// The answer for a height outside the chain: the hash of no block.
const char* const NO_BLOCK_HASH = "00000000000000000000000000000000000000000000000000000000000000ff";

std::string Tr(const char* psz) { return TranslateString(psz); }

// The transactions a search found nothing for, valid while the chain tip,
// the memory pool and the transaction index stay as they were: a block
// whose inputs spend one unknown transaction many times, or a page opened
// again, searches for it once. Guarded by cs_main.
class NotFoundSearches
{
public:
    // Refreshes before looking, so a miss recorded under an earlier state is never reported as
    // still valid.
    bool Contains(const uint256& txid)
    {
        Refresh();
        return setTxids.count(txid) != 0;
    }
    void Add(const uint256& txid)
    {
        Refresh();
        setTxids.insert(txid);
    }

private:
    // The hash of the tip, the memory pool's update counter and the transaction index flag. The
    // hash is used and not the height, because a reorg can end at the same height with other
    // transactions.
    typedef std::tuple<uint256, unsigned int, bool> State;
    State state;
    std::set<uint256> setTxids;

    void Refresh()
    {
        AssertLockHeld(cs_main);
        const CBlockIndex* pindexTip = chainActive.Tip();
        const State now(pindexTip ? pindexTip->GetBlockHash() : uint256(), mempool.GetUpdateCounter(),
                        fTransactionIndex);
        // Any difference in the three values empties the whole set: when the pool's counter goes
        // from 41 to 42, the new arrival may be a transaction that was missed before.
        if (now == state) return;
        state = now;
        setTxids.clear();
    }
};
NotFoundSearches notFoundSearches;

std::string Pre(const std::string& strText) { return "<pre>" + strText + "</pre>"; }

// The cell count is taken from the array type, so it cannot disagree with the cells passed.
template <size_t N>
std::string Row(const std::string (&cells)[N])
{
    return HtmlRow(cells, static_cast<int>(N));
}

// Joins cell entries with line breaks.
std::string Lines(const std::vector<std::string>& vEntries)
{
    std::string strRet;
    // Entries are separated, not ended, by a break. The address and amount columns of a block row
    // are filled in pairs, so their lines stand side by side.
    for (size_t i = 0; i < vEntries.size(); i++)
        strRet += (i ? "<br/>" : "") + vEntries[i];
    return strRet;
}

size_t NetworkSize(const CTransaction& tx) { return tx.GetSerializeSize(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION); }

// The previous outputs of a transaction's inputs and whether all were found.
std::vector<CTxOut> PrevOutputs(const CTransaction& tx, bool& fAllKnown)
{
    std::vector<CTxOut> vPrev;
    fAllKnown = true;
    for (const CTxIn& txin : tx.vin) {
        // An entry is added for a missing output too, so the result has one entry per input in the
        // same order and callers may index it with the input's number.
        vPrev.push_back(LookupPrevOutput(txin.prevout));
        if (vPrev.back().nValue < 0) fAllKnown = false;
    }
    return vPrev;
}

// The block's table of transactions, and its value out and fee totals.
std::string BlockTransactionTable(const CBlock& block, CAmount& nValueOut, CAmount& nFees)
{
    const std::string header[] = {Tr("Hash"), Tr("From"), Tr("Amount"), Tr("To"), Tr("Amount")};
    std::string strTable = "<table>" + Row(header);
    nValueOut = 0;
    nFees = 0;
    for (const CTransaction& tx : block.vtx) {
        const CAmount nOut = tx.GetValueOut();
        std::vector<std::string> vFrom, vFromAmount, vTo, vToAmount;
        // A coinbase input refers to no earlier output, so none is looked up; the transaction's
        // own output total stands in as the amount it came from.
        if (tx.IsCoinBase()) {
            vFrom.push_back("coinbase");
            vFromAmount.push_back(AmountCell(nOut));
        } else {
            bool fAllKnown;
            CAmount nIn = 0;
            for (const CTxOut& prev : PrevOutputs(tx, fAllKnown)) {
                vFrom.push_back(ScriptCell(prev.scriptPubKey, false));
                vFromAmount.push_back(AmountCell(prev.nValue));
                nIn += prev.nValue;
            }
            // One input that cannot be found makes the block's fees unknown
            // for good: no later transaction brings them back above zero.
            if (!fAllKnown) {
                nFees = -Params().MaxMoneyOut();
            } else {
                nFees += nIn - nOut;
                nValueOut += nOut;
            }
        }
        for (const CTxOut& txout : tx.vout) {
            vTo.push_back(ScriptCell(txout.scriptPubKey, false));
            vToAmount.push_back(AmountCell(txout.nValue));
        }
        // The cells follow the order of the header: hash, sources and their amounts, destinations
        // and their amounts.
        const std::string row[] = {HtmlSelfLink(tx.GetHash().GetHex()), Lines(vFrom), Lines(vFromAmount), Lines(vTo),
                                   Lines(vToAmount)};
        strTable += Row(row);
    }
    return strTable + "</table>";
}

// The links carry bare heights, a form ExplorerQueryPage accepts as a query: the heading of block
// 100 links to 99 and 101.
std::string BlockHeading(int nHeight)
{
    return "<h2><a class=\"nav\" href=" + IntToString(nHeight - 1) + u8">◄&nbsp;</a>" + Tr("Block") + " " +
           IntToString(nHeight) + "<a class=\"nav\" href=" + IntToString(nHeight + 1) + u8">&nbsp;►</a></h2>";
}
} // namespace

// The body is inserted as markup, unescaped, so text from outside has to be escaped before it gets
// here. The string is taken as UTF-8, which the arrows of the block heading need.
QString ExplorerPageHtml(const std::string& strHtml)
{
    return QString("<html><head><style type=\"text/css\">") + EXPLORER_STYLE + "</style></head>" + "<body>" +
           QString::fromStdString(strHtml) + "</body></html>";
}

// The time is shown in the computer's local time zone, so the same block reads differently on
// machines in different zones.
std::string ExplorerTimeText(uint32_t nTime)
{
    return QDateTime::fromSecsSinceEpoch(nTime).toString("yyyy-MM-dd hh:mm:ss").toStdString();
}

// The text goes unescaped into both the attribute and the label, so it suits only text free of
// markup characters, such as hashes, heights and encoded addresses.
std::string HtmlSelfLink(const std::string& strText) { return "<a href=\"" + strText + "\">" + strText + "</a>"; }

// The cells are already HTML and are not escaped here. Each gets a class from its column, d0, d1
// and so on; the style sheet sets d0 in bold, which makes the first column stand out.
std::string HtmlRow(const std::string* pCells, int n)
{
    std::string strRet = "<tr>";
    for (int i = 0; i < n; i++)
        strRet += "<td class=\"d" + IntToString(i) + "\">" + pCells[i] + "</td>";
    return strRet + "</tr>";
}

// The array holds name and value alternately and must have at least 2 * nRows strings: the row
// with index 3 uses cells 6 and 7.
std::string HtmlPairTable(const std::string* pCells, int nRows)
{
    std::string strRet = "<table>";
    for (int i = 0; i < nRows; i++)
        strRet += HtmlRow(pCells + 2 * i, 2);
    return strRet + "</table>";
}

std::string ExplorerHashAtHeight(int64_t nHeight)
{
    LOCK(cs_main);
    // The range is checked on the 64-bit value, before the cast to int could change it. With the
    // tip at 500, heights 0 to 500 pass; an empty chain has height -1, so none does.
    if (nHeight < 0 || nHeight > chainActive.Height()) return NO_BLOCK_HASH;
    return chainActive[static_cast<int>(nHeight)]->GetBlockHash().GetHex();
}

// Returns an output of value -1 with an empty script when it cannot be found. PrevOutputs tests
// for the negative value, and ScriptCell and AmountCell both turn such an output into the word for
// unknown.
CTxOut LookupPrevOutput(const COutPoint& prevout)
{
    LOCK(cs_main);
    if (notFoundSearches.Contains(prevout.hash)) return CTxOut(-1, CScript());
    CTransaction tx;
    uint256 hashBlock;
    // The last argument allows the slow search through a block on disk, which is why misses are
    // worth remembering.
    if (!GetTransaction(prevout.hash, tx, hashBlock, true)) {
        notFoundSearches.Add(prevout.hash);
        return CTxOut(-1, CScript());
    }
    // The index comes from the spending input and may lie past the end: with two outputs only 0
    // and 1 are valid. Such a miss is not remembered, as the transaction exists and its other
    // outputs can still be found.
    if (prevout.n < tx.vout.size()) return tx.vout[prevout.n];
    return CTxOut(-1, CScript());
}

std::string ScriptCell(const CScript& script, bool fFull)
{
    // This test comes first because LookupPrevOutput marks a missing output with an empty script,
    // which would otherwise be reported as non-standard.
    if (script.empty()) return "unknown";
    CTxDestination dest;
    CGorvaneAddress address;
    // Both steps must succeed: the script has to yield a destination, and the destination has to
    // be one an address can encode. Otherwise fFull chooses between the script's text and a short
    // note.
    if (DestinationFromScript(script, dest) && address.Set(dest)) return HtmlSelfLink(address.ToString());
    // The script text is hex and opcode names; escaped all the same, as
    // every text that comes from the chain.
    if (fFull) return Pre(QString::fromStdString(FormatScriptText(script)).toHtmlEscaped().toStdString());
    return Tr("Non-standard script");
}

std::string AmountCell(CAmount nAmount)
{
    // Every negative value counts as unknown, be it the -1 of a missing output or the large
    // negative total set when an input is missing. Zero is a real amount and is printed.
    if (nAmount < 0) return "<span>" + Tr("unknown") + "</span>";
    return "<span>" +
           GorvaneUnits::formatAmountWithUnit(GorvaneUnits::KLQ, nAmount, false, GorvaneUnits::SeparatorsIfLong)
               .toStdString() +
           "</span>";
}

std::string BlockPage(const CBlockIndex* pindex)
{
    if (!pindex) return "";
    // The entry's links and the block files change under node threads.
    LOCK(cs_main);
    CBlock block;
    // The heading is kept when the read fails, so its links to the neighbouring blocks remain
    // usable.
    if (!ReadBlockFromDisk(block, pindex))
        return BlockHeading(pindex->nHeight) + "<p>" + Tr("Error: the block could not be read from disk.") + "</p>";

    CAmount nValueOut, nFees;
    const std::string strTxTable = BlockTransactionTable(block, nValueOut, nFees);
    // The reward is asked for by the height of the previous block: block 100 passes 99. Block 0
    // has no previous height to pass and takes the other branch.
    const CAmount nGenerated = pindex->nHeight == 0 ? nValueOut : GetBlockReward(pindex->nHeight - 1);

    const std::string summary[] = {
        Tr("Height"), IntToString(pindex->nHeight),
        Tr("Size"), IntToString(static_cast<int>(block.GetSerializeSize(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION))),
        Tr("Number of Transactions"), IntToString(static_cast<int>(block.vtx.size())),
        Tr("Value Out"), AmountCell(nValueOut),
        Tr("Fees"), AmountCell(nFees),
        Tr("Generated"), AmountCell(nGenerated),
        Tr("Timestamp"), ExplorerTimeText(block.nTime),
        Tr("Difficulty"), FormatString("%.4f", GetBlockDifficulty(pindex)),
        Tr("Bits"), FormatString("%u", block.nBits),
        Tr("Nonce"), FormatString("%u", block.nNonce),
        Tr("Version"), IntToString(block.nVersion),
        Tr("Hash"), Pre(block.GetHash().GetHex()),
        Tr("Merkle Root"), Pre(block.hashMerkleRoot.GetHex()),
    };
    // The 13 is the number of name and value pairs in summary, 26 strings; it has to change with
    // the array, or rows are lost or read past its end.
    return BlockHeading(pindex->nHeight) + HtmlPairTable(summary, 13) + "</br>" + "<h2>" + Tr("Transactions") +
           "</h2>" + strTxTable;
}

std::string TransactionPage(const uint256& hashBlock, const CTransaction& tx)
{
    // Held for the whole page, since the previous outputs and the block entry found below both
    // depend on the chain state.
    LOCK(cs_main);
    const CAmount nOutput = tx.GetValueOut();
    CAmount nInput = 0;
    bool fAllKnown = true;

    const std::string inHeader[] = {Tr("#"), Tr("Taken from"), Tr("Address"), Tr("Amount")};
    std::string strInputs = Row(inHeader);
    // For a coinbase nInput stays 0 and fAllKnown stays true; the summary therefore tests for a
    // coinbase itself and prints a dash for input and fees.
    if (tx.IsCoinBase()) {
        const std::string row[] = {"0", "coinbase", "-", AmountCell(nOutput)};
        strInputs += Row(row);
    } else {
        const std::vector<CTxOut> vPrev = PrevOutputs(tx, fAllKnown);
        for (size_t i = 0; i < tx.vin.size(); i++) {
            const COutPoint& prevout = tx.vin[i].prevout;
            const std::string row[] = {
                IntToString(static_cast<int>(i)),
                "<span>" + HtmlSelfLink(prevout.hash.GetHex()) + ":" + IntToString(static_cast<int>(prevout.n)) +
                    "</span>",
                ScriptCell(vPrev[i].scriptPubKey, true), AmountCell(vPrev[i].nValue)};
            strInputs += Row(row);
            // A missing output adds -1 here, which does no harm because the sum is replaced below
            // whenever an input is missing.
            nInput += vPrev[i].nValue;
        }
        // An input that cannot be found makes the total unknown, whatever
        // the others add.
        if (!fAllKnown) nInput = -Params().MaxMoneyOut();
    }

    const std::string outHeader[] = {Tr("#"), Tr("Redeemed in"), Tr("Address"), Tr("Amount")};
    std::string strOutputs = Row(outHeader);
    for (size_t i = 0; i < tx.vout.size(); i++) {
        const std::string row[] = {IntToString(static_cast<int>(i)), Tr("unknown"),
                                   ScriptCell(tx.vout[i].scriptPubKey, true), AmountCell(tx.vout[i].nValue)};
        strOutputs += Row(row);
    }

    std::string strInBlock, strTimestamp;
    // The lookup uses find because the index operator would insert an empty entry for an unknown
    // hash. Without an entry, the block and timestamp cells stay empty.
    const auto it = mapBlockIndex.find(hashBlock);
    if (it != mapBlockIndex.end() && it->second) {
        strInBlock = HtmlSelfLink(IntToString(it->second->nHeight));
        strTimestamp = ExplorerTimeText(it->second->nTime);
    }
    // Fees are inputs less outputs, so 50 in and 49 out give 1. If an input is missing, -1 is
    // passed instead, and AmountCell prints it as unknown.
    const bool fCoinBase = tx.IsCoinBase();
    const std::string summary[] = {
        Tr("In Block"), strInBlock,
        Tr("Size"), IntToString(static_cast<int>(NetworkSize(tx))),
        Tr("Input"), fCoinBase ? "-" : AmountCell(nInput),
        Tr("Output"), AmountCell(nOutput),
        Tr("Fees"), fCoinBase ? "-" : AmountCell(fAllKnown ? nInput - nOutput : -1),
        Tr("Timestamp"), strTimestamp,
        Tr("Hash"), Pre(tx.GetHash().GetHex()),
    };
    // The 7 counts the name and value pairs of summary, 14 strings, and has to follow any change
    // to it.
    return "<h2>" + Tr("Transaction") + "&nbsp;<span>" + tx.GetHash().GetHex() + "</span></h2>" +
           HtmlPairTable(summary, 7) + "</br>" + "<h3>" + Tr("Inputs") + "</h3>" + "<table>" + strInputs + "</table>" +
           "</br>" + "<h3>" + Tr("Outputs") + "</h3>" + "<table>" + strOutputs + "</table>";
}

std::string AddressPage(const CGorvaneAddress& address)
{
    const std::string header[] = {Tr("Date"), Tr("Hash"), Tr("From"), Tr("Amount"),
                                  Tr("To"),   Tr("Amount"), Tr("Delta"), Tr("Balance")};
    return "<h1 style='color:#000000;'>" + Tr("Transactions to/from") + "&nbsp;<span>" + address.ToString() +
           "</span></h1>" + "<table>" + Row(header) + "</table>";
}

bool ExplorerQueryPage(const QString& strQuery, std::string& strHtml)
{
    // One chain state for the whole page: a block connected or a reorg
    // meanwhile would otherwise mix two chains in one page, or free an entry
    // being read.
    LOCK(cs_main);
    bool fNumber = false;
    // The conversion fails for text that is not a decimal number or does not fit an int. Those
    // queries, and numbers outside the chain, go on to be tried as a hash; a number within the
    // chain is taken as a height first.
    const int nHeight = strQuery.toInt(&fNumber, 10);
    if (fNumber && nHeight >= 0 && nHeight <= chainActive.Height()) {
        uint256 hash;
        hash.SetHex(ExplorerHashAtHeight(nHeight));
        const auto it = mapBlockIndex.find(hash);
        if (it != mapBlockIndex.end() && it->second) {
            strHtml = BlockPage(it->second);
            return true;
        }
    }

    const std::string strText = strQuery.toUtf8().toStdString();
    uint256 hash;
    // No result of the parse is checked, so an address also ends up as some hash here. The lookups
    // that follow decide whether it means anything.
    hash.SetHex(strText);
    const auto it = mapBlockIndex.find(hash);
    if (it != mapBlockIndex.end() && it->second) {
        strHtml = BlockPage(it->second);
        return true;
    }

    CTransaction tx;
    uint256 hashBlock;
    // Tried after the block map because it may have to search on disk. It also fills hashBlock,
    // from which TransactionPage finds the block's height and time.
    if (GetTransaction(hash, tx, hashBlock, true)) {
        strHtml = TransactionPage(hashBlock, tx);
        return true;
    }

    CGorvaneAddress address;
    // The original text is parsed again, not the hash made from it; a query that fails here too
    // matches nothing, and strHtml is left untouched.
    if (address.SetString(strText) && address.IsValid()) {
        strHtml = AddressPage(address);
        return !strHtml.empty();
    }
    return false;
}

bool ExplorerTipPage(std::string& strHtml, QString& strHeight)
{
    LOCK(cs_main);
    const CBlockIndex* pindexTip = chainActive.Tip();
    // With no tip both outputs keep their old values, so the caller has to check the result before
    // using them.
    if (!pindexTip) return false;
    strHtml = BlockPage(pindexTip);
    // Taken from the same entry as the page and under the same lock, so the height always belongs
    // to the block shown.
    strHeight = QString("%1").arg(pindexTip->nHeight);
    return true;
}
