#pragma once
// The rate settings every legacy component shares.

namespace Dozud::Synth {

struct SynthConfig {
    inline static double SampleRate = 44100;
    inline static double SampleRateRecip = 1.0 / 44100;
    inline static int BufferSize = 512;  // frames per scratch buffer

    static void Init(double sampleRate, int bufferSize);
};

}  // namespace Dozud::Synth
