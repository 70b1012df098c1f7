/*
 * Lets the player set up the tracks of a piece and previews them with sound. Enable builds a
 * synth, loads the piece if it changed and applies the settings, and Update then advances a muted
 * sequencer as the clock for the preview strips. Sequencer and strips reach the synth through
 * relay_, whose target is null while there is no sound. The row buttons edit state, which Back
 * stores under the hash of the file's bytes.
 */
#include "app/songselect/SynthConfigPageScheduler.h"

#include <algorithm>
#include <exception>
#include <span>

#include "app/GameScheduler.h"
#include "app/songselect/MidiDetailPageScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/DeviceInfo.h"
#include "engine/Markup.h"
#include "engine/Resources.h"
#include "engine/Ui.h"
#include "gameplay/screens/SoundFontResource.h"
#include "storage/MiscHelper.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Node;
using Storage::Protos::Json::V1::MidiSynthConfigProto;

SynthConfigPageScheduler::SynthConfigPageScheduler(Node& parent, Engine::AudioOutput* audioOutput)
    : PageScheduler(parent.AddChild("SynthConfigPage")), audioOutput_(audioOutput) {
    // Taller pitch rows than the bare default, so a strip reads at a glance.
    previewTrackNoteHeight = 8;
    node->rect.Fill();
    Node& panel = Engine::Ui::Panel(*node, "Panel", Engine::Color::Hex(0x1E2233));
    panel.rect.Fill(10, 10, 10, 130);
    Node& title = Engine::Ui::Label(panel, "Title", "Tracks", 48, Engine::TextAlign::MiddleLeft);
    title.rect.At({0, 1}).Pos({24, -16}).Size({700, 70});
    title.rect.pivot = {0, 1};
    title.text->bold = true;
    Node& hint = Engine::Ui::Label(panel, "Hint",
                                   "Choose the tracks you play, mute or solo them and pick their instruments", 24,
                                   Engine::TextAlign::MiddleLeft);
    hint.rect.At({0, 1}).Pos({24, -90}).Size({900, 40});
    hint.rect.pivot = {0, 1};
    hint.text->color = {1, 1, 1, 0.6f};
    Node& audio = Engine::Ui::Label(panel, "AudioConfig", "", 17, Engine::TextAlign::UpperLeft);
    audio.rect.At({1, 1}).Pos({-24, -12}).Size({900, 250});
    audio.rect.pivot = {1, 1};
    audio.text->color = {1, 1, 1, 0.7f};
    audio.text->wrap = false;
    audioConfigText = audio.text.get();

    Engine::ScrollView& scroll = Engine::Ui::MakeScrollView(panel, "List");
    scroll.node->rect.Fill(10, 10, 10, 270);
    scrollViewContentRect = scroll.content;
}

// The output's callback shares ownership of the synth, so without this it would go on playing
// after the page is gone.
SynthConfigPageScheduler::~SynthConfigPageScheduler() { StopSound(); }

void SynthConfigPageScheduler::Init(SongSelectLevelScheduler& owner) {
    PageScheduler::Init(owner);
    // The bank is read when the page first shows (Enable), so the song list
    // does not wait for it.
}

// A null configuration, or one without a rate or buffer size, reports silence instead of dividing
// by zero. The device lines follow in either case.
std::string SynthConfigPageScheduler::AudioReport(const Engine::AudioConfiguration* granted) {
    std::string report;
    if (granted != nullptr && granted->sampleRate > 0 && granted->bufferSize > 0) {
        const double rate = granted->sampleRate, buffer = granted->bufferSize;
        const int channels = granted->speakerMode == Engine::SpeakerMode::Mono ? 1 : 2;
        // The delay is the time one buffer lasts: 1,024 samples at 48,000 Hz make 21.3 ms, or 46.9
        // buffers a second. Every speaker mode but Mono is reported as 2 channels.
        report = Systemf::Format(
            "Sample Rate: {0:N0} Hz\nDSP Buffer Size: {1:N0}\nDSP Theoretical Delay: {2:N1} ms ({4:N1} Hz)\n{3:N0} "
            "Channels\n\n",
            granted->sampleRate, granted->bufferSize, buffer / rate * 1000, channels, rate / buffer);
    } else {
        report = "No audio output: the preview is silent\n\n";
    }
    const Engine::DeviceInfo device = Engine::ReadDeviceInfo();
    return report + Systemf::Format("Model: {0}\nName: {1}\nOS: {2}\nCPU: {3}\nGPU: {4}\n", device.deviceModel,
                                    device.deviceName, device.operatingSystem, device.processorType,
                                    device.graphicsDeviceName);
}

