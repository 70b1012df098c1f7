/*
 * Empties the warning ring on the main thread, turning each record into a log line and then
 * reporting the drops.
 */
#include "synth/Sf2Warnings.h"

#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Dozud::V3 {

int Sf2WarningRing::Drain() {
    int count = 0;
    while (Sf2Warning* w = ring_.Front()) {
        // Copied before Pop, which frees the slot for the audio thread to overwrite.
        const Sf2Warning warning = *w;
        ring_.Pop();
        ++count;
        if (warning.kind == Sf2Warning::Kind::PhaseNegative) {
            Systemf::Log::Warning("phase < 0");
        } else {
            Systemf::Log::Warning(Systemf::Format("max ({0:F2}) - min ({1:F2}) = ({2:F2})", warning.max, warning.min,
                                                  warning.max - warning.min));
        }
    }
    // Reading and zeroing in one step loses no drop counted meanwhile.
    if (const std::uint64_t dropped = dropped_.exchange(0, std::memory_order_relaxed)) {
        Systemf::Log::Warning(Systemf::Format("{0} more synthesizer warnings were dropped", dropped));
        count += static_cast<int>(dropped);
    }
    return count;
}

}  // namespace Dozud::V3
