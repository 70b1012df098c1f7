#pragma once
// Tracker-style sequences stepped once per frame: an instrument sequence of
// values with loop and release points, and an effect sequence of timed
// values.

#include <string_view>
#include <vector>

namespace Dozud::Synth::FamiTracker {

class ModSequence {
public:
    explicit ModSequence(int value = 0) : Value(value) {}

    bool Enabled = false;
    int Value = 0;
    std::vector<int> ValueTable;
    int LoopPoint = -1;
    int ReleasePoint = -1;
    bool loopEnabled = false, releaseEnabled = false, isActive = false, isOn = false;
    int length = 0;
    int frame = kInactive;

    // Numbers separated by blanks; "|" marks the loop point, "/" the release
    // point. Throws std::invalid_argument for an item that is not a number.
    void Parse(std::string_view text);
    void Init();
    void NoteOn();
    void NoteOff() { isOn = false; }
    // Answers whether a value was produced.
    bool AdvanceFrame();
    bool IsActive() const { return isActive; }

    static constexpr int kInactive = 0x7FFFFFFF;
};

class EffectSequence {
public:
    bool Enabled = false;
    int Value = 0;
    std::vector<int> DeltaTable;  // frames to wait before each value
    std::vector<int> ValueTable;
    bool isActive = false;
    int frameCounter = 0;
    int targetFrame = 0;
    int length = 0;
    int counter = ModSequence::kInactive;

    // Pairs of wait and value; throws std::invalid_argument for a number
    // missing its pair or an item that is not a number.
    void Parse(std::string_view text);
    void Init();
    void NoteOn();
    bool AdvanceFrame();
};

}  // namespace Dozud::Synth::FamiTracker
