/*
 * Shows one arrangement of a song: its texts and pictures, its siblings in the same song, and tabs
 * for ranking, description and comments. The constructor builds the node tree and wires the
 * controls; Enable then reads the selected id through InitMidiDetail, which parses the file and
 * sets the hash that the service requests are made with, so it has to run before them. Answers
 * come back through posters made by OnMain, which number each request and drop an answer whose
 * number is no longer current. Pictures use a token of their own for the same purpose. Play hands
 * the parsed file, shared rather than read again, to the game state.
 */
#include "app/songselect/MidiDetailPageScheduler.h"

#include <cctype>
#include <exception>

#include "app/GameScheduler.h"
#include "app/TextTranslator.h"
#include "app/UiSettables.h"
#include "app/songselect/MidiDetailTexts.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/songselect/SongSelectPageScheduler.h"
#include "app/songselect/SynthConfigPageScheduler.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "engine/UrlOpener.h"
#include "net/ServiceCalls.h"
#include "net/TranslationService.h"
#include "net/webcache/WebCache.h"
#include "storage/LocalDb.h"
#include "storage/MiscHelper.h"
#include "toolkit/Easing.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Node;
namespace Api = Storage::Protos::Api;

namespace {

constexpr float PANEL_WIDTH = 1840, PANEL_HEIGHT = 900;
// The left column ends at 820 and the tabs start at 1840 - 30 - 960 = 850, so the widths leave a
// gap of 30 between them; widening either one eats into it.
constexpr float LEFT_WIDTH = 820;
constexpr float TAB_WIDTH = 960;
constexpr float MIDI_ITEM_HEIGHT = 120;
// The song-selection level's own background colour.
const Engine::Color BACKGROUND_COLOR = Engine::Color::Hex(0x0E1230);

// Absent, empty and whitespace-only texts all count as blank, so a caller that gets false may
// dereference the optional without another check.
bool Blank(const std::optional<std::string>& text) {
    if (!text) return true;
    // Read as unsigned char because std::isspace is undefined for negative values, which the bytes
    // of a UTF-8 text can be where char is signed.
    for (unsigned char c : *text) {
        if (!std::isspace(c)) return false;
    }
    return true;
}

// A text of the interface in the display language: the source at once, the
// translation when it comes.
void SetTranslated(Node& node, const std::string& src) {
    node.text->text = TranslatedUiText(src);
    TextTranslatorTextExtension::Translate(*node.text, src);
}

// Places a label by its top left corner, measured from the parent's top left; offsets downwards
// are negative. The height follows from the font size: size 30 gives a line of 42.
Node& TopLeftLabel(Node& parent, const char* name, float size, float x, float y, float width) {
    Node& n = Engine::Ui::Label(parent, name, "", size, Engine::TextAlign::MiddleLeft);
    n.rect.anchorMin = {0, 1};
    n.rect.anchorMax = {0, 1};
    n.rect.pivot = {0, 1};
    n.rect.anchoredPosition = {x, y};
    n.rect.sizeDelta = {width, size * 1.4f};
    // Markup is interpreted in these labels, so names and messages from the catalogue, the service
    // or an exception go through EscapeMarkup before they are shown here.
    n.text->richText = true;
    return n;
}

}  // namespace

