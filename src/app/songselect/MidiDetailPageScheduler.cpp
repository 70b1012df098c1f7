#include "app/songselect/MidiDetailPageScheduler.h"

#include <exception>

#include "app/GameScheduler.h"
#include "app/TextTranslator.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/songselect/SongSelectPageScheduler.h"
#include "app/songselect/SynthConfigPageScheduler.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Node;

namespace {

// How long the notes last in real time: the set-tempo events of every track,
// 120 beats a minute until the first.
double SecondsUntil(const Dozud::V3::MidiFile& file, std::int32_t tick) {
    double seconds = 0, micros = 500000;
    std::int32_t lastTick = 0;
    for (const Dozud::V3::MidiEvent& e : file.combinedTrack) {
        if (e.tick >= tick) break;
        if (e.status != 0xFF || e.type != 0x51 || e.dataLen < 3) continue;
        if (static_cast<std::size_t>(e.dataLoc) + 3 > file.bytes.size()) continue;
        const auto* d = file.bytes.data() + e.dataLoc;
        const std::int32_t next = (d[0] << 16) | (d[1] << 8) | d[2];
        if (next <= 0) continue;
        seconds += (e.tick - lastTick) * micros / file.ticksPerBeat / 1e6;
        lastTick = e.tick;
        micros = next;
    }
    return seconds + (tick - lastTick) * micros / file.ticksPerBeat / 1e6;
}

}  // namespace

MidiDetailPageScheduler::MidiDetailPageScheduler(Node& parent, SongCatalogue& catalogue)
    : PageScheduler(parent.AddChild("MidiDetailPage")), res_(catalogue) {
    node->rect.Fill();
    Node& panel = Engine::Ui::Panel(*node, "Panel", Engine::Color::Hex(0x1E2233));
    panel.rect.At({0.5f, 0.5f}).Size({1300, 700});
    auto line = [&](const char* name, float size, float y) {
        Node& n = Engine::Ui::Label(panel, name, "", size);
        n.rect.At({0.5f, 1}).Pos({0, y}).Size({1200, size * 1.5f});
        return &n;
    };
    titleText = line("Title", 64, -60);
    titleText->text->bold = true;
    subtitleText = line("Subtitle", 36, -170);
    subtitleText->text->color = {1, 1, 1, 0.75f};
    countsText = line("Counts", 32, -260);
    countsText->text->wrap = true;
    countsText->rect.sizeDelta.y = 150;
    playButton = &Engine::Ui::MakeButton(panel, "PlayButton", TranslatedUiText("Play"));
    playButton->node->rect.At({0.5f, 0}).Pos({0, 80}).Size({420, 110});
    playButton->node->Get("Text").text->fontSize = 48;
    playButton->onClick.Subscribe([this] { OnPlayButtonClicked(); });
    tracksButton = &Engine::Ui::MakeButton(panel, "TracksButton", "Tracks");
    tracksButton->node->rect.At({1, 0}).Pos({-60, 80}).Size({260, 110});
    tracksButton->node->rect.pivot = {1, 0};
    tracksButton->node->Get("Text").text->fontSize = 40;
    tracksButton->onClick.Subscribe([this] { OnTracksButtonClicked(); });
}

void MidiDetailPageScheduler::Enable() {
    PageScheduler::Enable();
    file_.reset();
    sequences_.reset();
    midiId_ = level->selectedMidiId().value_or("");
    const auto midi = res_.QueryMidiById(midiId_);
    const auto song = midi ? res_.QuerySongById(midi->songId) : std::nullopt;
    const auto album = song ? res_.QueryAlbumById(song->albumId) : std::nullopt;
    title_ = GetStringOrUnkonwn(midi ? midi->name : std::nullopt);
    subtitle_ = GetStringOrUnkonwn(song ? song->name : std::nullopt);
    if (album) subtitle_ += " \xC2\xB7 " + GetStringOrUnkonwn(album->name);
    titleText->text->text = Engine::EscapeMarkup(title_);
    subtitleText->text->text = Engine::EscapeMarkup(subtitle_);
    std::string counts;
    try {
        if (!midi) throw std::runtime_error("it is not in the catalogue");
        auto file = std::make_shared<const Dozud::V3::MidiFile>(res_.ReadMidiBytes(midiId_));
        auto sequences = std::make_shared<const Dozud::V3::NoteSequenceCollection>(file);
        const double seconds = sequences->end > 0 ? SecondsUntil(*file, sequences->end) : 0;
        counts = Systemf::Format("{0}, {1}, {2}, {3:N0}:{4:D2} long",
                                 Systemf::FormatCount(file->trackCount, "track", "tracks"),
                                 Systemf::FormatCount(static_cast<std::int64_t>(sequences->sequences.size()),
                                                      "note sequence", "note sequences"),
                                 Systemf::FormatCount(sequences->noteCount, "note", "notes"),
                                 static_cast<int>(seconds) / 60, static_cast<int>(seconds) % 60);
        if (sequences->noteCount == 0) counts += "\nIt has no notes to play.";
        file_ = std::move(file);
        sequences_ = std::move(sequences);
    } catch (const std::exception& e) {
        Systemf::Log::Error("The MIDI " + midiId_ + " cannot be opened: " + e.what());
        counts = Engine::EscapeMarkup(std::string("This MIDI cannot be opened: ") + e.what());
    }
    countsText->text->text = counts;
    playButton->interactable = file_ != nullptr && sequences_->noteCount > 0;
    tracksButton->interactable = file_ != nullptr;
}

void MidiDetailPageScheduler::Back() {
    level->selectedMidiId(std::nullopt);
    level->selectedSongId(std::nullopt);
    PageScheduler::Back();
}

void MidiDetailPageScheduler::OnTracksButtonClicked() {
    if (!file_ || !level->synthConfigPage) return;
    level->Push(*level->synthConfigPage);
}

void MidiDetailPageScheduler::OnPlayButtonClicked() {
    if (!file_ || !level->services.play) return;
    GameScheduler& g = *game;
    g.ClearSelection();
    g.midiId = midiId_;
    g.midiFile = file_;
    g.noteSequenceCollection = sequences_;
    g.title = title_;
    g.subtitle = subtitle_;
    level->services.play();
}

}  // namespace Lumavell::Levels::SongSelect
