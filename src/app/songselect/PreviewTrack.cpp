/*
 * Shows and plays one sequence's preview with a pool of bars. Bars before `notesFreeStartIndex`
 * are in use, those from it on are free. Each step brings in upcoming notes, then retires finished
 * ones, then starts and moves the rest. The cursor into the sequence only moves forward, so going
 * back in the song needs a reset first.
 */
#include "app/songselect/PreviewTrack.h"

#include <algorithm>
#include <utility>

namespace Lumavell::Levels::SongSelect {

// The bars' nodes stay in the pool for reuse. Only the bookkeeping is cleared; no note-off is sent
// from here.
void PreviewTrack::Reset() {
    seqNoteIndex = 0;
    noteOnCount = 0;
    notesFreeStartIndex = 0;
    for (PreviewNote& p : notes) {
        p.isFree = true;
        p.isOn = false;
        p.isSounding = false;
        if (p.rect != nullptr) p.rect->SetActive(false);
    }
}

// A muted note still counts as on, so it is not tried again: muting is decided once, at the moment
// the note begins.
void PreviewTrack::Start(PreviewNote& p, int channel, Dozud::V3::IMidiSynth& synth, bool shouldMute) {
    p.isOn = true;
    ++noteOnCount;
    if (shouldMute) return;
    synth.NoteOn(channel, p.note, p.velocity);
    p.isSounding = true;
}

void PreviewTrack::Step(const Dozud::V3::NoteSequenceCollection::Sequence& sequence, float t,
                        const PreviewLayout& layout, Engine::Node& strip, Dozud::V3::IMidiSynth& synth, bool shouldMute,
                        Engine::Color startColor, Engine::Color endColor) {
    const int channel = sequence.channel;
    // Keeps the divisions below from dividing by zero.
    const float ticks = layout.previewTicks > 0 ? layout.previewTicks : 1;
    const auto count = static_cast<std::int32_t>(sequence.notes.size());
    // Stops at the first note beyond the look-ahead, so the notes must be ordered by start. With
    // 960 ticks and t = 1000, starts up to and including 1960 come in.
    while (seqNoteIndex < count && sequence.notes[static_cast<std::size_t>(seqNoteIndex)].start <= t + ticks) {
        const auto& n = sequence.notes[static_cast<std::size_t>(seqNoteIndex)];
        if (notesFreeStartIndex == static_cast<std::int32_t>(notes.size())) {
            PreviewNote fresh;
            fresh.rect = &strip.AddChild("Note");
            fresh.image = &fresh.rect->AddImage();
            fresh.image->raycastTarget = false;
            // Anchored at the strip's top right edge, where a note sounds.
            fresh.rect->rect.anchorMin = fresh.rect->rect.anchorMax = {1, 1};
            fresh.rect->rect.pivot = {0, 1};
            notes.push_back(fresh);
        }
        PreviewNote& p = notes[static_cast<std::size_t>(notesFreeStartIndex++)];
        p.isFree = false;
        p.isOn = false;
        p.isSounding = false;
        p.start = n.start;
        // A note the file never ends (end 0) lasts no time.
        p.end = std::max(n.end, n.start);
        p.note = n.note;
        p.velocity = n.velocity;
        // One row per pitch class, so octaves share a row: note 64 is 64 % 12 = 4, which at height
        // 5 gives y = -20.
        p.y = -(layout.previewTrackNoteHeight * static_cast<float>(n.note % 12));
        p.rect->rect.anchoredPosition = {0, p.y};
        // Length in proportion to the look-ahead: 240 ticks of 960 on a width of 600 make a bar of
        // 150.
        p.rect->rect.sizeDelta = {static_cast<float>(p.end - p.start) / ticks * layout.previewTrackWidth,
                                  layout.previewTrackNoteHeight};
        p.image->color = startColor;
        p.rect->SetActive(true);
        ++seqNoteIndex;
    }

    // Retiring swaps the bar with the last one in use, so `i` stays put to examine the bar swapped
    // in. This pass runs before the starting one, so when a key is repeated, the old note's
    // note-off goes out before the new note-on.
    for (std::int32_t i = 0; i < notesFreeStartIndex;) {
        PreviewNote& p = notes[static_cast<std::size_t>(i)];
        if (t < static_cast<float>(p.end)) {
            ++i;
            continue;
        }
        // Shorter than a frame: it still sounds, once.
        if (!p.isOn) Start(p, channel, synth, shouldMute);
        if (p.isSounding) synth.NoteOff(channel, p.note, 0);
        p.isSounding = false;
        p.isFree = true;
        p.rect->SetActive(false);
        std::swap(p, notes[static_cast<std::size_t>(--notesFreeStartIndex)]);
    }

    for (std::int32_t i = 0; i < notesFreeStartIndex; ++i) {
        PreviewNote& p = notes[static_cast<std::size_t>(i)];
        if (!p.isOn && t >= static_cast<float>(p.start)) Start(p, channel, synth, shouldMute);
        // Share of the look-ahead left until the note is due. For start 1480 at t = 1000 it is
        // 0.5: the bar's left edge stands 300 before the right edge and the colour is halfway.
        // Once due, the bar slides on past the edge while the clamp holds the end colour.
        const float ahead = (static_cast<float>(p.start) - t) / ticks;
        p.rect->rect.anchoredPosition = {-(ahead * layout.previewTrackWidth), p.y};
        const float k = std::clamp(1 - ahead, 0.0f, 1.0f);
        p.image->color = {
            startColor.r + (endColor.r - startColor.r) * k, startColor.g + (endColor.g - startColor.g) * k,
            startColor.b + (endColor.b - startColor.b) * k, startColor.a + (endColor.a - startColor.a) * k};
    }
}

}  // namespace Lumavell::Levels::SongSelect