// Builds the nodes once, with no arrangement in them yet; the pointers kept here refer into that
// tree and are refilled by InitMidiDetail for each selection. The handlers capture this, so they
// count on the page living as long as its controls.
MidiDetailPageScheduler::MidiDetailPageScheduler(Node& parent, SongCatalogue& catalogue)
    : PageScheduler(parent.AddChild("MidiDetailPage")), openUrl(Engine::OpenUrl), res_(catalogue) {
    node->rect.Fill();
    Node& panel = Engine::Ui::Panel(*node, "Panel", Engine::Color::Hex(0x1E2233));
    panel.rect.At({0.5f, 0.5f}).Pos({0, -40}).Size({PANEL_WIDTH, PANEL_HEIGHT});

    // The header: cover on the left, the texts beside it.
    coverCutter = &Engine::Ui::Panel(panel, "Cover", Engine::Color::Hex(0x3A4A78));
    coverCutter->rect.At({0, 1}).Pos({30, -30}).Size({240, 240});
    // The cover spans 30 to 270, so the texts start 30 to its right and have 820 - 300 = 520 of
    // width.
    const float x = 300, w = LEFT_WIDTH - x;
    sourceText = &TopLeftLabel(panel, "Source", 26, x, -30, w);
    sourceText->text->color = {1, 1, 1, 0.7f};
    titleText = &TopLeftLabel(panel, "Title", 44, x, -70, w);
    titleText->text->bold = true;
    artistText = &TopLeftLabel(panel, "Artist", 28, x, -135, w);
    infoText = &TopLeftLabel(panel, "Info", 20, x, -180, w);
    infoText->text->color = {1, 1, 1, 0.6f};
    infoText->text->wrap = true;
    // Room for two lines of size 20 (2 * 20 * 1.4 = 56): InitMidiDetail adds a second line when
    // the file has no notes, and the message of a failed read may wrap.
    infoText->rect.sizeDelta.y = 56;
    statisticsText = &TopLeftLabel(panel, "Statistics", 26, x, -240, w);
    statusText = &TopLeftLabel(panel, "Status", 22, 30, -290, LEFT_WIDTH - 30);
    statusText->text->color = {1, 1, 1, 0.6f};

    // The song's arrangements.
    midiContentRect = &panel.AddChild("MidiList");
    midiContentRect->rect.anchorMin = {0, 1};
    midiContentRect->rect.anchorMax = {0, 1};
    midiContentRect->rect.pivot = {0, 1};
    midiContentRect->rect.anchoredPosition = {30, -340};
    midiContentRect->rect.sizeDelta = {LEFT_WIDTH - 30, 380};
    // Kept outside the page's tree, so it is not shown itself; RenderMidiList instantiates a row
    // from it for each place in the list that has none yet.
    midiItemPrototype_ = std::make_unique<Node>("Item");
    {
        Node& row = *midiItemPrototype_;
        row.AddImage(Engine::Color::Hex(0x262B40));
        row.AddWidget<Engine::Button>();
        Node& cover = Engine::Ui::Panel(row, "Cover", Engine::Color::Hex(0x3A4A78));
        cover.rect.At({0, 0.5f}).Pos({12, 0}).Size({96, 96});
        // The cover and the texts lie over the row's button, so they let the pointer through;
        // otherwise they would take the click meant for the row.
        cover.image->raycastTarget = false;
        auto line = [&](const char* name, float size, float y, float alpha) {
            Node& n = TopLeftLabel(row, name, size, 120, y, LEFT_WIDTH - 30 - 140);
            n.text->color = {1, 1, 1, alpha};
            n.text->raycastTarget = false;
        };
        // Each line starts where the one above ends: -8, then -8 - 42 = -50, then -50 - 30.8 =
        // -80.8. The last ends at -111.6, inside the row's height of 120, so a larger font here
        // needs a taller MIDI_ITEM_HEIGHT.
        line("Title", 30, -8, 1);
        line("Line1", 22, -8 - 30 * 1.4f, 0.75f);
        line("Line2", 22, -8 - 30 * 1.4f - 22 * 1.4f, 0.6f);
    }

    // Buttons under the list.
    playButton = &Engine::Ui::MakeButton(panel, "PlayButton", TranslatedUiText("Play"));
    playButton->node->rect.At({0, 0}).Pos({30, 30}).Size({360, 110});
    playButton->node->Get("Text").text->fontSize = 48;
    playButton->onClick.Subscribe([this] { OnPlayButtonClicked(); });
    tracksButton = &Engine::Ui::MakeButton(panel, "TracksButton", TranslatedUiText("Tracks"));
    tracksButton->node->rect.At({0, 0}).Pos({410, 30}).Size({200, 110});
    tracksButton->node->Get("Text").text->fontSize = 36;
    tracksButton->onClick.Subscribe([this] { OnTracksButtonClicked(); });
    openLinkButton = &Engine::Ui::MakeButton(panel, "OpenLinkButton", TranslatedUiText("Web page"));
    openLinkButton->node->rect.At({0, 0}).Pos({630, 30}).Size({190, 110});
    openLinkButton->node->Get("Text").text->fontSize = 24;
    openLinkButton->node->Get("Text").text->wrap = true;
    openLinkButton->onClick.Subscribe([this] { OnOpenLinkButtonClicked(); });

    // The tabs on the right: ranking, description, comments.
    const float tabsX = PANEL_WIDTH - 30 - TAB_WIDTH;
    // Tabs are 300 wide and set 320 apart, so the third ends at 640 + 300 = 940 of the 960
    // available. Only the ranking starts switched on, which sets up the one-tab-on rule kept by
    // the handlers below.
    auto tab = [&](const char* name, const char* label, float offset, bool on) {
        Engine::Toggle& t = Engine::Ui::MakeToggle(panel, name, TranslatedUiText(label), on);
        t.node->rect.anchorMin = {0, 1};
        t.node->rect.anchorMax = {0, 1};
        t.node->rect.pivot = {0, 1};
        t.node->rect.anchoredPosition = {tabsX + offset, -30};
        t.node->rect.sizeDelta = {300, 44};
        return &t;
    };
    rankToggle = tab("RankToggle", "Ranking", 0, true);
    descToggle = tab("DescToggle", "Description", 320, false);
    commentToggle = tab("CommentToggle", "Comments", 640, false);
    for (Engine::Toggle* t : {rankToggle, descToggle, commentToggle}) {
        // The toggles are changed without notification, as a notifying change would enter these
        // handlers again. The others are switched off before OnMidiDetailToggle runs, because it
        // reads the state of all three to decide which panel shows.
        t->onValueChanged.Subscribe([this, t](bool on) {
            // One tab is always on: turning the shown one off turns it back on.
            if (!on) {
                t->SetIsOnWithoutNotify(true);
                return;
            }
            for (Engine::Toggle* other : {rankToggle, descToggle, commentToggle}) {
                if (other != t) other->SetIsOnWithoutNotify(false);
            }
            OnMidiDetailToggle(true);
        });
    }
    auto tabPanel = [&](const char* name) {
        Node& n = panel.AddChild(name);
        n.rect.anchorMin = {0, 0};
        n.rect.anchorMax = {0, 1};
        n.rect.pivot = {0, 0};
        n.rect.anchoredPosition = {tabsX, 30};
        // The anchors stretch the panel over the parent's height, so this is what is taken off it:
        // the top margin, the tab's 44, a gap of 20 and the bottom margin. With a panel of 900
        // that leaves 776. The three panels share this one rectangle and lie over each other.
        n.rect.sizeDelta = {TAB_WIDTH, -30 - 44 - 20 - 30};
        n.AddGroup();
        return &n;
    };
    rankGroup = tabPanel("RankGroup");
    Engine::ScrollView& rankView = Engine::Ui::MakeScrollView(*rankGroup, "ScrollView");
    rankView.node->rect.Fill();
    rankView.node->image->color = Engine::Color::Clear();
    rankScroll = std::make_unique<RankScroll>(rankView);

    descGroup = tabPanel("DescGroup");
    descContentText = &Engine::Ui::Label(*descGroup, "Text", "", 26, Engine::TextAlign::UpperLeft);
    descContentText->rect.Fill(10, 10, 10, 10);
    descContentText->text->wrap = true;

    commentGroup = tabPanel("CommentGroup");
    {
        // The editor borrows the look of a list row, so the user's own line matches the comments
        // below it. The template is released at the end of this block; the instance made from it
        // stays in the tree.
        std::unique_ptr<Node> header = RankScroll::MakeRow(RankScroll::ROW_HEIGHT);
        header->name = "Editor";
        Node& editor = commentGroup->Instantiate(*header);
        editor.rect.anchorMin = {0, 1};
        editor.rect.anchorMax = {1, 1};
        editor.rect.pivot = {0.5f, 1};
        editor.rect.anchoredPosition = {0, 0};
        editor.rect.sizeDelta = {0, RankScroll::ROW_HEIGHT};
        commentEditor = std::make_unique<RankItemController>(editor);
        // The row belongs to commentGroup's tree, so the controller must not take ownership of it
        // as well.
        commentEditor->ownsNode = false;
        commentEditorInputField = &Engine::Ui::MakeInput(*commentGroup, "Input", TranslatedUiText("Write a comment"));
        Node& input = *commentEditorInputField->node;
        input.rect.anchorMin = {0, 1};
        input.rect.anchorMax = {0, 1};
        input.rect.pivot = {0, 1};
        input.rect.anchoredPosition = {0, -RankScroll::ROW_HEIGHT - 10};
        input.rect.sizeDelta = {TAB_WIDTH - 190, 60};
        commentEditorInputField->onSubmit.Subscribe([this](const std::string&) { OnMidiCommentEditorButtonClicked(); });
        commentEditorButton = &Engine::Ui::MakeButton(*commentGroup, "SendButton", TranslatedUiText("Send"));
        Node& send = *commentEditorButton->node;
        send.rect.anchorMin = {1, 1};
        send.rect.anchorMax = {1, 1};
        send.rect.pivot = {1, 1};
        send.rect.anchoredPosition = {0, -RankScroll::ROW_HEIGHT - 10};
        send.rect.sizeDelta = {170, 60};
        commentEditorButton->onClick.Subscribe([this] { OnMidiCommentEditorButtonClicked(); });
        Node& list = commentGroup->AddChild("List");
        // Keeps clear the editor row plus 80: a gap of 10, the input's 60 and another gap of 10.
        list.rect.Fill(0, 0, 0, RankScroll::ROW_HEIGHT + 80);
        Engine::ScrollView& commentView = Engine::Ui::MakeScrollView(list, "ScrollView");
        commentView.node->rect.Fill();
        commentView.node->image->color = Engine::Color::Clear();
        commentScroll = std::make_unique<RankScroll>(commentView);
    }
}

