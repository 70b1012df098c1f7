#pragma once
// The page of one arrangement, above the song list: its name, its song and
// album, what the file holds (tracks, note sequences, notes, length) and a
// Play button that starts the gameplay level on it. It reads the file when
// it is enabled; a file that cannot be read or parsed shows why, and Play
// stays off.

#include <memory>
#include <string>

#include "app/songselect/PageScheduler.h"
#include "app/songselect/SongCatalogue.h"
#include "engine/Button.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"

namespace Lumavell::Levels::SongSelect {

class SongSelectLevelScheduler;

class MidiDetailPageScheduler final : public PageScheduler<SongSelectLevelScheduler> {
public:
    MidiDetailPageScheduler(Engine::Node& parent, SongCatalogue& catalogue);

    void Enable() override;
    // Forgets the arrangement and its song, then leaves the page.
    void Back() override;
    // Puts the piece into the application state and starts the play.
    void OnPlayButtonClicked();
    // Opens the piece's track settings.
    void OnTracksButtonClicked();

    // The piece read at the last Enable; null when it could not be read.
    const std::shared_ptr<const Dozud::V3::MidiFile>& File() const { return file_; }
    const std::shared_ptr<const Dozud::V3::NoteSequenceCollection>& Sequences() const { return sequences_; }

    Engine::Node* titleText = nullptr;
    Engine::Node* subtitleText = nullptr;
    Engine::Node* countsText = nullptr;
    Engine::Button* playButton = nullptr;
    Engine::Button* tracksButton = nullptr;

private:
    SongCatalogue& res_;
    std::string midiId_;
    std::string title_, subtitle_;
    std::shared_ptr<const Dozud::V3::MidiFile> file_;
    std::shared_ptr<const Dozud::V3::NoteSequenceCollection> sequences_;
};

}  // namespace Lumavell::Levels::SongSelect
