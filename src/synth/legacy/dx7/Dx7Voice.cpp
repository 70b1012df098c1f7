/*
 * Plays a note by running six FM operators through one of 32 fixed routings and mixing the
 * carriers to stereo. Init passes the feedback ratio to the operator that the current routing
 * feeds back, so Algorithm and FeedbackRatio must be set before it runs. Render and RenderRight
 * share one cached sample: a changed flag asks for a new one, a repeated flag returns the cache.
 * Process drives both by flipping that flag once per frame.
 */
#include "synth/legacy/dx7/Dx7Voice.h"

#include <algorithm>

#include "synth/legacy/voice/SynthConfig.h"

namespace Dozud::Synth::Dx7 {

Dx7Algorithm::Dx7Algorithm(const std::string& outputMix, const std::string& matrix) {
    for (char c : outputMix) OutputMix.push_back(c - '0');
    std::size_t op = 0;
    // Each comma moves on to the next operator, so an empty list still holds its place. In
    // "1,,3,4,5,5" operator 0 takes 1, operator 1 takes nothing, and the last 5 equals its own
    // position and lands in Feedbacks. More than five commas would index past the six lists.
    for (char c : matrix) {
        if (c == ',') {
            ++op;
            continue;
        }
        const int source = c - '0';
        if (source == static_cast<int>(op)) Feedbacks.push_back(source);
        else ModulationMatrix[op].push_back(source);
    }
}

const std::array<Dx7Algorithm, 32> Dx7Voice::Algorithms = {{
    {"02", "1,,3,4,5,5"},   {"02", "1,1,3,4,5,"},   {"03", "1,2,,4,5,5"},  {"03", "1,2,,4,5,3"},
    {"024", "1,,3,,5,5"},   {"024", "1,,3,,5,4"},   {"02", "1,,34,,5,5"},  {"02", "1,,34,3,5,"},
    {"02", "1,1,34,,5,"},   {"03", "1,2,2,45,,"},   {"03", "1,2,,45,,5"},  {"02", "1,1,345,,,"},
    {"02", "1,,345,,,5"},   {"02", "1,,3,45,,5"},   {"02", "1,1,3,45,,"},  {"0", "124,,3,,5,5"},
    {"0", "124,1,3,,5,"},   {"0", "123,,2,4,5,"},   {"034", "1,2,,5,5,5"}, {"013", "2,2,2,45,,"},
    {"0134", "2,2,2,5,5,"}, {"0234", "1,,5,5,5,5"}, {"0134", ",2,,5,5,5"}, {"01234", ",,5,5,5,5"},
    {"01234", ",,,5,5,5"},  {"013", ",2,,45,,5"},   {"013", ",2,2,45,,"},  {"025", "1,,3,4,4,"},
    {"0124", ",,3,,5,5"},   {"0125", ",,3,4,4,"},   {"01234", ",,,,5,5"},  {"012345", ",,,,,5"},
}};

Dx7Voice::Dx7Voice() {
    auto lfo = std::make_shared<Dx7Lfo>();
    for (auto& op : Operators) {
        op = std::make_shared<Dx7Operator>();
        op->Lfo = lfo;
    }
    IsStereo = true;
}

const Dx7Algorithm& Dx7Voice::Current() const {
    return Algorithms[static_cast<std::size_t>(std::clamp(Algorithm, 0, 31))];
}

void Dx7Voice::Init(double sampleRate) {
    MidiComponent::Init(sampleRate);
    for (auto& op : Operators) op->Init(sampleRate);
    for (int f : Current().Feedbacks) Operators[static_cast<std::size_t>(f)]->FeedbackRatio = FeedbackRatio;
}

void Dx7Voice::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    MidiComponent::NoteOn(note, velocity);
    Active = true;
    Finished = false;
    for (auto& op : Operators) op->NoteOn(note, velocity);
}

void Dx7Voice::NoteOff(std::uint8_t note, std::uint8_t velocity) {
    Sustained = false;
    IsOn = false;
    for (auto& op : Operators) op->NoteOff(note, velocity);
}

bool Dx7Voice::IsFinished() {
    if (IsOn) {
        Active = true;
        return false;
    }
    bool finished = true;
    // Only enabled carriers decide the end, because a modulator is not heard by itself. If no
    // carrier is enabled, the voice is finished as soon as IsOn is false.
    for (int c : Current().OutputMix) {
        const auto& op = Operators[static_cast<std::size_t>(c)];
        if (op->Enabled && !op->Envelope->IsFinished()) finished = false;
    }
    Active = !finished;
    Finished = finished;
    return finished;
}

void Dx7Voice::RenderBoth(bool flag) {
    // The second channel's call must not advance the operators again. renderedOnce_ lets the very
    // first call through even if its flag equals the initial false.
    if (renderedOnce_ && renderedFlag_ == flag) return;
    renderedOnce_ = true;
    renderedFlag_ = flag;
    const Dx7Algorithm& algorithm = Current();
    for (int i = 5; i >= 0; --i) {
        auto& op = *Operators[static_cast<std::size_t>(i)];
        if (!op.Enabled) continue;
        double m = 0;
        for (int source : algorithm.ModulationMatrix[static_cast<std::size_t>(i)]) {
            // A disabled operator is skipped in rendering and its RenderCache goes stale, so it
            // must not enter the sum.
            const auto& from = *Operators[static_cast<std::size_t>(source)];
            if (from.Enabled) m += from.RenderCache;
        }
        op.Modulation = m;
        op.Render(flag);
    }
    double left = 0, right = 0;
    // The level is shared among the enabled carriers: with two, each is scaled by 0.125 / 2 =
    // 0.0625. With none, the next loop skips every entry and never divides by zero.
    int carriers = 0;
    for (int c : algorithm.OutputMix)
        if (Operators[static_cast<std::size_t>(c)]->Enabled) ++carriers;
    for (int c : algorithm.OutputMix) {
        const auto& op = *Operators[static_cast<std::size_t>(c)];
        if (!op.Enabled) continue;
        left += op.RenderCache * op.AmplitudeLeft * PER_VOICE_LEVEL / carriers;
        right += op.RenderCache * op.AmplitudeRight * PER_VOICE_LEVEL / carriers;
    }
    left_ = left;
    RenderCacheRight = right;
}

double Dx7Voice::Render(bool flag) {
    RenderBoth(flag);
    return left_ * LeftGain;
}

double Dx7Voice::RenderRight(bool flag) {
    RenderBoth(flag);
    return RenderCacheRight * RightGain;
}

void Dx7Voice::Process(std::span<float> buffer) {
    const std::size_t frames = std::min(static_cast<std::size_t>(SynthConfig::BufferSize), buffer.size() / 2);
    for (std::size_t k = 0; k < frames; ++k) {
        // The inverse of the last flag forces a new sample for Render; RenderRight gets the same
        // flag and reads the cache. Both add to the interleaved buffer, keeping what it already
        // holds.
        const bool flag = !renderedFlag_;
        buffer[2 * k] += static_cast<float>(Render(flag));
        buffer[2 * k + 1] += static_cast<float>(RenderRight(flag));
    }
}

}  // namespace Dozud::Synth::Dx7