// Takes down what works on the page's nodes while those nodes still exist. The cutter refers to
// the cover's node and the item controllers to rows under midiContentRect, so both are released
// here and not left to the order of member destruction.
MidiDetailPageScheduler::~MidiDetailPageScheduler() {
    cutter_.reset();
    // The lists' rows go before the nodes they live in.
    rankScroll.reset();
    commentScroll.reset();
    midiItems_.clear();
}

void MidiDetailPageScheduler::Init(SongSelectLevelScheduler& owner) {
    PageScheduler::Init(owner);
    // Brings the three panels in line with the toggles' starting state, since building the toggles
    // does not touch the panels.
    OnMidiDetailToggle(true);
}

// InitMidiDetail comes first because the rest depends on the file_ and hash_ it sets. With no
// readable file, the earlier answers are cleared and the editor is still brought up to date with
// the login state.
void MidiDetailPageScheduler::Enable() {
    PageScheduler::Enable();
    InitMidiDetail(true);
    // A file that could not be read has no hash to ask the service about.
    if (!file_) {
        ForgetAnswers();
        UpdateCommentEditor();
        return;
    }
    InitMidiRank();
    InitMidiComments();
    FetchOnlineRecord();
}

// The selection is cleared before the base class leaves the page, so no arrangement counts as
// selected by the time the page below is back.
void MidiDetailPageScheduler::Back() {
    level->selectedMidiId(std::nullopt);
    level->selectedSongId(std::nullopt);
    PageScheduler::Back();
}

