/*
 * Parses text into value tables and steps through them one frame at a time. Parse fills the tables
 * and ends in Init, which derives the flags and leaves the sequence inactive; NoteOn then starts
 * it, and AdvanceFrame reports whether a new value was taken. When none was, Value keeps the last
 * one, which callers may go on using.
 */
#include "synth/legacy/nes/Sequences.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace Dozud::Synth::FamiTracker {

namespace {
// The items are views into the given text, so that text must stay alive while they are in use.
std::vector<std::string_view> Items(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        if (i > start) items.push_back(text.substr(start, i - start));
    }
    return items;
}

int Number(std::string_view item) {
    int value = 0;
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The whole item has to be consumed, so "12a" is refused, as are a leading plus sign and a
    // number too large for int.
    if (ec != std::errc() || ptr != item.data() + item.size())
        throw std::invalid_argument("'" + std::string(item) + "' is not a sequence value");
    return value;
}
}  // namespace

void ModSequence::Parse(std::string_view text) {
    ValueTable.clear();
    auto items = Items(text);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool last = i + 1 == items.size();
        if (items[i] == "|") {
            // A marker stores the index of the value after it, so one at the very end is ignored.
            // "15 12 | 10 8 / 4 0" gives loop point 2 and release point 4.
            if (!last) LoopPoint = static_cast<int>(ValueTable.size());
        } else if (items[i] == "/") {
            if (!last) ReleasePoint = static_cast<int>(ValueTable.size());
        } else {
            ValueTable.push_back(Number(items[i]));
        }
    }
    Init();
}

void ModSequence::Init() {
    Enabled = !ValueTable.empty();
    length = static_cast<int>(ValueTable.size());
    releaseEnabled = ReleasePoint >= 0 && ReleasePoint < length;
    // A loop must begin before the release point. That also guarantees that jumping back in
    // AdvanceFrame ends its while loop.
    loopEnabled = LoopPoint >= 0 && LoopPoint < length && (!releaseEnabled || LoopPoint < ReleasePoint);
    // Without a release point the last value takes its place, as the end of the loop or the value
    // to hold.
    if (!releaseEnabled) ReleasePoint = length - 1;
    frame = kInactive;
    isActive = false;
}

void ModSequence::NoteOn() {
    Value = 0;
    isActive = true;
    isOn = true;
    frame = 0;
}

bool ModSequence::AdvanceFrame() {
    if (!isActive || frame >= length) {
        isActive = false;
        return false;
    }
    Value = ValueTable[static_cast<std::size_t>(frame)];
    frame += 1;
    // The release value itself belongs to the loop: with loop 2 and release 4, indices 0 to 4
    // play, then 2 to 4 repeat. After NoteOff the check is skipped and the frame runs on to the
    // end.
    while (isOn && frame > ReleasePoint) {
        if (loopEnabled) {
            frame = LoopPoint;
        } else {
            // Without a loop the sequence holds at its release point, or at
            // its last value.
            frame = ReleasePoint;
            break;
        }
    }
    isActive = frame < length || (isOn && !loopEnabled);
    return true;
}

void EffectSequence::Parse(std::string_view text) {
    DeltaTable.clear();
    ValueTable.clear();
    auto items = Items(text);
    if (items.size() % 2 != 0) throw std::invalid_argument("effect sequence needs pairs of wait and value");
    for (std::size_t i = 0; i < items.size(); i += 2) {
        DeltaTable.push_back(Number(items[i]));
        ValueTable.push_back(Number(items[i + 1]));
    }
    Init();
}

void EffectSequence::Init() {
    Enabled = !ValueTable.empty();
    length = static_cast<int>(ValueTable.size());
    counter = ModSequence::kInactive;
    isActive = false;
}

void EffectSequence::NoteOn() {
    isActive = Enabled;
    Value = 0;
    frameCounter = 0;
    counter = 0;
    // Waits add up from the start of the note: "2 5 3 7" gives 5 at frame 2 and 7 at frame 5.
    targetFrame = DeltaTable.empty() ? 0 : DeltaTable[0];
}

bool EffectSequence::AdvanceFrame() {
    bool took = false;
    // At most one value is taken per call, so a wait of 0 after another value comes out one frame
    // later.
    if (isActive && counter < length && frameCounter >= targetFrame) {
        Value = ValueTable[static_cast<std::size_t>(counter)];
        counter += 1;
        isActive = counter < length;
        if (isActive) targetFrame += DeltaTable[static_cast<std::size_t>(counter)];
        took = true;
    }
    frameCounter += 1;
    return took;
}

}  // namespace Dozud::Synth::FamiTracker
