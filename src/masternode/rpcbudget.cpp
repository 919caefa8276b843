// The budget proposal and vote commands: preparing a proposal's fee,
// submitting the proposal, the proposal lists, the projection of the next
// superblock, votes signed here or elsewhere, the manual check pass, the
// finalized-budget command and the old budget multiplexer.
#include "chain/main.h"
#include "chain/walletinterface.h"
#include "masternode/activemasternode.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeconfig.h"
#include "masternode/masternodeman.h"
#include "masternode/rpcmasternode.h"
#include "masternode/signer.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/key.h"
#include "script/pubkey.h"
#include "script/standard.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One member line of a JSON layout in a help text.
struct HelpMember {
    const char* pszKey;
    const char* pszPlaceholder;
    const char* pszAnnotation;
};

const std::vector<HelpMember> PROPOSAL_HELP_MEMBERS = {
    {"Name", "\"xxxx\"", "(string) Proposal Name"},
    {"URL", "\"xxxx\"", "(string) Proposal URL"},
    {"Hash", "\"xxxx\"", "(string) Proposal vote hash"},
    {"FeeHash", "\"xxxx\"", "(string) Proposal fee hash"},
    {"BlockStart", "n", "(numeric) Proposal starting block"},
    {"BlockEnd", "n", "(numeric) Proposal ending block"},
    {"TotalPaymentCount", "n", "(numeric) Number of payments"},
    {"RemainingPaymentCount", "n", "(numeric) Number of remaining payments"},
    {"PaymentAddress", "\"xxxx\"", "(string) KLQ address of payment"},
    {"Ratio", "x.xxx", "(numeric) Ratio of yeas vs nays"},
    {"Yeas", "n", "(numeric) Number of yea votes"},
    {"Nays", "n", "(numeric) Number of nay votes"},
    {"Abstains", "n", "(numeric) Number of abstains"},
    {"TotalPayment", "xxx.xxx", "(numeric) Total payment amount"},
    {"MonthlyPayment", "xxx.xxx", "(numeric) Monthly payment amount"},
    {"IsEstablished", "true|false", "(boolean) Established (true) or (false)"},
    {"IsValid", "true|false", "(boolean) Valid (true) or Invalid (false)"},
    {"IsValidReason", "\"xxxx\"", "(string) Error message, if any"},
    {"fValid", "true|false", "(boolean) Valid (true) or Invalid (false)"},
};

// The member lines, each annotation starting at column nColumn (counted
// from 1); every line ends with a comma unless fLastWithoutComma.
std::string HelpMemberLines(const std::vector<HelpMember>& vMembers, size_t nColumn, bool fLastWithoutComma)
{
    std::string strLines;
    for (size_t i = 0; i < vMembers.size(); i++) {
        std::string strLine = std::string("    \"") + vMembers[i].pszKey + "\": " + vMembers[i].pszPlaceholder;
        if (!(fLastWithoutComma && i + 1 == vMembers.size())) strLine += ",";
        strLine.resize(std::max(strLine.size() + 1, nColumn - 1), ' ');
        strLines += strLine + vMembers[i].pszAnnotation + "\n";
    }
    return strLines;
}

const char* const PROPOSAL_ARGUMENT_LINES =
    "1. \"proposal-name\":  (string, required) Desired proposal name (20 character limit)\n"
    "2. \"url\":            (string, required) URL of proposal details (64 character limit)\n"
    "3. payment-count:    (numeric, required) Total number of monthly payments\n"
    "4. block-start:      (numeric, required) Starting super block height\n"
    "5. \"KLQ-address\":   (string, required) KLQ address to send payments to\n"
    "6. monthly-payment:  (numeric, required) Monthly payment amount\n";

const char* const PROPOSAL_EXAMPLE_ARGUMENTS =
    "\"test-proposal\" \"https://forum.klqcoin.example/topic/test-proposal\" 2 820800 "
    "\"NL6kCgDdRn7wfK4ojmM6Hxf4TLgEY3Q2ui\" 500";

// The six values that make a proposal.
struct ProposalParameters {
    std::string strName;
    std::string strUrl;
    int nPaymentCount = 0;
    int nBlockStart = 0;
    CScript payee;
    CAmount nAmount = 0;
};

// The height of the tip; an error while the chain has none (cs_main held).
int RequireTipHeight()
{
    AssertLockHeld(cs_main);
    if (chainActive.Tip() == nullptr) throw std::runtime_error("The block chain has no tip yet.");
    return chainActive.Height();
}

