#pragma once
// The track settings of a piece: one row per note sequence (who plays it,
// mute, solo, the instrument its channel uses), a live preview of the piece
// through the SoundFont synthesizer with a strip of each sequence's upcoming
// notes, and what the audio device granted. Reached from the piece's page;
// leaving stores the configuration under the piece's file key, where the
// gameplay level finds it.
//
// The preview's synthesizer is rebuilt on every showing (the output's rate
// may have changed) and handed to the audio output through its callback,
// which swaps at a buffer boundary: the audio thread never meets a
// synthesizer that is being replaced or destroyed. Hidden, the page stops the
// output's use of it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/songselect/PageScheduler.h"
#include "app/songselect/PreviewTrack.h"
#include "app/songselect/SequenceConfigItemController.h"
#include "engine/AudioOutput.h"
#include "gameplay/MidiSynthConfig.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "synth/MidiSequencer.h"
#include "synth/Sf2File.h"
#include "synth/Sf2Synth.h"

namespace Lumavell::Levels::SongSelect {

class SongSelectLevelScheduler;

class SynthConfigPageScheduler final : public PageScheduler<SongSelectLevelScheduler> {
public:
    static constexpr int MIDI_PERCUSSION_CHANNEL = SequenceConfigItemController::MIDI_PERCUSSION_CHANNEL;
    // The built-in piece shown when the piece's page holds none.
    static constexpr const char* TEST_MIDI_RESOURCE = "midi/test-piece";
    // Used for the preview when no audio output is open (nothing is heard then).
    static constexpr int FALLBACK_SAMPLE_RATE = 48000;

    // `audioOutput` may be null (headless): the page works, silently.
    SynthConfigPageScheduler(Engine::Node& parent, Engine::AudioOutput* audioOutput);
    ~SynthConfigPageScheduler() override;

    void Init(SongSelectLevelScheduler& owner) override;
    void Enable() override;
    void Disable() override;
    void Back() override;
    // The per-frame step, while the page is shown.
    void Update(float dt);
    void ApplyState();

    // The audio and device report, as shown.
    static std::string AudioReport(const Engine::AudioConfiguration* granted);

    Engine::Text* audioConfigText = nullptr;
    Engine::Node* scrollViewContentRect = nullptr;
    float previewBeats = 2;
    float previewTicks = 0;
    float previewTrackWidth = 600;
    float previewTrackNoteHeight = 5;
    std::vector<std::unique_ptr<SequenceConfigItemController>> sequenceConfigItems;
    Storage::Protos::Json::V1::MidiSynthConfigProto state;
    int sampleRate = FALLBACK_SAMPLE_RATE;
    std::string midiFileSha256Hash;
    std::shared_ptr<const Dozud::V3::Sf2File> sf2File;
    std::shared_ptr<const Dozud::V3::MidiFile> midiFile;
    std::shared_ptr<const Dozud::V3::NoteSequenceCollection> sequenceCollection;
    // Null while hidden, and without an audio output.
    std::shared_ptr<Dozud::V3::Sf2Synth> sf2Synth;
    std::unique_ptr<Dozud::V3::MidiSequencer> midiSequencer;
    // Rows in use: the first sequences.size() of sequenceConfigItems.
    std::size_t itemCount = 0;

private:
    // What the sequencer and the strips play into: the synthesizer of the
    // moment, or nothing. The sequencer borrows it, so a new synthesizer
    // does not need a new sequencer.
    class SynthRelay final : public Dozud::V3::IMidiSynth {
    public:
        Dozud::V3::Sf2Synth* target = nullptr;
        void NoteOff(int c, std::uint8_t n, std::uint8_t v) override {
            if (target) target->NoteOff(c, n, v);
        }
        void NoteOn(int c, std::uint8_t n, std::uint8_t v) override {
            if (target) target->NoteOn(c, n, v);
        }
        void Controller(int c, std::uint8_t n, std::uint8_t v) override {
            if (target) target->Controller(c, n, v);
        }
        void ProgramChange(int c, std::uint8_t p) override {
            if (target) target->ProgramChange(c, p);
        }
        void PitchBend(int c, std::uint8_t l, std::uint8_t m) override {
            if (target) target->PitchBend(c, l, m);
        }
        void Reset() override {
            if (target) target->Reset();
        }
        void SetVolume(float v) override {
            if (target) target->SetVolume(v);
        }
        void Process(std::span<float>) noexcept override {}
    };

    void BuildSynth();
    void StopSound();
    void LoadPiece(std::shared_ptr<const Dozud::V3::MidiFile> file,
                   std::shared_ptr<const Dozud::V3::NoteSequenceCollection> sequences);
    void ProvideItems();
    void SetOverride(int channel, int program);

    Engine::AudioOutput* audioOutput_;
    SynthRelay relay_;
    bool showingTestPiece_ = false;
};

}  // namespace Lumavell::Levels::SongSelect
