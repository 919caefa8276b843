// Money from outside: amount texts (command line, configuration, the
// transaction tool) and JSON amounts of RPC calls. Whatever is taken formats
// back to text that reads as the same amount.
#include "consensus/chainparams.h"
#include "rpc/rpcutil.h"
#include "util/utilmoneystr.h"

#include <univalue.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The money range of JSON amounts is the main network's.
    static const bool fSelected = (SelectNetwork(CBaseChainParams::MAIN), true);
    (void)fSelected;
    const std::string str(reinterpret_cast<const char*>(data), size);

    CAmount n = -1;
    if (ParseAmountText(str, n)) {
        CAmount nBack = -1;
        if (n < 0 || !ParseAmountText(FormatAmountText(n), nBack) || nBack != n) std::abort();
        if (FormatAmountText(n, true) != (n > 0 ? "+" : "") + FormatAmountText(n)) std::abort();
    }

    UniValue value;
    if (!value.read("[" + str + "]") || value.size() != 1 || !value[0].isNum()) return 0;
    try {
        const CAmount nJSON = AmountFromJSON(value[0]);
        if (nJSON <= 0 || AmountFromJSON(AmountToJSON(nJSON)) != nJSON) std::abort();
    } catch (const UniValue&) {
        // Refused with the command's error object.
    } catch (const std::runtime_error&) {
        // A number outside what the JSON library converts.
    }
    return 0;
}
