// Speed of the script engine: signature hashing of every input of a
// 100-input transaction, and VerifyScript of a pay-to-key-hash input and of a
// 2-of-3 multisig input behind pay-to-script-hash, with real signatures.
#include "script/interpreter.h"
#include "test/util/script_keys.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

CKey BenchKey(unsigned char c)
{
    return FixedKey(c, true, 0x21);
}

// nInputs inputs with typical signature scripts and two outputs.
CMutableTransaction BenchTransaction(unsigned int nInputs)
{
    CMutableTransaction mtx;
    for (unsigned int i = 0; i < nInputs; ++i) {
        uint256 h;
        *h.begin() = static_cast<unsigned char>(i);
        *(h.begin() + 1) = static_cast<unsigned char>(i >> 8);
        CScript scriptSig;
        scriptSig << valtype(72, 0x30) << valtype(33, 0x02);
        mtx.vin.emplace_back(h, i, scriptSig);
    }
    mtx.vout.emplace_back(50 * COIN, PayToKeyHashScript(BenchKey(1).GetPubKey()));
    mtx.vout.emplace_back(3 * COIN, PayToKeyHashScript(BenchKey(2).GetPubKey()));
    return mtx;
}

// Times VerifyScript of input 0 of tx against scriptPubKey.
void RunVerify(benchmark::State& state, const CTransaction& tx, const CScript& scriptPubKey)
{
    const TransactionSignatureChecker checker(&tx, 0);
    for (auto _ : state) {
        ScriptError err;
        if (!VerifyScript(tx.vin[0].scriptSig, scriptPubKey, STANDARD_SCRIPT_FLAGS, checker, &err))
            state.SkipWithError(ScriptErrorText(err));
    }
}

void SigHash100Inputs(benchmark::State& state)
{
    const CTransaction tx(BenchTransaction(100));
    const CScript scriptCode = PayToKeyHashScript(BenchKey(3).GetPubKey());
    const int nHashType = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (unsigned int i = 0; i < tx.vin.size(); ++i) {
            uint256 h = ComputeSigHash(scriptCode, tx, i, nHashType);
            benchmark::DoNotOptimize(h);
        }
    }
    state.SetItemsProcessed(state.iterations() * tx.vin.size());
}
BENCHMARK(SigHash100Inputs)->Arg(HASHTYPE_ALL)->Arg(HASHTYPE_NONE)->Arg(HASHTYPE_ALL | HASHTYPE_ANYONECANPAY);

void VerifyPayToKeyHash(benchmark::State& state)
{
    const CKey key = BenchKey(4);
    const CScript scriptPubKey = PayToKeyHashScript(key.GetPubKey());
    CMutableTransaction mtx = BenchTransaction(1);
    mtx.vin[0].scriptSig.clear();
    const CTransaction txUnsigned(mtx);
    mtx.vin[0].scriptSig << SignInput(key, scriptPubKey, txUnsigned, 0, HASHTYPE_ALL) << PubKeyBytes(key.GetPubKey());
    RunVerify(state, CTransaction(mtx), scriptPubKey);
}
BENCHMARK(VerifyPayToKeyHash);

void VerifyMultisig2of3ScriptHash(benchmark::State& state)
{
    const CKey keys[3] = {BenchKey(5), BenchKey(6), BenchKey(7)};
    CScript redeem;
    redeem << OP_2 << PubKeyBytes(keys[0].GetPubKey()) << PubKeyBytes(keys[1].GetPubKey())
           << PubKeyBytes(keys[2].GetPubKey()) << OP_3 << OP_CHECKMULTISIG;

    CMutableTransaction mtx = BenchTransaction(1);
    mtx.vin[0].scriptSig.clear();
    const CTransaction txUnsigned(mtx);
    // The first and the last key sign: the check walks all three keys.
    mtx.vin[0].scriptSig << OP_0 << SignInput(keys[0], redeem, txUnsigned, 0, HASHTYPE_ALL)
                         << SignInput(keys[2], redeem, txUnsigned, 0, HASHTYPE_ALL)
                         << valtype(redeem.begin(), redeem.end());
    RunVerify(state, CTransaction(mtx), PayToScriptHashScript(redeem));
}
BENCHMARK(VerifyMultisig2of3ScriptHash);

} // namespace