// Reads and checks the six proposal parameters against the tip height.
ProposalParameters ReadProposalParameters(const UniValue& params, int nTipHeight)
{
    ProposalParameters proposal;
    proposal.strName = StripUnsafeCharacters(params[0].get_str());
    if (proposal.strName.size() > BUDGET_NAME_MAX_LENGTH)
        throw std::runtime_error("Invalid proposal name, limit of 20 characters.");
    proposal.strUrl = StripUnsafeCharacters(params[1].get_str());
    if (proposal.strUrl.size() > BUDGET_URL_MAX_LENGTH)
        throw std::runtime_error("Invalid url, limit of 64 characters.");
    proposal.nPaymentCount = params[2].get_int();
    if (proposal.nPaymentCount <= 0) throw std::runtime_error("Invalid payment count, must be more than zero.");

    const int nCycle = GetBudgetCycleLength();
    const int nNextCycleBlock = nTipHeight - nTipHeight % nCycle + nCycle;
    proposal.nBlockStart = params[3].get_int();
    if (proposal.nBlockStart % nCycle != 0)
        throw std::runtime_error(FormatString(
            "Invalid block start - must be a budget cycle block. Next valid block: %d", nNextCycleBlock));
    if (proposal.nBlockStart < nNextCycleBlock)
        throw std::runtime_error("Invalid block start, must be more than current height.");
    // In 64 bits: no payment count overflows the sum.
    if (proposal.nBlockStart + static_cast<int64_t>(nCycle) * proposal.nPaymentCount < nTipHeight)
        throw std::runtime_error("Invalid ending block, starting block + (payment_cycle*payments) must be more than "
                                 "current height.");

    const CGorvaneAddress address(params[4].get_str());
    if (!address.IsValid()) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address");
    proposal.payee = ScriptForDestination(address.Get());
    proposal.nAmount = AmountFromJSON(params[5]);
    return proposal;
}

CBudgetProposalBroadcast MakeBroadcast(const ProposalParameters& p, const uint256& hashFeeTx)
{
    return CBudgetProposalBroadcast(p.strName, p.strUrl, p.nPaymentCount, p.payee, p.nAmount, p.nBlockStart,
                                    hashFeeTx);
}

// The total over all payments; a product beyond the amount range shows as
// the largest amount.
CAmount TotalPayment(const CBudgetProposal& proposal)
{
    CAmount nTotal = 0;
    if (__builtin_mul_overflow(proposal.nAmount, static_cast<CAmount>(proposal.GetPaymentCount()), &nTotal))
        return std::numeric_limits<CAmount>::max();
    return nTotal;
}

// Appends the members of one proposal; cs_main and the manager's lock held.
void BudgetProposalToJSON(CBudgetProposal& proposal, UniValue& obj)
{
    CTxDestination dest;
    DestinationFromScript(proposal.payee, dest);
    obj.pushKV("Name", proposal.strName);
    obj.pushKV("URL", proposal.strUrl);
    obj.pushKV("Hash", proposal.GetHash().ToString());
    obj.pushKV("FeeHash", proposal.hashFeeTx.ToString());
    obj.pushKV("BlockStart", proposal.GetBlockStart());
    obj.pushKV("BlockEnd", proposal.GetBlockEnd());
    obj.pushKV("TotalPaymentCount", proposal.GetPaymentCount());
    obj.pushKV("RemainingPaymentCount", proposal.GetPaymentsLeft());
    obj.pushKV("PaymentAddress", CGorvaneAddress(dest).ToString());
    obj.pushKV("Ratio", proposal.GetYesRatio());
    obj.pushKV("Yeas", proposal.CountYesVotes());
    obj.pushKV("Nays", proposal.CountNoVotes());
    obj.pushKV("Abstains", proposal.CountAbstainVotes());
    obj.pushKV("TotalPayment", AmountToJSON(TotalPayment(proposal)));
    obj.pushKV("MonthlyPayment", AmountToJSON(proposal.nAmount));
    obj.pushKV("IsEstablished", proposal.IsEstablished());
    std::string strError;
    obj.pushKV("IsValid", proposal.IsValid(strError, true));
    obj.pushKV("IsValidReason", strError);
    obj.pushKV("fValid", proposal.fValid);
}

// The vote value of "yes" or "no"; 0 for anything else.
int VoteValueOf(const std::string& strVote)
{
    if (strVote == "yes") return VOTE_YES;
    if (strVote == "no") return VOTE_NO;
    return 0;
}