void MidiDetailPageScheduler::Update() {
    rankScroll->Update();
    commentScroll->Update();
}

// Loads whatever arrangement the level has selected. The old file, sequences and hash are dropped
// before anything is read, so a failure leaves file_ null rather than the previous piece's file
// under the new title. An id missing from the catalogue is handled too: an empty detail and
// placeholder names stand in for it.
void MidiDetailPageScheduler::InitMidiDetail(bool renderMidiList) {
    midiId_ = level->selectedMidiId().value_or("");
    Systemf::Log::Info("Midi detail " + midiId_);
    file_.reset();
    sequences_.reset();
    hash_.clear();
    midi_ = res_.QueryMidiById(midiId_);
    detail_ = midi_ ? res_.QueryMidiDetailById(midiId_) : std::nullopt;
    const CatalogueMidiDetail detail = detail_.value_or(CatalogueMidiDetail{});

    ShowPictures(detail);

    const auto song = midi_ ? res_.QuerySongById(midi_->songId) : std::nullopt;
    const auto album = song ? res_.QueryAlbumById(song->albumId) : std::nullopt;
    const std::string albumName = GetStringOrUnkonwn(album ? album->name : std::nullopt);
    const std::string songName = GetStringOrUnkonwn(song ? song->name : std::nullopt);
    title_ = GetStringOrUnkonwn(midi_ ? midi_->name : std::nullopt);
    subtitle_ = albumName + " \xE2\x80\xA2 " + songName;
    // Only the shown text is translated, and it is escaped after translation so that markup in a
    // translation stays plain text. The members title_ and subtitle_ keep the raw names, which is
    // what the game receives on Play.
    sourceText->text->text = Engine::EscapeMarkup(Net::TranslationServiceExtension::TranslateArtifact(albumName) +
                                                  " \xE2\x80\xA2 " +
                                                  Net::TranslationServiceExtension::TranslateArtifact(songName));
    titleText->text->text = Engine::EscapeMarkup(title_);
    // The detail's author wins unless it is blank; then the catalogue entry's artist is used. With
    // neither, the line is just "by ".
    const std::optional<std::string> artist = !Blank(detail.authorName) ? detail.authorName
                                                                        : (midi_ ? midi_->artistName : std::nullopt);
    artistText->text->text = "by " + Engine::EscapeMarkup(artist.value_or(""));
    statisticsText->text->text = StatisticsText(detail.trialCount, detail.downloadCount, detail.voteSum,
                                                detail.loveCount);
    statusText->text->text = Engine::EscapeMarkup(detail.status.value_or(""));
    descContentText->text->text = Engine::EscapeMarkup(detail.desc.value_or(""));

    std::string info;
    try {
        // Thrown into the handler below, so that a missing entry takes the same path as an
        // unreadable file: logged, shown in the info line, buttons off.
        if (!midi_) throw std::runtime_error("it is not in the catalogue");
        const std::vector<std::uint8_t> bytes = res_.ReadMidiBytes(midiId_);
        auto file = std::make_shared<const Dozud::V3::MidiFile>(bytes);
        auto sequences = std::make_shared<const Dozud::V3::NoteSequenceCollection>(file);
        // Taken over the very bytes that were parsed, so the hash sent to the service names the
        // file that Play would use.
        hash_ = Net::MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t>(bytes));
        info = Systemf::Format("{0:N0} Sequences \xE2\x80\xA2 {1:N0} Notes \xE2\x80\xA2 {2}",
                               static_cast<std::int64_t>(sequences->sequences.size()), sequences->noteCount, hash_);
        if (sequences->noteCount == 0) info += "\nIt has no notes to play.";
        // The members are set only after everything that can throw has succeeded, so file_ and
        // sequences_ are either both set or both null. Other methods test file_ alone and rely on
        // that.
        file_ = std::move(file);
        sequences_ = std::move(sequences);
    } catch (const std::exception& e) {
        Systemf::Log::Error("The MIDI " + midiId_ + " cannot be opened: " + e.what());
        info = Engine::EscapeMarkup(std::string("This MIDI cannot be opened: ") + e.what());
    }
    infoText->text->text = info;
    // Play needs at least one note, Tracks only a readable file: with 0 notes the tracks can still
    // be opened. The null test comes first because sequences_ is null whenever file_ is.
    playButton->interactable = file_ != nullptr && sequences_->noteCount > 0;
    tracksButton->interactable = file_ != nullptr;
    // Either sign marks a file of the user's own: the detail's flag, or membership of the local
    // song. The label is set on each load, so moving on to a catalogue piece brings "Web page"
    // back.
    const bool ownFile = detail.localFile || (midi_ && midi_->songId == res_.LocalMidiSongId());
    openLinkButton->interactable = midi_.has_value() && !ownFile;
    openLinkButton->node->Get("Text").text->text = TranslatedUiText(ownFile ? NO_WEB_PAGE_TEXT : "Web page");

    if (renderMidiList) RenderMidiList(midi_ ? midi_->songId : std::string());
}