// The order matters: the synth has to exist before ApplyState sends it the instruments, and the
// piece has to be loaded before there are rows to apply.
void SynthConfigPageScheduler::Enable() {
    PageScheduler::Enable();
    const bool open = audioOutput_ != nullptr && audioOutput_->IsOpen();
    const Engine::AudioConfiguration granted = open ? audioOutput_->GetConfiguration() : Engine::AudioConfiguration{};
    // Device names come from the system: they are shown, not interpreted.
    audioConfigText->text = Engine::EscapeMarkup(AudioReport(open ? &granted : nullptr));
    // The fallback keeps the rate positive when the output is closed or reports none.
    sampleRate = open && granted.sampleRate > 0 ? granted.sampleRate : FALLBACK_SAMPLE_RATE;
    // The bank is kept for later showings. A failed load is logged and leaves the page silent, and
    // the next Enable tries again.
    if (open && !sf2File) {
        try {
            sf2File = Gameplay::LoadSoundFont(Gameplay::GAMEPLAY_SOUNDFONT_RESOURCE);
        } catch (const std::exception& e) {
            Systemf::Log::Error(std::string("The preview has no SoundFont: ") + e.what());
        }
    }
    // The synth is made anew on every showing, so it follows the current output rate and the synth
    // settings of the app.
    StopSound();
    if (open && sf2File) BuildSynth();

    MidiDetailPageScheduler& detail = *level->midiDetailPage;
    std::shared_ptr<const Dozud::V3::MidiFile> wanted = detail.File();
    // The piece's page reads its file again on every showing: the same bytes
    // are the same piece.
    const bool changed = !midiFile || (wanted ? wanted->bytes != midiFile->bytes : !showingTestPiece_);
    if (changed) {
        try {
            showingTestPiece_ = wanted == nullptr;
            if (!wanted)
                wanted = std::make_shared<const Dozud::V3::MidiFile>(Engine::Resources::ReadBytes(TEST_MIDI_RESOURCE));
            LoadPiece(std::move(wanted), detail.Sequences());
        } catch (const std::exception& e) {
            Systemf::Log::Error(std::string("The track settings cannot show this piece: ") + e.what());
            // Drops everything about the piece, so that Update returns early, Back finds an empty
            // hash and stores nothing, and the next Enable loads again.
            midiFile.reset();
            sequenceCollection.reset();
            midiSequencer.reset();
            midiFileSha256Hash.clear();
            state = {};
            for (auto& item : sequenceConfigItems) item->node->SetActive(false);
            itemCount = 0;
        }
    }
    // Runs even for an unchanged piece, because the new synth has not yet been given any
    // instruments.
    ApplyState();
}

void SynthConfigPageScheduler::BuildSynth() {
    const auto& config = game->appConfig;
    Dozud::V3::Sf2SynthOptions options;
    // Only the value 1 selects Standard; every other value gives AsDesigned.
    options.quality = config.synthQuality == 1 ? Dozud::V3::Sf2Quality::Standard : Dozud::V3::Sf2Quality::AsDesigned;
    auto synth = std::make_shared<Dozud::V3::Sf2Synth>(sf2File, static_cast<float>(sampleRate), config.synthMaxVoices,
                                                       options);
    synth->SetVolume(config.synthVolume);
    // The relay holds a plain pointer, while sf2Synth and the callback own the synth. StopSound
    // therefore clears the target before it releases the synth.
    relay_.target = synth.get();
    // The output swaps callbacks between two buffers; the old one, and what
    // it holds, goes here on the main thread.
    audioOutput_->SetCallback([synth](std::span<float> buffer) { synth->Process(buffer); });
    sf2Synth = std::move(synth);
}

void SynthConfigPageScheduler::StopSound() {
    // The callback is taken away only if this page has a synth, so a callback set by someone else
    // is left alone.
    if (sf2Synth && audioOutput_ != nullptr) audioOutput_->SetCallback({});
    relay_.target = nullptr;
    sf2Synth.reset();
}

void SynthConfigPageScheduler::LoadPiece(std::shared_ptr<const Dozud::V3::MidiFile> file,
                                         std::shared_ptr<const Dozud::V3::NoteSequenceCollection> sequences) {
    // Sequences are reused only if they were made from this very file object. The test piece, for
    // example, gets its own.
    if (!sequences || sequences->file != file)
        sequences = std::make_shared<const Dozud::V3::NoteSequenceCollection>(file);
    midiFileSha256Hash = Net::MiscHelper::GetBase64EncodedSha256Hash(std::span<const std::uint8_t>(file->bytes));
    // Turns the strip's length from beats into ticks: at 480 ticks per beat, 4 beats would be 1920
    // ticks.
    previewTicks = previewBeats * static_cast<float>(file->ticksPerBeat);
    // The parameter is empty after this move, so the hash and the tick count are taken from it
    // first. The sequencer below is given the member's file.
    midiFile = std::move(file);
    sequenceCollection = std::move(sequences);
    midiSequencer = std::make_unique<Dozud::V3::MidiSequencer>(*midiFile, relay_);
    // The sequencer serves as the clock here. Update hands the relay to each strip together with
    // that row's own mute flag.
    midiSequencer->isMuted = true;
    // The file's hash is the key of the stored settings, so a piece finds them again even if it
    // comes as a different file object.
    state = MidiSynthConfigProto::LoadOrCreateDefault(game->midiSynthConfigs, *sequenceCollection, midiFileSha256Hash);
    ProvideItems();
}

