/*
 * Shows a searchable, paged list of pieces from the service and downloads the chosen ones. Search
 * and the page controls set currentQuery and currentPage, Fetch asks for that page, and Render
 * lays the answer out in a pool of reused rows. A download runs from DownloadMidi through
 * OnDownloadAddress to OnDownloadEnded, with downloads_ holding its state by hash, so items can be
 * redrawn or reused meanwhile. Answers are handed to the main thread, where a ticket or the alive_
 * token, together with the level generation, decides whether the page may still be touched. Init
 * has to run before the page is enabled, because it supplies the calls, the cache and the
 * database.
 */
#include "app/songselect/MidiDirectPageScheduler.h"

#include <charconv>
#include <exception>
#include <limits>

#include "app/GameScheduler.h"
#include "app/TextTranslator.h"
#include "app/UiSettables.h"
#include "app/songselect/MidiDirectRecords.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "net/TranslationService.h"
#include "net/webcache/WebCache.h"
#include "storage/LocalDb.h"
#include "toolkit/Easing.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Node;
namespace Api = Storage::Protos::Api;

namespace {

constexpr float LIST_WIDTH = 1840;
constexpr float ROW_HEIGHT = 200;
constexpr float ROW_SPACING = 16;
constexpr float ITEM_SPACING = 20;
constexpr float PAGE_ROW_HEIGHT = 100;
constexpr const char* SEARCH_PLACEHOLDER = "Search the MIDI directory";
constexpr const char* ICON_PREVIOUS = "\xEF\x81\x93";  // U+F053 chevron-left
constexpr const char* ICON_NEXT = "\xEF\x81\x94";      // U+F054 chevron-right

std::string Esc(const std::optional<std::string>& text) { return Engine::EscapeMarkup(text.value_or("")); }

// Quoted label for log messages: the name, else the hash, else an empty pair of quotes.
std::string Name(const Api::MidiProto& midi) { return "\"" + midi.name.value_or(midi.hash.value_or("")) + "\""; }

// A whole decimal integer, sign allowed; nothing for any other text or one out of range.
std::optional<std::int32_t> ReadPageNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus, so a leading plus is taken off first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checking end rejects text with a tail, such as "12a", which from_chars alone would read as
    // 12. A number too large for 32 bits is reported through error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

MidiDirectPageScheduler::MidiDirectPageScheduler(Node& parent, SongCatalogue& catalogue)
    : PageScheduler(parent.AddChild("MidiDirectPage")), res_(catalogue) {
    node->rect.Fill();
    searchInputField = &Engine::Ui::MakeInput(*node, "Search", TranslatedUiText(SEARCH_PLACEHOLDER));
    searchInputField->node->rect.At({0.5f, 1}).Pos({0, -50}).Size({900, 70});
    searchInputField->onSubmit.Subscribe([this](const std::string& query) { Search(query); });

    Node& frame = node->AddChild("List");
    frame.rect.At({0.5f, 0}).Pos({0, 30}).Size({LIST_WIDTH, 900});
    Engine::ScrollView& view = Engine::Ui::MakeScrollView(frame, "ScrollView");
    view.node->rect.Fill();
    view.node->image->color = Engine::Color::Clear();
    scrollContentRect = view.content;

    // The page controls are a child of the scrolled content, so they move with the rows instead of
    // staying fixed on the page.
    pageControlRowRect = &scrollContentRect->AddChild("PageControls");
    pageControlRowRect->rect.sizeDelta = {0, PAGE_ROW_HEIGHT};
    previousPageButton = &Engine::Ui::MakeButton(*pageControlRowRect, "PreviousButton", ICON_PREVIOUS);
    previousPageButton->node->rect.At({0.5f, 0.5f}).Pos({-200, 0}).Size({120, 70});
    previousPageButton->onClick.Subscribe([this] { PreviousPage(); });
    pageControlInputField = &Engine::Ui::MakeInput(*pageControlRowRect, "PageInput", "0");
    pageControlInputField->node->rect.At({0.5f, 0.5f}).Pos({0, 0}).Size({220, 70});
    pageControlInputField->textComponent->text->alignment = Engine::TextAlign::MiddleCenter;
    pageControlInputField->placeholder->text->alignment = Engine::TextAlign::MiddleCenter;
    pageControlInputField->onSubmit.Subscribe([this](const std::string& text) { GoToPage(text); });
    nextPageButton = &Engine::Ui::MakeButton(*pageControlRowRect, "NextButton", ICON_NEXT);
    nextPageButton->node->rect.At({0.5f, 0.5f}).Pos({200, 0}).Size({120, 70});
    nextPageButton->onClick.Subscribe([this] { NextPage(); });

    // The row template stays outside the page's tree; Render instantiates it whenever the pool
    // needs another row.
    rowTemplate_ = std::make_unique<Node>("Row");
    rowTemplate_->rect.sizeDelta = {0, ROW_HEIGHT};
    defaultTexture_ = std::make_shared<Engine::Texture>(8, 8, Engine::Color32{58, 74, 120, 255});
}

// Sequences are cleared only if anim is still the current manager, which avoids calling one that
// has already been replaced or taken down. This has to happen before rows_ is emptied, since each
// item's address is the key of its sequences.
MidiDirectPageScheduler::~MidiDirectPageScheduler() {
    // The items' sequences point at their nodes; they go with the items.
    if (anim != nullptr && anim == Uif::AnimationManager::instance) {
        for (auto& row : rows_) {
            for (auto& item : row) anim->Clear(item.get());
        }
    }
    rows_.clear();
}

void MidiDirectPageScheduler::Init(SongSelectLevelScheduler& owner) {
    PageScheduler::Init(owner);
    // Either pointer may be null, and the download code tests for that before using them.
    web_ = Net::WebCache::instance;
    db_ = owner.services.localDb;
    GameScheduler* g = game;
    // The lambdas hold the game and look up serviceCalls at each call, so a connection made or
    // lost after Init is respected.
    calls.listQuery = [g](const std::string& query, std::int32_t page,
                          Net::ResultCallback<std::vector<MidiProto>> done) {
        if (g->serviceCalls == nullptr) return done("Not available", {});
        g->serviceCalls->ClAppMidiListQuery(query, page, std::move(done));
    };
    calls.download = [g](const std::string& hash, Net::ResultCallback<std::string> done) {
        if (g->serviceCalls == nullptr) return done("Not available", {});
        g->serviceCalls->ClAppMidiDownload(hash, std::move(done));
    };
}

// Query and page number survive from the last visit, so the page reopens where it was left, with a
// fresh fetch.
void MidiDirectPageScheduler::Enable() {
    PageScheduler::Enable();
    shouldLoadMidi = false;
    shown_ = true;
    // The display language may have changed since the page was made.
    searchInputField->placeholder->text->text = TranslatedUiText(SEARCH_PLACEHOLDER);
    ShowPage();
    searchInputField->SetTextWithoutNotify(currentQuery);
    Fetch();
}

void MidiDirectPageScheduler::Disable() {
    shown_ = false;
    PageScheduler::Disable();
}

void MidiDirectPageScheduler::Back() {
    shown_ = false;
    // The flag is cleared before the reload, so several finished downloads cost one reload and a
    // second Back does none.
    if (shouldLoadMidi) {
        shouldLoadMidi = false;
        res_.LoadMidis();
    }
    PageScheduler::Back();
}

void MidiDirectPageScheduler::Update() {
    for (auto& row : rows_) {
        for (auto& item : row) {
            if (item->node->Active()) item->Update();
        }
    }
}

void MidiDirectPageScheduler::ShowPage() { pageControlInputField->SetTextWithoutNotify(std::to_string(currentPage)); }

void MidiDirectPageScheduler::ScrollToTop() { scrollContentRect->rect.anchoredPosition = {0, 0}; }

// Empties the list at once, so no rows of the former page remain while the answer is on its way or
// after it fails. Query and page are read here, so callers must set both first.
void MidiDirectPageScheduler::Fetch() {
    Render({});
    if (!calls.listQuery) return;
    GameScheduler* g = game;
    const std::uint64_t generation = g->LevelGeneration();
    // Each fetch takes the next number. If fetches 4 and 5 are both under way, answer 4 finds the
    // counter at 5 and is dropped, whichever arrives first.
    const std::uint64_t ticket = ++*fetchTicket_;
    // The callback holds the counter weakly: a failed lock tells it that the page is gone, before
    // it uses the captured this.
    std::weak_ptr<std::uint64_t> weakTicket = fetchTicket_;
    calls.listQuery(
        currentQuery, currentPage,
        [this, g, generation, ticket, weakTicket](std::optional<std::string> error, std::vector<MidiProto> list) {
            if (error) {
                Systemf::Log::Error("The MIDI directory could not be read: " + *error);
                return;
            }
            // The list is moved into the posted action, because this callback may run on a network
            // thread, where the page's nodes must not be touched.
            g->ExecuteOnMain([this, g, generation, ticket, weakTicket, list = std::move(list)] {
                // The ticket lives as long as the page; both are touched only on the main thread.
                const auto current = weakTicket.lock();
                if (!current || *current != ticket || g->LevelGeneration() != generation) return;
                Render(list);
            });
        });
}

void MidiDirectPageScheduler::Search(const std::string& query) {
    currentQuery = query;
    // A new query starts at the first page, as the old page number belongs to other results.
    currentPage = 0;
    Fetch();
    ShowPage();
    ScrollToTop();
}

void MidiDirectPageScheduler::GoToPage(const std::string& text) {
    const std::optional<std::int32_t> page = ReadPageNumber(text);
    if (!page) {
        Systemf::Log::Warning("\"" + text + "\" is no page number; the directory stays on page " +
                              std::to_string(currentPage));
        // Puts the current page number back over the text that could not be read; nothing is
        // fetched.
        ShowPage();
        return;
    }
    currentPage = *page;
    // A negative number such as -3 parses correctly and is raised to 0 here, and the field is
    // rewritten to match. There is no upper limit on this side.
    if (currentPage < 0) {
        currentPage = 0;
        ShowPage();
    }
    Fetch();
    ScrollToTop();
}

void MidiDirectPageScheduler::PreviousPage() {
    // On page 0 the number stays, but the fetch still runs, so the button then acts as a refresh.
    currentPage = currentPage > 0 ? currentPage - 1 : 0;
    Fetch();
    ShowPage();
    ScrollToTop();
}

void MidiDirectPageScheduler::NextPage() {
    // Stops at the largest value, since incrementing past it would be signed overflow, which is
    // undefined.
    if (currentPage < std::numeric_limits<std::int32_t>::max()) ++currentPage;
    Fetch();
    ShowPage();
    ScrollToTop();
}

// Fills rows from the pool, growing it when needed and hiding what is left over. Items are never
// destroyed here, which lets click handlers and animations keep references to them.
void MidiDirectPageScheduler::Render(const std::vector<MidiProto>& midiList) {
    const std::size_t n = midiList.size();
    // At least one item per row, so the divisions below never divide by zero.
    const std::size_t r = static_cast<std::size_t>(std::max(itemsPerRow, 1));
    // Rounds up: 7 pieces at 3 per row give (7 + 2) / 3 = 3 rows, and an empty list gives 0.
    const std::size_t needed = (n + r - 1) / r;
    // With 3 per row the two gaps take 40 of 1840, leaving 600 for each item.
    const float itemWidth = (LIST_WIDTH - static_cast<float>(r - 1) * ITEM_SPACING) / static_cast<float>(r);
    if (!itemTemplate_ || itemTemplate_->rect.sizeDelta.x != itemWidth) {
        itemTemplate_ = MidiDirectScrollItemController::MakeTemplate(itemWidth, ROW_HEIGHT);
    }
    for (std::size_t i = 0; i < needed; ++i) {
        // rowNodes_ and rows_ grow together, so one index serves both.
        if (i == rows_.size()) {
            rowNodes_.push_back(&scrollContentRect->Instantiate(*rowTemplate_));
            rows_.emplace_back();
        }
        Node& rowNode = *rowNodes_[i];
        rowNode.SetActive(true);
        auto& row = rows_[i];
        // A row made for fewer items per row gets the missing ones.
        while (row.size() < r) {
            Node& itemNode = rowNode.Instantiate(*itemTemplate_);
            // The row's size before the push is the new item's column: with a width of 600 the
            // offsets are 0, 620 and 1240.
            itemNode.rect.anchoredPosition = {static_cast<float>(row.size()) * (itemWidth + ITEM_SPACING), 0};
            row.push_back(std::make_unique<MidiDirectScrollItemController>(itemNode, defaultTexture_));
        }
        // Runs over the row's real size rather than r, so items left from a time with more per row
        // are hidden too.
        for (std::size_t j = 0; j < row.size(); ++j) {
            MidiDirectScrollItemController& item = *row[j];
            // Position in the list: row 2, column 1 at 3 per row is 7, which a list of 7 pieces no
            // longer has, so that item is hidden.
            const std::size_t k = i * r + j;
            if (j < r && k < n) {
                item.SetActive(true);
                RenderItem(item, midiList[k]);
            } else {
                item.SetActive(false);
                if (anim != nullptr) anim->Clear(&item);
            }
        }
    }
    for (std::size_t i = needed; i < rows_.size(); ++i) rowNodes_[i]->SetActive(false);
    // Rows added above come after the controls among the children, so the controls are moved to
    // the end before the stacking.
    pageControlRowRect->SetAsLastSibling();
    Engine::Ui::StackVertically(*scrollContentRect, ROW_SPACING, 0, true);
}

void MidiDirectPageScheduler::RenderItem(MidiDirectScrollItemController& item, const MidiProto& midi) {
    item.nameText->text->text = Esc(midi.name);
    item.authorText->text->text = Esc(midi.artistName);
    item.uploaderText->text->text = "upload by " + Esc(midi.uploaderName);
    // The linked album or song record takes precedence and its name is translated; without one,
    // the source's own name is shown untranslated.
    item.albumText->text->text = midi.album ? Engine::EscapeMarkup(Net::TranslationServiceExtension::TranslateArtifact(
                                                  midi.album->name.value_or("")))
                                            : Esc(midi.sourceAlbumName);
    item.songText->text->text = midi.song ? Engine::EscapeMarkup(Net::TranslationServiceExtension::TranslateArtifact(
                                                midi.song->name.value_or("")))
                                          : Esc(midi.sourceSongName);
    item.ShowCover(midi.coverUrl);
    // Items are reused, so the handler of the piece shown before must go, or one click would
    // download both.
    item.downloadButton->onClick.Clear();
    // The record is captured by value, because the list it comes from does not outlive the
    // rendering.
    item.downloadButton->onClick.Subscribe([this, &item, midi] { DownloadMidi(item, midi); });

    // A missing or malformed hash becomes an empty string, which marks the item as having no
    // usable hash for the checks below.
    item.hash = midi.hash && IsMidiHash(*midi.hash) ? *midi.hash : std::string();
    if (anim != nullptr) anim->Clear(&item);
    item.ShowDownloaded(!item.hash.empty() && web_ != nullptr && web_->CheckFileExists(item.hash));
    // Comes after ShowDownloaded so that a running download has the last word on the icon. Paging
    // away and back therefore shows the progress again.
    if (!item.hash.empty() && downloads_.contains(item.hash)) ShowDownloading(item);
}

// Calls f on each match, as one piece may appear in several items. An item hidden by Render keeps
// its old hash, so the active test is what leaves it out.
template <class F>
void MidiDirectPageScheduler::ForItemsOf(const std::string& hash, F&& f) {
    for (auto& row : rows_) {
        for (auto& item : row) {
            if (item->node->Active() && item->hash == hash) f(*item);
        }
    }
}

void MidiDirectPageScheduler::ShowDownloading(MidiDirectScrollItemController& item) {
    using namespace Uif::Settables;
    const auto download = downloads_.find(item.hash);
    if (download == downloads_.end() || anim == nullptr) return;
    anim->Clear(&item);
    // The spinner may have been stopped in mid-turn, so the icon is set upright before anything
    // else is shown.
    item.iconText->rect.rotation = {};
    Engine::RectTransform& icon = item.iconText->rect;
    // No job yet means the address is still being asked for: the spinner turns to 360 and back to
    // 0, over and over.
    if (!download->second.job) {
        item.iconText->text->text = MidiDirectScrollItemController::ICON_SPINNER;
        auto& s = anim->New(&item);
        RotateTo(s, icon, 360, 1, Uif::EsType::BackOut);
        s.Then();
        RotateTo(s, icon, 0, 1, Uif::EsType::BackOut);
        s.Then().Repeat(-1);
        return;
    }
    // Held weakly, so the animation does not keep a finished job alive; once the job is gone the
    // text simply stops changing.
    std::weak_ptr<Net::FileLoadJob> job = download->second.job;
    Engine::Text& text = *item.iconText->text;
    auto& s = anim->New(&item);
    s.Wait(0.001f).Then().Call([job, &text] {
        if (const auto j = job.lock()) {
            text.text = Systemf::Format(MidiDirectScrollItemController::PROGRESS_FORMAT,
                                        static_cast<double>(j->GetProgress()));
        }
    });
    s.Repeat(-1);
}

// Every item that shows the piece (the one pressed among them) shows its download.
void MidiDirectPageScheduler::DownloadMidi(MidiDirectScrollItemController&, const MidiProto& midi) {
    const std::string hash = midi.hash && IsMidiHash(*midi.hash) ? *midi.hash : std::string();
    // A piece already in the cache needs no download, so the press does nothing.
    if (!hash.empty() && web_ != nullptr && web_->CheckFileExists(hash)) return;
    if (!hash.empty() && downloads_.contains(hash)) return;  // already on its way
    std::optional<std::string> why;
    if (web_ == nullptr || db_ == nullptr) {
        why = "this game keeps no downloads";
    } else {
        why = WhyNotDownloadable(midi, *db_);
    }
    if (why) {
        Systemf::Log::Error(Name(midi) + " cannot be downloaded: " + *why);
        return;
    }
    // The entry is made before the service is asked: it turns away a second press, and its null
    // job is what makes ShowDownloading choose the spinner.
    downloads_[hash] = {};
    ForItemsOf(hash, [this](MidiDirectScrollItemController& i) { ShowDownloading(i); });

    GameScheduler* g = game;
    const std::uint64_t generation = g->LevelGeneration();
    // Expires with the page. It is tested before this is used, as the answer may come after the
    // page has been destroyed.
    std::weak_ptr<char> alive = alive_;
    if (!calls.download) return OnDownloadEnded(hash, "Not available");
    calls.download(hash, [this, g, generation, alive, midi](std::optional<std::string> error, std::string url) {
        g->ExecuteOnMain([this, g, generation, alive, midi, error = std::move(error), url = std::move(url)] {
            if (alive.expired() || g->LevelGeneration() != generation) return;
            if (error) {
                OnDownloadEnded(*midi.hash, Name(midi) + " was not downloaded: the service answered " + *error);
                return;
            }
            OnDownloadAddress(midi, url);
        });
    });
}

void MidiDirectPageScheduler::OnDownloadAddress(const MidiProto& midi, const std::string& url) {
    const std::string hash = *midi.hash;
    // The entry may have gone by the time the address arrives, in which case no load is started.
    if (!downloads_.contains(hash) || web_ == nullptr) return;
    std::weak_ptr<char> alive = alive_;
    // Copied out of the page so that the callback can store records and reload the catalogue
    // without it. Both objects must therefore outlive the load.
    Storage::LocalDb* db = db_;
    SongCatalogue* res = &res_;
    // Runs on the main thread, also after the page has gone (the download goes on).
    auto job = web_->LoadMidi(hash, url, [this, alive, db, res, midi](Net::FileLoadJob& done) {
        std::string error = done.Error();
        if (error.empty() && !done.GetData()) error = "no file was kept";
        // Records are stored only once the file itself is there, so a failed load leaves no record
        // behind. An exception while storing is turned into an error text and ends like any other
        // failure.
        if (error.empty()) {
            try {
                StoreMidiRecords(*db, midi);
            } catch (const std::exception& e) {
                error = std::string("its records could not be kept: ") + e.what();
            }
        }
        if (!error.empty()) error = Name(midi) + " was not downloaded: " + error;
        // With the page alive, OnDownloadEnded clears the entry and updates the icons. Without it,
        // only the catalogue reload or the log entry remains to be done.
        if (!alive.expired()) {
            OnDownloadEnded(*midi.hash, error);
        } else if (error.empty()) {
            res->LoadMidis();
        } else {
            Systemf::Log::Error(error);
        }
    });
    // The entry is looked up again because the callback may already have run and erased it. A
    // finished job is not kept, as nothing would remove it later.
    if (const auto d = downloads_.find(hash); d != downloads_.end() && !job->IsFinished()) d->second.job = job;
    // Switches the items from spinner to progress; if the download has already ended,
    // ShowDownloading finds no entry and leaves them alone.
    ForItemsOf(hash, [this](MidiDirectScrollItemController& i) { ShowDownloading(i); });
}

// Common end of a download, where an empty error means success. Erasing the entry first lets a
// failed piece be pressed again, and its items return to the state of one not downloaded.
void MidiDirectPageScheduler::OnDownloadEnded(const std::string& hash, const std::string& error) {
    downloads_.erase(hash);
    if (!error.empty()) Systemf::Log::Error(error);
    ForItemsOf(hash, [this, &error](MidiDirectScrollItemController& item) {
        if (anim != nullptr) anim->Clear(&item);
        item.ShowDownloaded(error.empty());
    });
    if (!error.empty()) return;
    // Leaving the page reloads the catalogue; once it is left, no leaving will come for this one.
    if (shown_) {
        // Only noted here; Back does the reload, so several downloads during one visit share it.
        shouldLoadMidi = true;
    } else {
        res_.LoadMidis();
    }
}

}  // namespace Lumavell::Levels::SongSelect