// Resets both pictures to their defaults, then asks the cache for the new ones. The defaults go
// first so that an arriving texture is never overwritten by them.
void MidiDetailPageScheduler::ShowPictures(const CatalogueMidiDetail& detail) {
    // A new token ends the previous one, as the callbacks hold it only weakly. A picture requested
    // for an earlier arrangement then finds its token expired and returns before touching the
    // page.
    pictureRequest_ = std::make_shared<char>(0);
    std::weak_ptr<char> request = pictureRequest_;
    Net::WebCache* cache = Net::WebCache::instance;
    // Until (and unless) the piece's blurred cover comes: the level's own
    // background, and none for the play after this page.
    Engine::Image& background = *level->backgroundImage->image;
    background.texture = nullptr;
    background.color = BACKGROUND_COLOR;
    game->backgroundTexture = nullptr;
    if (!Blank(detail.coverBlurUrl) && cache != nullptr) {
        cache->LoadTexture(*detail.coverBlurUrl, [this, request](Net::TextureLoadJob& job) {
            if (request.expired() || !job.GetData()) return;
            level->backgroundImage->image->texture = job.GetData();
            level->backgroundImage->image->color = Engine::Color::White();
            game->backgroundTexture = job.GetData();
        });
    }
    cutter_.reset();
    coverCutter->image->texture = nullptr;
    if (Blank(detail.coverUrl) || cache == nullptr) return;
    // The cutter is complete before the texture is requested, because the callback needs it with
    // its size and radius set, however soon the answer comes.
    cutter_ = std::make_unique<Net::RawImageCutter>(*coverCutter, *cache);
    cutter_->size = coverCutter->rect.sizeDelta;
    cutter_->borderRadius = 12;
    cache->LoadTexture(*detail.coverUrl, [this, request](Net::TextureLoadJob& job) {
        if (request.expired() || !cutter_ || !job.GetData()) return;
        cutter_->Cut(job.GetKey(), job.GetData());
    });
}

