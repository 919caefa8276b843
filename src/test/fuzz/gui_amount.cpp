// Amount texts typed into the GUI's amount fields, in every unit: no crash,
// and an amount within the money range, taken from the text or from the
// input's first bytes, formats in each separator mode, with and without a
// plus sign, to text that reads back as the same amount.
#include "consensus/chainparams.h"
#include "qt/gorvaneunits.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
bool InRange(CAmount n) { return n >= -GorvaneUnits::maxAmount() && n <= GorvaneUnits::maxAmount(); }

void CheckRoundTrip(int unit, CAmount n)
{
    for (const GorvaneUnits::SeparatorMode mode :
         {GorvaneUnits::NoSeparators, GorvaneUnits::SeparatorsIfLong, GorvaneUnits::SeparatorsAlways}) {
        for (const bool fPlus : {false, true}) {
            CAmount back = -1;
            if (!GorvaneUnits::parseAmount(unit, GorvaneUnits::formatAmount(unit, n, fPlus, mode), &back) || back != n)
                std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fSelected = (SelectNetwork(CBaseChainParams::MAIN), true);
    (void)fSelected;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));

    // The first eight bytes as an amount of its own.
    CAmount nRaw = 0;
    if (size) std::memcpy(&nRaw, data, std::min<size_t>(size, sizeof(nRaw)));

    for (const int unit : GorvaneUnits::allUnits()) {
        // Amounts outside the range are refused by the fields anyway (and a
        // plus sign would make the largest texts too long to read).
        CAmount n = 0;
        if (GorvaneUnits::parseAmount(unit, text, &n) && InRange(n)) CheckRoundTrip(unit, n);
        if (InRange(nRaw)) CheckRoundTrip(unit, nRaw);
    }
    return 0;
}