// Applies a vote signed here or elsewhere; once applied it is seen and
// relayed. False with the manager's text.
bool ApplyVote(const CBudgetVote& vote, std::string& strError)
{
    if (!budgetManager.UpdateProposal(vote, nullptr, strError)) return false;
    {
        LOCK(budgetManager.cs);
        budgetManager.mapSeenProposalVotes.emplace(vote.GetHash(), vote);
    }
    vote.Relay();
    return true;
}

UniValue VoteStatus(const std::string& strNode, const std::string& strError)
{
    UniValue status(UniValue::VOBJ);
    status.pushKV("node", strNode);
    status.pushKV("result", strError.empty() ? "success" : "failed");
    status.pushKV("error", strError);
    return status;
}

// One vote attempt of mnbudgetvote: with the key text, for the local
// masternode's collateral (fLocal) or for the masternode announcing that
// key. The error text, empty on success.
std::string CastVote(const std::string& strKey, bool fLocal, const uint256& hashProposal, int nVoteValue)
{
    CKey keyMasternode;
    CPubKey pubKeyMasternode;
    std::string strError;
    const bool fKeySet = fLocal ? activeMasternode.DecodeMasternodeKey(keyMasternode, pubKeyMasternode, strError)
                                : masternodeSigner.SetKey(strKey, strError, keyMasternode, pubKeyMasternode);
    if (!fKeySet) return "Masternode signing error, could not set key correctly: " + strError;
    CTxIn vin;
    if (fLocal) {
        vin = GetLocalMasternodeVin();
        CPubKey pubKeyListed;
        if (!GetMasternodeVoterKey(vin, pubKeyListed)) return "Failure to find masternode in list : " + vin.ToString();
    } else if (!GetMasternodeVinByKey(pubKeyMasternode, vin)) {
        return "Can't find masternode by pubkey";
    }
    CBudgetVote vote(vin, hashProposal, nVoteValue);
    if (!vote.Sign(keyMasternode, pubKeyMasternode)) return "Failure to sign.";
    if (ApplyVote(vote, strError)) return "";
    return fLocal ? "Error voting : " + strError : strError;
}

// The alias and masternode key text of each "masternode.conf" entry, in
// file order.
std::vector<std::pair<std::string, std::string>> MasternodeConfVoters()
{
    std::vector<std::pair<std::string, std::string>> vVoters;
    for (const CMasternodeConfEntry& entry : masternodeConfFile.vecEntries)
        vVoters.emplace_back(entry.strAlias, entry.strPrivKey);
    return vVoters;
}

} // namespace

UniValue preparebudget(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 6)
        throw std::runtime_error(
            std::string("preparebudget \"proposal-name\" \"url\" payment-count block-start \"KLQ-address\" "
                        "monthy-payment\n"
                        "\nPrepare proposal for network by signing and creating tx\n"
                        "\nArguments:\n") +
            PROPOSAL_ARGUMENT_LINES +
            "\nResult:\n"
            "\"xxxx\"       (string) proposal fee hash (if successful) or error message (if failed)\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("preparebudget", PROPOSAL_EXAMPLE_ARGUMENTS) +
            HelpExampleCurl("preparebudget", PROPOSAL_EXAMPLE_ARGUMENTS));

    CWalletInterface* pwallet = NodeWallet();
    if (pwallet == nullptr) throw MakeRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found (disabled)");
    if (pwallet->IsLocked())
        throw MakeRPCError(RPCERR_UNLOCK_NEEDED,
                           "Error: Please enter the wallet passphrase with walletpassphrase first.");
    // Paying the fee spends: an unlock for staking only does not allow it.
    pwallet->RequireUnlocked();

    uint256 hashProposal;
    {
        LOCK(cs_main);
        const ProposalParameters proposal = ReadProposalParameters(params, RequireTipHeight());
        CBudgetProposalBroadcast broadcast = MakeBroadcast(proposal, uint256());
        std::string strError;
        if (!broadcast.IsValid(strError, false))
            throw std::runtime_error("Proposal is not valid - " + broadcast.GetHash().ToString() + " - " + strError);
        hashProposal = broadcast.GetHash();
    }

    // The wallet takes cs_main and its own lock itself.
    uint256 txidFee;
    switch (pwallet->PayBudgetFee(hashProposal, "tx", txidFee)) {
    case BudgetFeeResult::PAID:
        return txidFee.ToString();
    case BudgetFeeResult::NOT_CREATED:
        throw std::runtime_error(
            "Error making collateral transaction for proposal. Please check your wallet balance.");
    case BudgetFeeResult::NOT_COMMITTED:
        break;
    }
    throw MakeRPCError(RPCERR_WALLET, "Collateral transaction for proposal was not committed: the wallet or the "
                                      "memory pool refused it.");
}