void SynthConfigPageScheduler::ProvideItems() {
    // Stored settings may list fewer tracks than the piece, or more. With 5 sequences and 4
    // entries there are 4 rows, so every index below is valid in both lists.
    const std::size_t count = std::min(sequenceCollection->sequences.size(), state.sequenceStateList.size());
    // Rows are only ever added. Those beyond the count are hidden and wait for a piece with more
    // tracks.
    while (sequenceConfigItems.size() < count) {
        sequenceConfigItems.push_back(std::make_unique<SequenceConfigItemController>(
            *scrollViewContentRect, previewTrackWidth, previewTrackNoteHeight));
    }
    for (std::size_t i = 0; i < sequenceConfigItems.size(); ++i) {
        SequenceConfigItemController& item = *sequenceConfigItems[i];
        item.node->SetActive(i < count);
        item.previewTrack.Reset();
        item.enableCallback = false;
        if (i >= count) continue;
        // The closures capture the index and not the entry, because loading another piece replaces
        // the whole list.
        item.button1Action = [this, i] {
            auto& entry = state.sequenceStateList.at(i);
            entry.shouldUseInGame = !entry.shouldUseInGame;
            // Only this entry changed, so its own row is enough to refresh.
            sequenceConfigItems[i]->ApplyState(state, entry);
        };
        item.muteButtonAction = [this, i] {
            auto& entry = state.sequenceStateList.at(i);
            entry.isMuted = !entry.isMuted;
            sequenceConfigItems[i]->ApplyState(state, entry);
        };
        item.soloButtonAction = [this, i] {
            const auto& entry = state.sequenceStateList.at(i);
            // Pressing solo on the soloed track sets -1, which means none, and pressing it on
            // another track moves the solo there. At most one track is solo, and all rows are
            // refreshed because the choice concerns each of them.
            state.soloSequenceIndex = state.soloSequenceIndex == entry.sequenceIndex ? -1 : entry.sequenceIndex;
            ApplyState();
        };
        item.onProgramOverrideSelectChanged = [this, i](int value) {
            SetOverride(state.sequenceStateList.at(i).channel, value);
        };
    }
    itemCount = count;
    Engine::Ui::StackVertically(*scrollViewContentRect, 8, 8, true);
}

// Sends one instrument choice to the synth, or does nothing while the page is silent. ApplyState
// sends the stored choices again once there is a synth.
void SynthConfigPageScheduler::SetOverride(int channel, int program) {
    if (relay_.target == nullptr) return;
    // Only the page's own changes pass; the file's stay ignored.
    relay_.target->ignoreProgramChange = false;
    // The clamp keeps the number in the MIDI range before the narrowing cast: 200 becomes 127 and
    // -5 becomes 0.
    relay_.target->ProgramChange(channel, static_cast<std::uint8_t>(std::clamp(program, 0, 127)));
    relay_.target->ignoreProgramChange = true;
}

void SynthConfigPageScheduler::ApplyState() {
    Systemf::Log::Info("Apply State");
    // Runs to itemCount and not to the number of row views, since hidden rows have no entry in
    // state.
    for (std::size_t i = 0; i < itemCount; ++i) {
        auto& entry = state.sequenceStateList.at(i);
        SetOverride(entry.channel, entry.programOverride);
        sequenceConfigItems[i]->ApplyState(state, entry);
    }
}

void SynthConfigPageScheduler::Update(float dt) {
    // There is nothing to step before a piece is loaded or after a load has failed.
    if (!midiSequencer || !sequenceCollection) return;
    midiSequencer->AdvanceTime(dt);
    // All strips are stepped with this one time, so they stay aligned with each other.
    const float t = midiSequencer->ticks;
    const PreviewLayout layout{previewTicks, previewTrackWidth, previewTrackNoteHeight};
    for (std::size_t i = 0; i < itemCount; ++i) {
        SequenceConfigItemController& item = *sequenceConfigItems[i];
        const auto& sequence = sequenceCollection->sequences.at(i);
        item.previewTrack.Step(sequence, t, layout, *item.previewRect, relay_, item.shouldMute, item.previewStartColor,
                               item.previewEndColor);
        item.previewText->text = Systemf::Format("{0:N0}/{1:N0}", item.previewTrack.noteOnCount, sequence.notes.size());
    }
    if (sf2Synth) {
        sf2Synth->Panic();
        sf2Synth->DrainWarnings();
    }
}

// Only the sound is released. Piece and settings stay, so the next Enable can compare the file and
// skip loading.
void SynthConfigPageScheduler::Disable() {
    PageScheduler::Disable();
    StopSound();
}

void SynthConfigPageScheduler::Back() {
    // Edits reach the game's configuration here, before the base class handles the step back. An
    // empty hash means no piece is loaded and there is nothing to store.
    if (!midiFileSha256Hash.empty()) game->midiSynthConfigs.synthConfigDict[midiFileSha256Hash] = state;
    PageScheduler::Back();
}

}  // namespace Lumavell::Levels::SongSelect
