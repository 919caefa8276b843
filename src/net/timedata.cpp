// The time offset learned from peers, handed to util/adjustedtime.h, and the
// one-time clock warning.
#include "net/timedata.h"

#include "util/logging.h"
#include "util/uiinterface.h"
#include "util/utiltime.h"

#include <algorithm>
#include <limits>

namespace {

const unsigned int MAX_TIME_SAMPLES = 200;
// A median this far from our clock (or farther) is not believed.
const int64_t MAX_TIME_ADJUSTMENT = 70 * 60;
// One peer this close to our clock means ours is probably right.
const int64_t CLOSE_PEER_CLOCK = 5 * 60;

CPeerClockSamples& NodeClockSamples()
{
    static CPeerClockSamples samples;
    return samples;
}

int64_t AbsOffset(int64_t n)
{
    return n < 0 ? -n : n;
}

} // namespace

CPeerClockSamples::CPeerClockSamples() : nTimeOffset(0), vTimeOffsets(MAX_TIME_SAMPLES, 0), fWarned(false) {}

bool CPeerClockSamples::AddSample(const CNetAddr& addr, int64_t nOffsetSample, std::string& strWarningOut)
{
    LOCK(cs_nTimeOffset);
    bool fWarn = false;

    // A magnitude that int64 cannot hold is dropped: its negation would wrap
    // and pass the bound. A sample beyond the bound is kept at the bound,
    // where it still counts as a far clock for the median and the warning.
    if (nOffsetSample == std::numeric_limits<int64_t>::min()) return false;

    // One sample per address for the life of the process, whatever its port
    // and however often it reconnects.
    if (!setKnown.insert(addr).second) return false;

    vTimeOffsets.input(std::max(-MAX_TIME_ADJUSTMENT, std::min(MAX_TIME_ADJUSTMENT, nOffsetSample)));
    LogFormatted("Added time data, samples %d, offset %+d (%+d minutes)\n", vTimeOffsets.size(), nOffsetSample,
                 nOffsetSample / 60);

    // With an even count the offset stays: the mean of two middle samples is
    // never used.
    if (vTimeOffsets.size() < 5 || vTimeOffsets.size() % 2 != 1) return false;

    const int64_t nMedian = vTimeOffsets.median();
    const std::vector<int64_t>& vSorted = vTimeOffsets.sorted();
    if (AbsOffset(nMedian) < MAX_TIME_ADJUSTMENT) {
        nTimeOffset = nMedian;
    } else {
        nTimeOffset = 0;
        if (!fWarned) {
            const bool fCloseClock = std::any_of(vSorted.begin(), vSorted.end(), [](int64_t nOffset) {
                return nOffset != 0 && AbsOffset(nOffset) < CLOSE_PEER_CLOCK;
            });
            if (!fCloseClock) {
                fWarned = true;
                fWarn = true;
                strWarningOut = TranslateString("Warning: Please check that your computer's date and time are correct! "
                                                "If your clock is wrong KLQCOIN will not work properly.");
                strNodeWarning = strWarningOut;
                LogFormatted("*** %s\n", strWarningOut);
            }
        }
    }
    if (fDebug) {
        for (int64_t n : vSorted)
            LogFormatted("%+d  ", n);
        LogFormatted("|  ");
    }
    LogFormatted("nTimeOffset = %+d  (%+d minutes)\n", nTimeOffset, nTimeOffset / 60);
    return fWarn;
}

int64_t CPeerClockSamples::GetOffset() const
{
    LOCK(cs_nTimeOffset);
    return nTimeOffset;
}

void CPeerClockSamples::Clear()
{
    LOCK(cs_nTimeOffset);
    nTimeOffset = 0;
    setKnown.clear();
    vTimeOffsets = CMedianFilter<int64_t>(MAX_TIME_SAMPLES, 0);
    fWarned = false;
}

void AddPeerTimeSample(const CNetAddr& addr, int64_t nTime)
{
    // A peer time so far from ours that the difference overflows is no sample.
    int64_t nOffsetSample = 0;
    if (__builtin_sub_overflow(nTime, GetTime(), &nOffsetSample)) return;
    std::string strWarning;
    const bool fWarn = NodeClockSamples().AddSample(addr, nOffsetSample, strWarning);
    SetNetworkTimeOffset(NodeClockSamples().GetOffset());
    if (fWarn) uiSignals.ShowMessageBox(strWarning, "", CUIInterface::MB_WARNING);
}

void ClearPeerTimeSamples()
{
    NodeClockSamples().Clear();
    SetNetworkTimeOffset(0);
}