// Rows are pooled: they are reused from one song to the next and hidden when spare, not destroyed.
// If a song with 3 arrangements is followed by one with 5, rows 0 to 2 are refilled and rows 3 and
// 4 are made.
void MidiDetailPageScheduler::RenderMidiList(const std::string& songId) {
    const std::vector<CatalogueMidi> midis = songId.empty() ? std::vector<CatalogueMidi>{}
                                                            : res_.QueryMidisBySongId(songId);
    // The actions are read by the rows; they are all replaced before any row uses them.
    midiItemActions_.assign(midis.size(), {});
    for (std::size_t i = 0; i < midis.size(); ++i) {
        const CatalogueMidi& m = midis[i];
        Systemf::Log::Info("Midi list item " + m.id);
        if (i == midiItems_.size()) {
            Node& row = midiContentRect->Instantiate(*midiItemPrototype_);
            row.rect.anchorMin = {0, 1};
            row.rect.anchorMax = {1, 1};
            row.rect.pivot = {0.5f, 1};
            row.rect.sizeDelta = {0, MIDI_ITEM_HEIGHT};
            // Each row takes 120 plus a gap of 8, so row 2 starts 256 below the top. The place
            // depends only on the index, which is why a reused row needs no new layout.
            row.rect.anchoredPosition = {0, -static_cast<float>(i) * (MIDI_ITEM_HEIGHT + 8)};
            midiItems_.push_back(std::make_unique<SongSelectItemController>(row));
        }
        SongSelectItemController& item = *midiItems_[i];
        item.SetActive(true);
        const auto d = res_.QueryMidiDetailById(m.id).value_or(CatalogueMidiDetail{});
        Systemf::Log::Info(Blank(d.coverUrl) ? "Cut midi default" : "Midi cover url " + *d.coverUrl);
        // The row is given this element's address, so midiItemActions_ must not be resized until
        // the rows are set up again; that is why it gets its full size before the loop. The id is
        // captured by value because m refers to a local list.
        midiItemActions_[i] = [this, id = m.id] { OnMidiListItemClicked(id); };
        item.Init(Engine::EscapeMarkup(GetStringOrUnkonwn(m.name)),
                  "by " + Engine::EscapeMarkup(GetStringOrUnkonwn(m.artistName)),
                  FiguresText(d.avgScore, d.avgCombo, d.avgAccuracy), &midiItemActions_[i], d.coverUrl.value_or(""));
    }
    // Spare rows let go of their action as well as being hidden: going from 5 arrangements to 3
    // leaves rows 3 and 4 with pointers to elements that are no longer in midiItemActions_.
    for (std::size_t i = midis.size(); i < midiItems_.size(); ++i) {
        midiItems_[i]->Init({}, {}, {}, nullptr);
        midiItems_[i]->SetActive(false);
    }
}

void MidiDetailPageScheduler::OnMidiListItemClicked(const std::string& midiId) {
    // Clicking the arrangement already shown does nothing, which saves reading the file and asking
    // the service again.
    if (level->selectedMidiId() == midiId) return;
    level->selectedMidiId(midiId);
    // The list stays as it is, since the sibling arrangements are the same. It also must not be
    // rebuilt here: this call comes from one of midiItemActions_, and replacing them would destroy
    // the running function along with the id that midiId refers to.
    InitMidiDetail(false);
    // The old arrangement's ranking and comments go at once, so that none of
    // them is read as the new one's; the new ones come with their answers.
    ForgetAnswers();
    if (!file_) return;
    InitMidiRank();
    InitMidiComments();
}

// Emptying the lists is not enough, as an answer still under way would fill them again. Advancing
// the tickets makes such answers stale even when no new request follows, as with an unreadable
// file.
void MidiDetailPageScheduler::ForgetAnswers() {
    rankScroll->SetItems({});
    commentScroll->SetItems({});
    ++*rankTicket_;
    ++*commentTicket_;
    ++*recordTicket_;
}

// Returns a function that runs an action on the main thread only if its request is still the
// latest of its kind. If ticket 4 is followed by 5, the answer to 4 finds the counter at 5 and is
// dropped.
MidiDetailPageScheduler::Poster MidiDetailPageScheduler::OnMain(const std::shared_ptr<std::uint64_t>& counter) {
    GameScheduler* g = game;
    const std::uint64_t generation = g->LevelGeneration();
    const std::uint64_t ticket = ++*counter;
    // Held weakly so that a pending answer does not keep the counter alive: a failed lock means
    // the page is gone. The game pointer is captured by itself for the same reason, as the poster
    // may run when this no longer exists.
    std::weak_ptr<std::uint64_t> weak = counter;
    return [g, generation, weak, ticket](std::function<void()> action) {
        g->ExecuteOnMain([g, generation, weak, ticket, action = std::move(action)] {
            // The counter lives as long as the page; both are touched only on the main thread.
            const std::shared_ptr<std::uint64_t> current = weak.lock();
            if (!current || *current != ticket || g->LevelGeneration() != generation) return;
            action();
        });
    };
}