UniValue submitbudget(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 7)
        throw std::runtime_error(
            std::string("submitbudget \"proposal-name\" \"url\" payment-count block-start \"KLQ-address\" "
                        "monthy-payment \"fee-tx\"\n"
                        "\nSubmit proposal to the network\n"
                        "\nArguments:\n") +
            PROPOSAL_ARGUMENT_LINES +
            "7. \"fee-tx\":         (string, required) Transaction hash from preparebudget command\n"
            "\nResult:\n"
            "\"xxxx\"       (string) proposal hash (if successful) or error message (if failed)\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("submitbudget", PROPOSAL_EXAMPLE_ARGUMENTS) +
            HelpExampleCurl("submitbudget", PROPOSAL_EXAMPLE_ARGUMENTS));

    LOCK(cs_main);
    const ProposalParameters proposal = ReadProposalParameters(params, RequireTipHeight());
    const uint256 hashFeeTx = ParseHashParam(params[6], "parameter 1");
    CBudgetProposalBroadcast broadcast = MakeBroadcast(proposal, hashFeeTx);
    const uint256 hashProposal = broadcast.GetHash();

    std::string strError;
    int nConf = 0;
    if (!CBudgetProposalBroadcast::IsBudgetCollateralValid(hashFeeTx, hashProposal, strError, broadcast.nTime, nConf))
        throw std::runtime_error("Proposal FeeTX is not valid - " + hashFeeTx.ToString() + " - " + strError);
    if (!masternodeSync.IsBlockchainSynced())
        throw std::runtime_error("Must wait for client to sync with masternode network. Try again in a minute or so.");

    {
        LOCK(budgetManager.cs);
        budgetManager.mapSeenProposals.emplace(hashProposal, broadcast);
    }
    // Relayed outside the manager's lock: the peer list's lock comes first.
    broadcast.Relay();
    if (!budgetManager.AddProposal(broadcast))
        throw std::runtime_error("Invalid proposal, see debug.log for details.");
    return hashProposal.ToString();
}

UniValue getbudgetinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error("getbudgetinfo ( \"proposal\" )\n"
                                 "\nShow current masternode budgets\n"
                                 "\nArguments:\n"
                                 "1. \"proposal\"    (string, optional) Proposal name\n"
                                 "\nResult:\n"
                                 "[\n"
                                 "  {\n" +
                                 HelpMemberLines(PROPOSAL_HELP_MEMBERS, 35, false) +
                                 "  }\n"
                                 "  ,...\n"
                                 "]\n"
                                 "\nExamples:\n" +
                                 HelpExampleCommandLine("getbudgetinfo", "") + HelpExampleCurl("getbudgetinfo", ""));

    UniValue ret(UniValue::VARR);
    LOCK2(cs_main, budgetManager.cs);
    if (params.size() == 1) {
        CBudgetProposal* pproposal = budgetManager.FindProposal(StripUnsafeCharacters(params[0].get_str()));
        if (pproposal == nullptr) throw std::runtime_error("Unknown proposal name");
        UniValue obj(UniValue::VOBJ);
        BudgetProposalToJSON(*pproposal, obj);
        ret.push_back(obj);
        return ret;
    }
    for (CBudgetProposal* pproposal : budgetManager.GetAllProposals()) {
        if (!pproposal->fValid) continue;
        UniValue obj(UniValue::VOBJ);
        BudgetProposalToJSON(*pproposal, obj);
        ret.push_back(obj);
    }
    return ret;
}

UniValue getbudgetprojection(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) {
        std::vector<HelpMember> vMembers = PROPOSAL_HELP_MEMBERS;
        vMembers.push_back({"Alloted", "xxx.xxx", "(numeric) Amount alloted in current period"});
        vMembers.push_back({"TotalBudgetAlloted", "xxx.xxx", "(numeric) Total alloted"});
        throw std::runtime_error("getbudgetprojection\n"
                                 "\nShow the projection of which proposals will be paid the next cycle\n"
                                 "\nResult:\n"
                                 "[\n"
                                 "  {\n" +
                                 HelpMemberLines(vMembers, 35, true) +
                                 "  }\n"
                                 "  ,...\n"
                                 "]\n"
                                 "\nExamples:\n" +
                                 HelpExampleCommandLine("getbudgetprojection", "") +
                                 HelpExampleCurl("getbudgetprojection", ""));
    }

    UniValue ret(UniValue::VARR);
    CAmount nTotalAllotted = 0;
    LOCK2(cs_main, budgetManager.cs);
    for (CBudgetProposal* pproposal : budgetManager.GetBudget()) {
        nTotalAllotted += pproposal->nAllotted;
        UniValue obj(UniValue::VOBJ);
        BudgetProposalToJSON(*pproposal, obj);
        obj.pushKV("Alloted", AmountToJSON(pproposal->nAllotted));
        obj.pushKV("TotalBudgetAlloted", AmountToJSON(nTotalAllotted));
        ret.push_back(obj);
    }
    return ret;
}

