// What of a transaction the wallet owns (outputs, inputs, debits, change),
// and the address book with its destination data.
#include "wallet/wallet.h"

#include "chain/blockreward.h"
#include "script/base58.h"
#include "wallet/ismine.h"

#include <stdexcept>

IsMineType CWallet::IsMine(const CTxOut& txout) const
{
    return ::IsMine(*this, txout.scriptPubKey);
}

IsMineType CWallet::IsMine(const CTxIn& txin) const
{
    LOCK(cs_wallet);
    const auto mi = mapWallet.find(txin.prevout.hash);
    if (mi == mapWallet.end() || txin.prevout.n >= mi->second.vout.size())
        return MINE_NONE;
    return IsMine(mi->second.vout[txin.prevout.n]);
}

CAmount CWallet::GetDebit(const CTxIn& txin, const IsMineFilter& filter) const
{
    LOCK(cs_wallet);
    const auto mi = mapWallet.find(txin.prevout.hash);
    if (mi == mapWallet.end() || txin.prevout.n >= mi->second.vout.size())
        return 0;
    const CTxOut& prev = mi->second.vout[txin.prevout.n];
    return (IsMine(prev) & filter) ? prev.nValue : 0;
}

bool CWallet::IsChange(const CTxOut& txout) const
{
    if (IsMine(txout) == MINE_NONE)
        return false;
    // An output of the wallet without an address-book entry went back to
    // the wallet without being asked for: change.
    CTxDestination address;
    if (!DestinationFromScript(txout.scriptPubKey, address))
        return true;
    LOCK(cs_wallet);
    return mapAddressBook.count(address) == 0;
}

CAmount CWallet::GetCredit(const CTxOut& txout, const IsMineFilter& filter) const
{
    if (!AmountInRange(txout.nValue))
        throw std::runtime_error("CWallet::GetCredit() : value out of range");
    return (IsMine(txout) & filter) ? txout.nValue : 0;
}

bool CWallet::SetAddressBook(const CTxDestination& address, const std::string& strName, const std::string& strPurpose)
{
    bool fUpdated;
    {
        LOCK(cs_wallet);
        fUpdated = mapAddressBook.count(address) > 0;
        CAddressBookData& entry = mapAddressBook[address];
        entry.name = strName;
        if (!strPurpose.empty())
            entry.purpose = strPurpose;
        // A pool key the book names is no longer the pool's to hand out.
        if (const CKeyID* keyid = std::get_if<CKeyID>(&address))
            MarkPoolKeyUsed(*keyid);
    }
    AddressBookChanged(this, address, strName, ::IsMine(*this, address) != MINE_NONE, strPurpose,
                       fUpdated ? CT_UPDATED : CT_NEW);
    if (!fUseWalletFile)
        return false;
    const std::string strAddress = CGorvaneAddress(address).ToString();
    if (!strPurpose.empty() && !CWalletDB(strWalletFileName).WritePurpose(strAddress, strPurpose))
        return false;
    return CWalletDB(strWalletFileName).WriteName(strAddress, strName);
}

bool CWallet::RemoveAddressBookEntry(const CTxDestination& address)
{
    {
        LOCK(cs_wallet);
        const auto mi = mapAddressBook.find(address);
        if (fUseWalletFile && mi != mapAddressBook.end()) {
            const std::string strAddress = CGorvaneAddress(address).ToString();
            for (const auto& item : mi->second.destdata)
                CWalletDB(strWalletFileName).EraseDestData(strAddress, item.first);
        }
        mapAddressBook.erase(address);
    }
    AddressBookChanged(this, address, "", ::IsMine(*this, address) != MINE_NONE, "", CT_DELETED);
    if (!fUseWalletFile)
        return false;
    const std::string strAddress = CGorvaneAddress(address).ToString();
    CWalletDB(strWalletFileName).ErasePurpose(strAddress);
    return CWalletDB(strWalletFileName).EraseName(strAddress);
}

bool CWallet::StoreDestinationData(const CTxDestination& dest, const std::string& key, const std::string& value)
{
    if (std::get_if<CNoDestination>(&dest))
        return false;
    // Memory and file hold the same value afterwards.
    mapAddressBook[dest].destdata[key] = value;
    if (!fUseWalletFile)
        return true;
    return CWalletDB(strWalletFileName).WriteDestData(CGorvaneAddress(dest).ToString(), key, value);
}

bool CWallet::EraseDestinationData(const CTxDestination& dest, const std::string& key)
{
    const auto mi = mapAddressBook.find(dest);
    if (mi == mapAddressBook.end() || !mi->second.destdata.erase(key))
        return false;
    if (!fUseWalletFile)
        return true;
    return CWalletDB(strWalletFileName).EraseDestData(CGorvaneAddress(dest).ToString(), key);
}

bool CWallet::LoadDestData(const CTxDestination& dest, const std::string& key, const std::string& value)
{
    mapAddressBook[dest].destdata.insert(std::make_pair(key, value));
    return true;
}

bool CWallet::GetDestData(const CTxDestination& dest, const std::string& key, std::string* value) const
{
    const auto mi = mapAddressBook.find(dest);
    if (mi == mapAddressBook.end())
        return false;
    const auto di = mi->second.destdata.find(key);
    if (di == mi->second.destdata.end())
        return false;
    if (value)
        *value = di->second;
    return true;
}