void MidiDetailPageScheduler::InitMidiRank() {
    rankScroll->SetItems({});
    // Taken before the test for a service, so older ranking answers become stale even when no new
    // request can be made.
    Poster post = OnMain(rankTicket_);
    if (game->serviceCalls == nullptr) return;
    Net::ServiceCalls& calls = *game->serviceCalls;
    calls.ClAppMidiRecordList(
        hash_, 0, [this, post](std::optional<std::string> error, std::vector<Api::MidiRecordProto> records) {
            // The callback itself touches nothing of the page. It logs or posts; the members
            // behind this are used only inside the posted action, after the ticket has been
            // checked.
            if (error) {
                Systemf::Log::Warning(*error);
                return;
            }
            post([this, records = std::move(records)] {
                std::vector<RankScroll::ItemDef> defs;
                defs.reserve(records.size());
                for (const Api::MidiRecordProto& r : records) defs.push_back(RankItem(r));
                rankScroll->SetItems(std::move(defs));
            });
        });
}

// Shows what is known before the service answers, namely whether someone is logged in. The input
// is enabled on that basis for the time being; the answer in InitMidiComments then decides by
// canComment.
void MidiDetailPageScheduler::UpdateCommentEditor() {
    RankItemController& e = *commentEditor;
    const Jsonf::Value& user = game->userObj;
    const bool loggedIn = user.IsObject();
    if (loggedIn) {
        const Jsonf::Value* name = user.Find("name");
        // A user object without a name, or with one that is not a string, gives an empty name
        // rather than an error.
        e.nameText->text->text = Engine::EscapeMarkup(name != nullptr && name->IsString() ? name->AsString() : "");
        SetTranslated(*e.scoreText, "checking qualification");
    } else {
        SetTranslated(*e.nameText, "visitor");
        SetTranslated(*e.scoreText, "login to comment");
    }
    e.rankText->text->text = "?";
    e.infoText->text->text.clear();
    // These two nodes may be absent from a row, unlike the ones above, so they are tested first.
    if (e.infoRightText != nullptr) e.infoRightText->text->text.clear();
    if (e.gradeText != nullptr) e.gradeText->text->text.clear();
    commentEditorInputField->interactable = loggedIn;
    commentEditorButton->interactable = loggedIn;
}

void MidiDetailPageScheduler::FillComments(const std::vector<Api::MidiCommentProto>& comments) {
    std::vector<RankScroll::ItemDef> defs;
    defs.reserve(comments.size());
    for (const Api::MidiCommentProto& c : comments) defs.push_back(CommentItem(c));
    commentScroll->SetItems(std::move(defs));
}

// Requests the comments together with the right to write one. Until the answer comes, the list is
// empty and the editor shows the login state.
void MidiDetailPageScheduler::InitMidiComments() {
    UpdateCommentEditor();
    commentScroll->SetItems({});
    Poster post = OnMain(commentTicket_);
    if (game->serviceCalls == nullptr) return;
    Net::ServiceCalls& calls = *game->serviceCalls;
    calls.ClAppMidiCommentList(hash_, [this, post](std::optional<std::string> error, Api::MidiCommentListProto list) {
        if (error) {
            Systemf::Log::Warning(*error);
            return;
        }
        post([this, list = std::move(list)] {
            // Run again because the login state may have changed since the request; it also resets
            // the fields that the lines below then fill in.
            UpdateCommentEditor();
            RankItemController& e = *commentEditor;
            if (list.canComment) {
                SetTranslated(*e.scoreText,
                              game->userObj.IsObject() ? "qualified to comment" : "qualified to comment anonymously");
                e.rankText->text->text = Engine::EscapeMarkup(list.trialGrade);
            } else {
                SetTranslated(*e.scoreText, "not qualified to comment");
                e.rankText->text->text = "x";
            }
            // The service's word replaces the login test in both directions: a visitor may be
            // allowed to comment anonymously, and a logged-in user may be refused.
            commentEditorInputField->interactable = list.canComment;
            commentEditorButton->interactable = list.canComment;
            FillComments(list.comments);
        });
    });
}