UniValue getbudgetvotes(const UniValue& params, bool fHelp)
{
    if (params.size() != 1)
        throw std::runtime_error(
            "getbudgetvotes \"proposal-name\"\n"
            "\nPrint vote information for a budget proposal\n"
            "\nArguments:\n"
            "1. \"proposal-name\":      (string, required) Name of the proposal\n"
            "\nResult:\n"
            "[\n"
            "  {\n" +
            HelpMemberLines({{"mnId", "\"xxxx\"", "(string) Hash of the masternode's collateral transaction"},
                             {"nHash", "\"xxxx\"", "(string) Hash of the vote"},
                             {"Vote", "\"YES|NO\"", "(string) Vote cast ('YES' or 'NO')"},
                             {"nTime", "xxxx", "(numeric) Time in seconds since epoch the vote was cast"},
                             {"fValid", "true|false", "(boolean) 'true' if the vote is valid, 'false' otherwise"}},
                            28, false) +
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getbudgetvotes", "\"test-proposal\"") +
            HelpExampleCurl("getbudgetvotes", "\"test-proposal\""));

    UniValue ret(UniValue::VARR);
    LOCK(budgetManager.cs);
    CBudgetProposal* pproposal = budgetManager.FindProposal(StripUnsafeCharacters(params[0].get_str()));
    if (pproposal == nullptr) throw std::runtime_error("Unknown proposal name");
    LOCK(pproposal->cs);
    for (const auto& [hashVoter, vote] : pproposal->mapVoterVotes) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("mnId", vote.vin.prevout.hash.ToString());
        obj.pushKV("nHash", hashVoter.ToString());
        obj.pushKV("Vote", vote.nVoteValue == VOTE_YES ? "YES" : vote.nVoteValue == VOTE_NO ? "NO" : "ABSTAIN");
        obj.pushKV("nTime", vote.nTime);
        obj.pushKV("fValid", vote.fValid);
        ret.push_back(obj);
    }
    return ret;
}

UniValue getnextsuperblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getnextsuperblock\n"
                                 "\nPrint the next super block height\n"
                                 "\nResult:\n"
                                 "n      (numeric) Block height of the next super block\n"
                                 "\nExamples:\n" +
                                 HelpExampleCommandLine("getnextsuperblock", "") +
                                 HelpExampleCurl("getnextsuperblock", ""));

    LOCK(cs_main);
    if (chainActive.Tip() == nullptr) return "unknown";
    const int nHeight = chainActive.Height();
    const int nCycle = GetBudgetCycleLength();
    return nHeight - nHeight % nCycle + nCycle;
}

UniValue checkbudgets(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("checkbudgets\n"
                                 "\nInitiates a buddget check cycle manually\n"
                                 "\nExamples:\n" +
                                 HelpExampleCommandLine("checkbudgets", "") + HelpExampleCurl("checkbudgets", ""));

    // A vote of the check goes out once the locks are released.
    CRelayAfterLocks relay;
    LOCK2(cs_main, budgetManager.cs);
    budgetManager.CheckAndRemove();
    return NullUniValue;
}

