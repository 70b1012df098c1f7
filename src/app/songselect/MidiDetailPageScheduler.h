#pragma once
// The page of one arrangement, above the song list: where it comes from, its
// title, author, what the file holds and its hash, the service's statistics,
// status and description; the song's other arrangements; the ranking and
// the comments in two lists, with an editor to write one; Play, the track
// settings and the arrangement's web page. It reads the file when it is
// enabled (a file that cannot be read or parsed shows why, Play stays off
// and the service is not asked about it), then asks the service for the
// ranking, the comments and the arrangement's record.
//
// Answers of the service arrive on network threads and are posted to the
// main thread; one that arrives after another arrangement was chosen, or
// after the level has gone, is dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/songselect/PageScheduler.h"
#include "app/songselect/RankScroll.h"
#include "app/songselect/SongCatalogue.h"
#include "app/songselect/SongSelectScroll.h"
#include "engine/Button.h"
#include "engine/TextInput.h"
#include "engine/Toggle.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "net/webcache/RawImageCutter.h"
#include "storage/MidiCommentProto.h"

namespace Lumavell::Levels::SongSelect {

class SongSelectLevelScheduler;

class MidiDetailPageScheduler final : public PageScheduler<SongSelectLevelScheduler> {
public:
    static constexpr const char* NO_WEB_PAGE_TEXT = "No web page: a file of your own";

    MidiDetailPageScheduler(Engine::Node& parent, SongCatalogue& catalogue);
    ~MidiDetailPageScheduler() override;
    MidiDetailPageScheduler(const MidiDetailPageScheduler&) = delete;
    MidiDetailPageScheduler& operator=(const MidiDetailPageScheduler&) = delete;

    void Init(SongSelectLevelScheduler& owner) override;
    void Enable() override;
    // Forgets the arrangement and its song, then leaves the page.
    void Back() override;
    // Per frame, from the level: the lists follow their views.
    void Update();

    void OnMidiDetailToggle(bool enabled);
    // Puts the piece into the application state and starts the play.
    void OnPlayButtonClicked();
    // Opens the piece's track settings.
    void OnTracksButtonClicked();
    void OnOpenLinkButtonClicked();
    void OnMidiCommentEditorButtonClicked();

    // The piece read at the last Enable; null when it could not be read.
    const std::shared_ptr<const Dozud::V3::MidiFile>& File() const { return file_; }
    const std::shared_ptr<const Dozud::V3::NoteSequenceCollection>& Sequences() const { return sequences_; }
    const std::string& Hash() const { return hash_; }

    Engine::Node* sourceText = nullptr;
    Engine::Node* titleText = nullptr;
    Engine::Node* artistText = nullptr;
    Engine::Node* infoText = nullptr;
    Engine::Node* statisticsText = nullptr;
    Engine::Node* statusText = nullptr;
    Engine::Node* coverCutter = nullptr;
    Engine::Node* midiContentRect = nullptr;
    std::unique_ptr<RankScroll> rankScroll;
    Engine::Node* rankGroup = nullptr;
    Engine::Toggle* rankToggle = nullptr;
    Engine::Node* descGroup = nullptr;
    Engine::Toggle* descToggle = nullptr;
    Engine::Node* descContentText = nullptr;
    std::unique_ptr<RankScroll> commentScroll;
    Engine::Node* commentGroup = nullptr;
    Engine::Toggle* commentToggle = nullptr;
    std::unique_ptr<RankItemController> commentEditor;
    Engine::TextInput* commentEditorInputField = nullptr;
    Engine::Button* commentEditorButton = nullptr;
    Engine::Button* playButton = nullptr;
    Engine::Button* tracksButton = nullptr;
    Engine::Button* openLinkButton = nullptr;

    // How a web page is opened; tests look at the address instead.
    std::function<bool(std::string_view url)> openUrl;

private:
    void InitMidiDetail(bool renderMidiList);
    void RenderMidiList(const std::string& songId);
    void OnMidiListItemClicked(const std::string& midiId);
    void InitMidiRank();
    void InitMidiComments();
    void UpdateCommentEditor();
    void FillComments(const std::vector<Storage::Protos::Api::MidiCommentProto>& comments);
    void FetchOnlineRecord();
    // Empties both lists and drops every answer still on its way.
    void ForgetAnswers();
    // Made on the main thread for one request, called on a network thread:
    // posts an action to the main thread, where it runs only while this page
    // (and its level) live and the request is still the latest of its kind.
    // It holds nothing of the page itself.
    using Poster = std::function<void(std::function<void()>)>;
    Poster OnMain(const std::shared_ptr<std::uint64_t>& counter);

    SongCatalogue& res_;
    std::string midiId_;
    std::string hash_;
    std::optional<CatalogueMidi> midi_;
    std::optional<CatalogueMidiDetail> detail_;
    std::string title_, subtitle_;
    std::shared_ptr<const Dozud::V3::MidiFile> file_;
    std::shared_ptr<const Dozud::V3::NoteSequenceCollection> sequences_;
    void ShowPictures(const CatalogueMidiDetail& detail);
    // Replaced for each arrangement shown, so a picture of the one before that arrives late is dropped.
    std::shared_ptr<char> pictureRequest_;
    std::unique_ptr<Net::RawImageCutter> cutter_;
    std::unique_ptr<Engine::Node> midiItemPrototype_;
    std::vector<std::unique_ptr<SongSelectItemController>> midiItems_;
    std::vector<std::function<void()>> midiItemActions_;
    // Raised for each new request, so an older answer is recognised as stale.
    std::shared_ptr<std::uint64_t> rankTicket_ = std::make_shared<std::uint64_t>(0);
    std::shared_ptr<std::uint64_t> commentTicket_ = std::make_shared<std::uint64_t>(0);
    std::shared_ptr<std::uint64_t> recordTicket_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace Lumavell::Levels::SongSelect