void MidiDetailPageScheduler::OnMidiCommentEditorButtonClicked() {
    const std::string text = commentEditorInputField->Text();
    commentEditorInputField->SetText("");
    if (Blank(text) || hash_.empty() || game->serviceCalls == nullptr) return;
    // Shares the ticket of the comment list, so a list requested before this comment was sent
    // cannot arrive later and replace the newer one that answers it.
    Poster post = OnMain(commentTicket_);
    Net::ServiceCalls& calls = *game->serviceCalls;
    calls.ClAppMidiCommentCreate(hash_, text,
                                 [this, post](std::optional<std::string> error, Api::MidiCommentListProto list) {
                                     if (error) {
                                         Systemf::Log::Warning(*error);
                                         return;
                                     }
                                     post([this, list = std::move(list)] { FillComments(list.comments); });
                                 });
}

void MidiDetailPageScheduler::FetchOnlineRecord() {
    Poster post = OnMain(recordTicket_);
    if (game->serviceCalls == nullptr) return;
    Net::ServiceCalls& calls = *game->serviceCalls;
    // The hash is copied into the request because hash_ changes as soon as another arrangement is
    // opened, while the answer has to be compared with the one asked about.
    calls.ClAppMidiGet(hash_, [this, post, asked = hash_](std::optional<std::string> error,
                                                          Net::ServiceCalls::WithTree<Api::MidiProto> midi) {
        if (error) {
            Systemf::Log::Error("The MIDI " + asked + " is not known on-line: " + *error);
            return;
        }
        // Written on the main thread, where the catalogue reads the store.
        post([this, asked, midi = std::move(midi)] {
            Storage::LocalDb* db = level->services.localDb;
            if (db == nullptr) return;
            // Only the record of the file asked about, under an id the store can name safely.
            if (!midi.record._id || midi.record._id->empty() || midi.record.hash != asked) {
                Systemf::Log::Warning("The service's record of " + asked + " is not stored: it is of another file");
                return;
            }
            try {
                // The tree of the answer is what gets stored; the typed record serves only for the
                // check above and for the id. A failed write is logged and goes no further, so the
                // page carries on without the stored record.
                db->WriteDoc(Storage::LocalDb::COLLECTION_MIDIS, *midi.record._id, midi.tree);
            } catch (const std::exception& e) {
                Systemf::Log::Error("The service's record of " + asked + " could not be stored: " + e.what());
            }
        });
    });
}

// The argument only filters out switch-off events; which panel shows is read from the toggles, so
// they have to be settled before the call.
void MidiDetailPageScheduler::OnMidiDetailToggle(bool enabled) {
    if (!enabled) return;
    using namespace Uif::Settables;
    auto show = [this](Node& panel, bool on) {
        // Input switches at once while only the opacity takes time. A hidden panel has to stop
        // taking the pointer, as it lies over the visible one in the same rectangle.
        panel.group->interactable = on;
        panel.group->blocksRaycasts = on;
        if (anim == nullptr) {
            panel.group->alpha = on ? 1.0f : 0.0f;
            return;
        }
        auto& s = anim->New(&panel);
        FadeTo(s, *panel.group, on ? 1.0f : 0.0f, 0.1f, Uif::EsType::None);
    };
    show(*rankGroup, rankToggle->IsOn());
    show(*descGroup, descToggle->IsOn());
    show(*commentGroup, commentToggle->IsOn());
}

// Clears the previous choice before filling in the new one, and starts the play last, when all
// fields are set. The file and its sequences are passed as shared pointers, so they stay valid
// after this page is gone.
void MidiDetailPageScheduler::OnPlayButtonClicked() {
    if (!file_ || !level->services.play) return;
    Systemf::Log::Info("Loading Gameplay");
    GameScheduler& g = *game;
    g.ClearSelection();
    g.midiId = midiId_;
    g.midiFile = file_;
    g.noteSequenceCollection = sequences_;
    g.title = title_;
    g.subtitle = subtitle_;
    level->services.play();
}

void MidiDetailPageScheduler::OnTracksButtonClicked() {
    if (!file_ || !level->synthConfigPage) return;
    level->Push(*level->synthConfigPage);
}

// Tests the button's state as well, so a direct call obeys the same rule as a click: no page for
// the user's own files or an unknown id. A service address from which no web page can be derived
// gives no URL and ends in a warning.
void MidiDetailPageScheduler::OnOpenLinkButtonClicked() {
    if (!openLinkButton->interactable || !midi_) return;
    const std::optional<std::string> url = MidiWebPage(game->appConfig.serviceUrl, midiId_);
    if (!url) {
        Systemf::Log::Warning("The service address " + game->appConfig.serviceUrl + " has no web site");
        return;
    }
    if (openUrl) openUrl(*url);
}

}  // namespace Lumavell::Levels::SongSelect