UniValue mnbudgetvote(const UniValue& params, bool fHelp)
{
    std::string strMode;
    if (params.size() > 0) {
        strMode = params[0].get_str();
        if (strMode == "vote") strMode = "local";
        if (strMode == "vote-many") strMode = "many";
        if (strMode == "vote-alias") strMode = "alias";
    }
    if (fHelp || (params.size() == 3 && strMode != "local" && strMode != "many") ||
        (params.size() == 4 && strMode != "alias") || params.size() < 3 || params.size() > 4)
        throw std::runtime_error(
            "mnbudgetvote \"local|many|alias\" \"votehash\" \"yes|no\" ( \"alias\" )\n"
            "\nVote on a budget proposal\n"
            "\nArguments:\n"
            "1. \"mode\"      (string, required) The voting mode. 'local' for voting directly from a masternode, "
            "'many' for voting with a MN controller and casting the same vote for each MN, 'alias' for voting with "
            "a MN controller and casting a vote for a single MN\n"
            "2. \"votehash\"  (string, required) The vote hash for the proposal\n"
            "3. \"votecast\"  (string, required) Your vote. 'yes' to vote for the proposal, 'no' to vote against\n"
            "4. \"alias\"     (string, required for 'alias' mode) The MN alias to cast a vote for.\n"
            "\nResult:\n"
            "{\n"
            "  \"overall\": \"xxxx\",      (string) The overall status message for the vote cast\n"
            "  \"detail\": [\n"
            "    {\n"
            "      \"node\": \"xxxx\",      (string) 'local' or the MN alias\n"
            "      \"result\": \"xxxx\",    (string) Either 'Success' or 'Failed'\n"
            "      \"error\": \"xxxx\",     (string) Error message, if vote failed\n"
            "    }\n"
            "    ,...\n"
            "  ]\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("mnbudgetvote",
                                   "\"local\" \"ed2f83cedee59a91406f5f47ec4d60bf5a7f9ee6293913c82976bd2d3a658041\" "
                                   "\"yes\"") +
            HelpExampleCurl("mnbudgetvote",
                            "\"local\" \"ed2f83cedee59a91406f5f47ec4d60bf5a7f9ee6293913c82976bd2d3a658041\" \"yes\""));

    const uint256 hashProposal = ParseHashParam(params[1], "parameter 1");
    const int nVoteValue = VoteValueOf(params[2].get_str());
    if (nVoteValue == 0) return "You can only vote 'yes' or 'no'";

    int nSuccessful = 0;
    int nFailed = 0;
    UniValue detail(UniValue::VARR);
    const auto attempt = [&](const std::string& strNode, const std::string& strKey, bool fLocal) {
        const std::string strError = CastVote(strKey, fLocal, hashProposal, nVoteValue);
        (strError.empty() ? nSuccessful : nFailed)++;
        detail.push_back(VoteStatus(strNode, strError));
    };
    if (strMode == "local") {
        attempt("local", std::string(), true);
    } else {
        for (const auto& [strAlias, strKey] : MasternodeConfVoters())
            if (strMode == "many" || strAlias == params[3].get_str()) attempt(strAlias, strKey, false);
    }

    UniValue ret(UniValue::VOBJ);
    ret.pushKV("overall",
               FormatString("Voted successfully %d time(s) and failed %d time(s).", nSuccessful, nFailed));
    ret.pushKV("detail", detail);
    return ret;
}

UniValue mnbudgetrawvote(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 6)
        throw std::runtime_error(
            "mnbudgetrawvote \"masternode-tx-hash\" masternode-tx-index \"proposal-hash\" yes|no time \"vote-sig\"\n"
            "\nCompile and relay a proposal vote with provided external signature instead of signing vote "
            "internally\n"
            "\nArguments:\n"
            "1. \"masternode-tx-hash\"  (string, required) Transaction hash for the masternode\n"
            "2. masternode-tx-index   (numeric, required) Output index for the masternode\n"
            "3. \"proposal-hash\"       (string, required) Proposal vote hash\n"
            "4. yes|no                (boolean, required) Vote to cast\n"
            "5. time                  (numeric, required) Time since epoch in seconds\n"
            "6. \"vote-sig\"            (string, required) External signature\n"
            "\nResult:\n"
            "\"status\"     (string) Vote status or error message\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("mnbudgetrawvote", "") + HelpExampleCurl("mnbudgetrawvote", ""));

    const CTxIn vin(ParseHashParam(params[0], "mn tx hash"), static_cast<uint32_t>(params[1].get_int()));
    const uint256 hashProposal = ParseHashParam(params[2], "Proposal hash");
    const int nVoteValue = VoteValueOf(params[3].get_str());
    if (nVoteValue == 0) return "You can only vote 'yes' or 'no'";
    const int64_t nTime = params[4].get_int64();
    bool fInvalid = false;
    const std::string strSignature = params[5].get_str();
    std::vector<unsigned char> vchSignature = Base64Decode(strSignature.c_str(), &fInvalid);
    if (fInvalid) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Malformed base64 encoding");

    CPubKey pubKeyListed;
    if (!GetMasternodeVoterKey(vin, pubKeyListed)) return "Failure to find masternode in list : " + vin.ToString();
    CBudgetVote vote(vin, hashProposal, nVoteValue);
    vote.nTime = nTime;
    vote.vchSignature = vchSignature;
    if (!vote.SignatureValid(true)) return "Failure to verify signature.";
    std::string strError;
    if (!ApplyVote(vote, strError)) return "Error voting : " + strError;
    return "Voted successfully";
}

