#pragma once
// One sequence's strip on the synth configuration page: its upcoming notes
// drawn as bars that slide towards the strip's right edge, and the preview's
// note-ons and note-offs for that sequence. The bars come from a pool: used
// notes first, then free ones, so a long piece reuses a handful of nodes.
//
// A note the strip did not sound (its sequence muted, or another one soloed,
// when it began) sends no note-off either: the same key on the same channel
// may be sounding for another sequence, and that note must go on.

#include <cstdint>
#include <vector>

#include "engine/Node.h"
#include "music/NoteSequenceCollection.h"
#include "synth/IMidiSynth.h"

namespace Lumavell::Levels::SongSelect {

struct PreviewNote {
    Engine::Node* rect = nullptr;
    Engine::Image* image = nullptr;
    float y = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;  // ticks; never before start
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    bool isFree = true;
    bool isOn = false;
    // Its note-on went to the synthesizer, so its note-off must follow.
    bool isSounding = false;
};

struct PreviewLayout {
    float previewTicks = 960;
    float previewTrackWidth = 600;
    float previewTrackNoteHeight = 5;
};

class PreviewTrack {
public:
    // Starts the strip over at the sequence's first note; every bar hidden.
    void Reset();

    // One frame at the song position `t` (ticks): brings in the notes that
    // start within the look-ahead, ends those that are over, starts those
    // that are due (on `synth` unless `shouldMute`) and moves the bars. New
    // bars are made under `strip`.
    void Step(const Dozud::V3::NoteSequenceCollection::Sequence& sequence, float t, const PreviewLayout& layout,
              Engine::Node& strip, Dozud::V3::IMidiSynth& synth, bool shouldMute, Engine::Color startColor,
              Engine::Color endColor);

    std::int32_t seqNoteIndex = 0;
    std::int32_t noteOnCount = 0;
    std::int32_t notesFreeStartIndex = 0;
    std::vector<PreviewNote> notes;

private:
    void Start(PreviewNote& p, int channel, Dozud::V3::IMidiSynth& synth, bool shouldMute);
};

}  // namespace Lumavell::Levels::SongSelect