namespace {

// Applies a finalized-budget vote; once applied it is seen and relayed.
bool ApplyFinalizedBudgetVote(const CFinalizedBudgetVote& vote, std::string& strError)
{
    if (!budgetManager.UpdateFinalizedBudget(vote, nullptr, strError)) return false;
    {
        LOCK(budgetManager.cs);
        budgetManager.mapSeenFinalBudgetVotes.emplace(vote.GetHash(), vote);
    }
    vote.Relay();
    return true;
}

UniValue FailedStatus(const std::string& strError)
{
    UniValue status(UniValue::VOBJ);
    status.pushKV("result", "failed");
    status.pushKV("errorMessage", strError);
    return status;
}

// One "masternode.conf" entry's vote on a finalized budget.
UniValue FinalizedBudgetVoteOf(const std::string& strKey, const uint256& hashBudget, bool& fSuccess)
{
    fSuccess = false;
    CKey keyMasternode;
    CPubKey pubKeyMasternode;
    std::string strError;
    if (!masternodeSigner.SetKey(strKey, strError, keyMasternode, pubKeyMasternode))
        return FailedStatus("Masternode signing error, could not set key correctly: " + strError);
    CTxIn vin;
    if (!GetMasternodeVinByKey(pubKeyMasternode, vin)) return FailedStatus("Can't find masternode by pubkey");
    CFinalizedBudgetVote vote(vin, hashBudget);
    if (!vote.Sign(keyMasternode, pubKeyMasternode)) return FailedStatus("Failure to sign.");
    UniValue status(UniValue::VOBJ);
    fSuccess = ApplyFinalizedBudgetVote(vote, strError);
    status.pushKV("result", fSuccess ? "success" : strError);
    return status;
}

UniValue VoteManyOnFinalizedBudget(const uint256& hashBudget)
{
    int nSuccessful = 0;
    int nFailed = 0;
    UniValue detail(UniValue::VOBJ);
    for (const auto& [strAlias, strKey] : MasternodeConfVoters()) {
        bool fSuccess = false;
        const UniValue status = FinalizedBudgetVoteOf(strKey, hashBudget, fSuccess);
        (fSuccess ? nSuccessful : nFailed)++;
        // Entries sharing an alias each keep their member.
        detail.__pushKV(strAlias, status);
    }
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("overall",
               FormatString("Voted successfully %d time(s) and failed %d time(s).", nSuccessful, nFailed));
    ret.pushKV("detail", detail);
    return ret;
}

UniValue VoteLocalOnFinalizedBudget(const uint256& hashBudget)
{
    CKey keyMasternode;
    CPubKey pubKeyMasternode;
    std::string strError;
    if (!activeMasternode.DecodeMasternodeKey(keyMasternode, pubKeyMasternode, strError))
        return "Error upon calling SetKey";
    const CTxIn vin = GetLocalMasternodeVin();
    CPubKey pubKeyListed;
    if (!GetMasternodeVoterKey(vin, pubKeyListed)) return "Failure to find masternode in list : " + vin.ToString();
    CFinalizedBudgetVote vote(vin, hashBudget);
    if (!vote.Sign(keyMasternode, pubKeyMasternode)) return "Failure to sign.";
    if (!ApplyFinalizedBudgetVote(vote, strError)) return "Error voting : " + strError;
    return "success";
}

// Budgets sharing a name each keep their member, in list order.
UniValue ShowFinalizedBudgets()
{
    UniValue ret(UniValue::VOBJ);
    LOCK2(cs_main, budgetManager.cs);
    for (CFinalizedBudget* pbudget : budgetManager.GetFinalizedBudgets()) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("FeeTX", pbudget->hashFeeTx.ToString());
        obj.pushKV("Hash", pbudget->GetHash().ToString());
        obj.pushKV("BlockStart", pbudget->GetBlockStart());
        obj.pushKV("BlockEnd", pbudget->GetBlockEnd());
        obj.pushKV("Proposals", pbudget->GetProposals());
        obj.pushKV("VoteCount", pbudget->GetVoteCount());
        obj.pushKV("Status", pbudget->GetStatus());
        std::string strError;
        obj.pushKV("IsValid", pbudget->IsValid(strError, true));
        obj.pushKV("IsValidReason", strError);
        ret.__pushKV(pbudget->GetName(), obj);
    }
    return ret;
}

UniValue FinalizedBudgetVotes(const uint256& hashBudget)
{
    LOCK(budgetManager.cs);
    const CFinalizedBudget* pbudget = budgetManager.FindFinalizedBudget(hashBudget);
    if (pbudget == nullptr) return "Unknown budget hash";
    UniValue ret(UniValue::VOBJ);
    LOCK(pbudget->cs);
    for (const auto& [hashVoter, vote] : pbudget->mapVoterVotes) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("nHash", hashVoter.ToString());
        obj.pushKV("nTime", vote.nTime);
        obj.pushKV("fValid", vote.fValid);
        ret.__pushKV(vote.vin.prevout.ToCompactString(), obj);
    }
    return ret;
}

} // namespace

UniValue mnfinalbudget(const UniValue& params, bool fHelp)
{
    const std::string strCommand = params.size() >= 1 ? params[0].get_str() : std::string();
    if (fHelp || (strCommand != "suggest" && strCommand != "vote-many" && strCommand != "vote" &&
                  strCommand != "show" && strCommand != "getvotes"))
        throw std::runtime_error("mnfinalbudget \"command\"... ( \"passphrase\" )\n"
                                 "Vote or show current budgets\n"
                                 "\nAvailable commands:\n"
                                 "  vote-many   - Vote on a finalized budget\n"
                                 "  vote        - Vote on a finalized budget\n"
                                 "  show        - Show existing finalized budgets\n"
                                 "  getvotes     - Get vote information for each finalized budget\n");

    if (strCommand == "suggest") return NullUniValue;
    if (strCommand == "show") return ShowFinalizedBudgets();
    if (params.size() != 2) {
        if (strCommand == "vote-many")
            throw std::runtime_error("Correct usage is 'mnfinalbudget vote-many BUDGET_HASH'");
        if (strCommand == "vote") throw std::runtime_error("Correct usage is 'mnfinalbudget vote BUDGET_HASH'");
        throw std::runtime_error("Correct usage is 'mnbudget getvotes budget-hash'");
    }
    // The hash text is taken as it stands, as the manager's answer decides.
    const uint256 hashBudget(params[1].get_str());
    if (strCommand == "vote-many") return VoteManyOnFinalizedBudget(hashBudget);
    if (strCommand == "vote") return VoteLocalOnFinalizedBudget(hashBudget);
    return FinalizedBudgetVotes(hashBudget);
}

UniValue mnbudget(const UniValue& params, bool fHelp)
{
    static const std::map<std::string, RPCHandlerFn> mapForwarded = {
        {"prepare", &preparebudget},     {"submit", &submitbudget},      {"getvotes", &getbudgetvotes},
        {"getinfo", &getbudgetinfo},     {"show", &getbudgetinfo},       {"projection", &getbudgetprojection},
        {"check", &checkbudgets},        {"nextblock", &getnextsuperblock},
    };
    const std::string strCommand = params.size() >= 1 ? params[0].get_str() : std::string();
    const bool fVote = strCommand == "vote" || strCommand == "vote-many";
    if (fHelp || (strCommand != "vote-alias" && !fVote && mapForwarded.count(strCommand) == 0))
        throw std::runtime_error(
            "mnbudget \"command\"... ( \"passphrase\" )\n"
            "\nVote or show current budgets\n"
            "This command is deprecated, please see individual command documentation for future reference\n\n"
            "\nAvailable commands:\n"
            "  prepare            - Prepare proposal for network by signing and creating tx\n"
            "  submit             - Submit proposal for network\n"
            "  vote-many          - Vote on a KLQCOIN initiative\n"
            "  vote-alias         - Vote on a KLQCOIN initiative\n"
            "  vote               - Vote on a KLQCOIN initiative/budget\n"
            "  getvotes           - Show current masternode budgets\n"
            "  getinfo            - Show current masternode budgets\n"
            "  show               - Show all budgets\n"
            "  projection         - Show the projection of which proposals will be paid the next cycle\n"
            "  check              - Scan proposals and remove invalid\n"
            "  nextblock          - Get next superblock for budget system\n");

    if (strCommand == "vote-alias")
        throw std::runtime_error("vote-alias is not supported with this command\nPlease use mnbudgetvote instead.\n");
    if (fVote) return mnbudgetvote(params, false);
    UniValue forwarded(UniValue::VARR);
    for (size_t i = 1; i < params.size(); i++)
        forwarded.push_back(params[i]);
    return mapForwarded.at(strCommand)(forwarded, false);
}
