// The MIDI directory page with the service played by the test and the files
// served from loopback: rows reused with the page controls last, texts shown
// as text, paging, answers that come late or wrong, and downloads: the
// spinner, the share received, the records kept and the catalogue reloaded,
// and every way a download can fail keeping nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MemoryCatalogue.h"
#include "app/AnimationBehaviour.h"
#include "app/GameScheduler.h"
#include "app/songselect/MidiDirectPageScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/Driver.h"
#include "net/webcache/WebCache.h"
#include "storage/LocalDb.h"
#include "storage/MiscHelper.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScreenshotPath.h"
#include "support/TempFolder.h"
#include "support/TickUntil.h"

namespace {

using namespace SongSelectTest;
using Lumavell::Levels::GameScheduler;
using Lumavell::Levels::SongSelect::MidiDirectPageScheduler;
using Lumavell::Levels::SongSelect::MidiDirectScrollItemController;
using Lumavell::Levels::SongSelect::SongSelectLevelScheduler;
using Lumavell::Storage::LocalDb;
using MidiProto = Lumavell::Storage::Protos::Api::MidiProto;
namespace Engine = Lumavell::Engine;
namespace Net = Lumavell::Net;
namespace Api = Lumavell::Storage::Protos::Api;

// Rows and the page controls are children of this same node, so code that walks it has to tell
// them apart by name.
constexpr const char* CONTENT = "Pages/MidiDirectPage/List/ScrollView/Viewport/Content";

// Both indices count from zero: ItemPath(1, 2, "Name") ends in "/Row[1]/Item[2]/Name". Without a
// field the path names the item itself.
std::string ItemPath(int row, int slot, const std::string& field = {}) {
    std::string p = std::string(CONTENT) + "/Row[" + std::to_string(row) + "]/Item[" + std::to_string(slot) + "]";
    return field.empty() ? p : p + "/" + field;
}

// Records and served bytes have to agree on this hash, so the tests compute it from the very bytes
// they hand to the server.
std::string Md5(const std::string& bytes) { return Net::MiscHelper::GetHexEncodedMd5Hash(std::string_view(bytes)); }

MidiProto Midi(const std::string& name, const std::string& hash) {
    MidiProto m;
    // The id is built from the first eight characters of the hash, so two records made for the
    // same file also share their id. A test that needs a different id has to set it afterwards.
    m._id = "id-" + hash.substr(0, std::min<std::size_t>(hash.size(), 8));
    m.name = name;
    m.hash = hash;
    m.artistName = "Artist " + name;
    m.uploaderName = "ann";
    // These plain names are what an item shows when the record embeds no album or song. Cover,
    // album, song and persons stay unset here.
    m.sourceAlbumName = "Source album";
    m.sourceSongName = "Source song";
    return m;
}

// The service as the test plays it: list questions wait to be answered, the
// download call answers at once with the address it is given.
struct FakeService {
    // Each question keeps its own callback, so a test can answer the questions late or out of
    // order.
    struct Query {
        std::string query;
        std::int32_t page;
        Net::ResultCallback<std::vector<MidiProto>> done;
    };
    std::vector<Query> queries;
    std::vector<std::string> downloadsAsked;
    // While this is empty, a download request is recorded but gets no answer.
    std::function<void(const std::string&, Net::ResultCallback<std::string>&)> answerDownload;

    // Both lambdas capture this object by pointer, so it must outlive every use the page makes of
    // them. The fixture declares it before the application for that reason of lifetime.
    MidiDirectPageScheduler::Calls Calls() {
        return {[this](const std::string& q, std::int32_t page, Net::ResultCallback<std::vector<MidiProto>> done) {
                    queries.push_back({q, page, std::move(done)});
                },
                [this](const std::string& hash, Net::ResultCallback<std::string> done) {
                    downloadsAsked.push_back(hash);
                    if (answerDownload) answerDownload(hash, done);
                }};
    }
    // Answers the newest question, with no error as the first argument. At least one question must
    // have been asked, since back() on an empty vector is undefined.
    void Answer(std::vector<MidiProto> list) { queries.back().done(std::nullopt, std::move(list)); }
};

class MidiDirectPageTest : public ::testing::Test {
protected:
    // The order matters: the scheduler must exist before the web cache, whose callback captures
    // it, and the level must be registered before it is loaded. The service is swapped in once the
    // level has made its page but before a test opens it, because opening sends the first
    // question.
    void SetUp() override {
        db.Init(data.path());
        app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
        scheduler = &app.AddPersistent(std::make_unique<GameScheduler>());
        scheduler->Attach(app);
        Net::WebCache::Options options;
        options.rootPath = data / "WebCache";
        // The cache hands its completions to the scheduler, which runs them on the main thread.
        // They therefore arrive only while the test keeps ticking frames.
        options.postToMain = [s = scheduler](std::function<void()> action) { s->ExecuteOnMain(std::move(action)); };
        web = &app.AddPersistent(std::make_unique<Net::WebCache>(options));
        SongSelectLevelScheduler::Register(app, [this] {
            Lumavell::Levels::SongSelect::SongSelectServices s{scheduler, &catalogue, [] {}};
            // The level works on the fixture's own catalogue and database through pointers, so the
            // tests can inspect afterwards what a download left in them.
            s.localDb = &db;
            return s;
        });
        d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
        // The level owns the page and this is only a borrowed pointer. It must not be used after
        // another level has been loaded.
        page = SongSelectLevelScheduler::Current()->midiDirectPage.get();
        page->calls = service.Calls();
    }
    // The quit is announced while the database, the catalogue and the service still exist, before
    // the members are destroyed.
    void TearDown() override { app.NotifyQuit(); }

    void Open() {
        d.Click("Pages/SongSelectPage/DirectoryButton");
        // Gives the change of pages time to finish before visibility is checked. A failed ASSERT
        // leaves only this helper, not the test that called it.
        d.Advance(0.4f);
        ASSERT_TRUE(d.IsVisible("Pages/MidiDirectPage"));
    }
    // Frames go on while real time passes (downloads come on their own time).
    bool WaitFor(const std::function<bool()>& done, float seconds = 10) {
        // The result has to be checked by the caller: a wait that runs out would otherwise let the
        // test go on with an unfinished download.
        return Lumavell::Testing::TickFramesUntil(d, done, seconds, std::chrono::milliseconds(2));
    }
    // The active rows, each as the names of its active items.
    std::vector<std::vector<std::string>> Shown() {
        std::vector<std::vector<std::string>> rows;
        Engine::Node& content = d.Find(CONTENT);
        for (std::size_t i = 0; i < content.ChildCount(); ++i) {
            Engine::Node& row = content.Child(i);
            // The page controls are a child of the same node and are passed over by name; hidden
            // rows are kept for reuse and do not count as shown.
            if (row.name != "Row" || !row.Active()) continue;
            std::vector<std::string> names;
            for (std::size_t j = 0; j < row.ChildCount(); ++j) {
                if (row.Child(j).Active()) names.push_back(row.Child(j).Get("Name").text->text);
            }
            // A row that is active but has no active items still adds an empty entry, so a
            // comparison catches a row that should have been hidden.
            rows.push_back(names);
        }
        return rows;
    }
    // This is the raw text with its markup, so a progress text begins with its size tag here,
    // whereas the driver's TextOf gives the text without it.
    std::string Icon(int row, int slot) { return d.Find(ItemPath(row, slot, "DownloadButton/Icon")).text->text; }
    Engine::Color CoverColour(int row, int slot) { return d.Find(ItemPath(row, slot, "Cover")).image->color; }
    std::vector<MidiProto> Midis(int n) {
        std::vector<MidiProto> list;
        // Name and hash both follow from the index, so "m0" of one list and "m0" of another are
        // the same piece, while pieces within a list differ.
        for (int i = 0; i < n; ++i) list.push_back(Midi("m" + std::to_string(i), Md5("piece " + std::to_string(i))));
        return list;
    }

    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    // Members are destroyed in reverse order, so the database, the catalogue and the service
    // declared here outlive the application that uses them.
    LocalDb db;
    MemoryCatalogue catalogue;
    FakeService service;
    Engine::Application app{Engine::AppOptions{.width = 960, .height = 540, .headless = true}};
    Engine::Driver d{app};
    // The application owns the scheduler and the web cache; these pointers are borrowed from it
    // and set in SetUp.
    GameScheduler* scheduler = nullptr;
    Net::WebCache* web = nullptr;
    MidiDirectPageScheduler* page = nullptr;
};

TEST_F(MidiDirectPageTest, RowsAreReusedAndHiddenWithThePageControlsLast) {
    Open();
    // Opening the page asks for the first page of an unfiltered list by itself, exactly once.
    ASSERT_EQ(service.queries.size(), 1u);
    EXPECT_EQ(service.queries[0].query, "");
    EXPECT_EQ(service.queries[0].page, 0);
    using Rows = std::vector<std::vector<std::string>>;
    // Three items fit a row: seven results take three rows with one item in the last, four take
    // two rows, and none leaves no row active.
    struct Case {
        int results;
        Rows shown;
    };
    // New rows, then fewer (surplus hidden, the last row's slots hidden), then
    // all again from reused rows.
    for (const Case& c :
         {Case{7, {{"m0", "m1", "m2"}, {"m3", "m4", "m5"}, {"m6"}}}, Case{4, {{"m0", "m1", "m2"}, {"m3"}}}, Case{0, {}},
          Case{7, {{"m0", "m1", "m2"}, {"m3", "m4", "m5"}, {"m6"}}}}) {
        // Rendering directly leaves the service out, so the cases follow one another on the same
        // nodes.
        page->Render(Midis(c.results));
        d.Tick();
        EXPECT_EQ(Shown(), c.shown) << c.results << " results";
        Engine::Node& content = d.Find(CONTENT);
        EXPECT_EQ(content.Child(content.ChildCount() - 1).name, "PageControls");
        EXPECT_EQ(content.ChildCount(), 4u);  // three rows made once, and the controls
    }
    // The page controls sit below the last shown row.
    const Engine::Node& lastRow = d.Find(std::string(CONTENT) + "/Row[2]");
    // Heights grow upwards, so a smaller y means further down. The last case shows seven results
    // again, which makes the third row the last one shown.
    EXPECT_LT(d.Find(std::string(CONTENT) + "/PageControls").rect.anchoredPosition.y, lastRow.rect.anchoredPosition.y);
}

TEST_F(MidiDirectPageTest, ServiceTextsShowAsTextAndEmbeddedRecordsNameAlbumAndSong) {
    Open();
    MidiProto hostile = Midi("<size=999>HUGE</size>", Md5("a"));
    hostile.artistName = "<b>bold";
    hostile.uploaderName = "<color=red>eve";
    hostile.sourceAlbumName = "<i>album";
    hostile.sourceSongName = "<i>song";
    MidiProto embedded = Midi("plain", Md5("b"));
    // This record also carries the plain source names from the helper. The embedded names must win
    // over them.
    embedded.album = Api::AlbumProto{};
    embedded.album->_id = "al";
    embedded.album->name = "Album <u>";
    embedded.song = Api::SongProto{};
    embedded.song->_id = "so";
    embedded.song->name = "Song <u>";
    service.Answer({hostile, embedded});
    d.Tick(2);
    // Had the tags been taken as markup, they would be missing from the text the driver reports.
    EXPECT_EQ(d.TextOf(ItemPath(0, 0, "Name")), "<size=999>HUGE</size>");
    EXPECT_EQ(d.TextOf(ItemPath(0, 0, "Author")), "<b>bold");
    EXPECT_EQ(d.TextOf(ItemPath(0, 0, "Uploader")), "upload by <color=red>eve");
    EXPECT_EQ(d.TextOf(ItemPath(0, 0, "Album")), "<i>album");
    EXPECT_EQ(d.TextOf(ItemPath(0, 0, "Song")), "<i>song");
    EXPECT_EQ(d.TextOf(ItemPath(0, 1, "Album")), "Album <u>");
    EXPECT_EQ(d.TextOf(ItemPath(0, 1, "Song")), "Song <u>");
    EXPECT_EQ(Icon(0, 0), MidiDirectScrollItemController::ICON_CLOUD_DOWNLOAD);
    // No cover address: the default picture, opaque.
    EXPECT_NE(d.Find(ItemPath(0, 0, "Cover")).image->texture, nullptr);
    EXPECT_EQ(CoverColour(0, 0).a, 1.0f);
}

TEST_F(MidiDirectPageTest, PagingSearchingAndPageTextsThatAreNoNumbers) {
    Open();
    const std::string input = "Pages/MidiDirectPage/List/ScrollView/Viewport/Content/PageControls/PageInput";
    auto pageText = [&] { return d.Widget<Engine::TextInput>(input).Text(); };
    // Looks at the newest question only, as text and page together.
    auto last = [&] { return std::make_pair(service.queries.back().query, service.queries.back().page); };
    // Scrolls away from the top first, so that the return to it after a search can be seen.
    page->scrollContentRect->rect.anchoredPosition = {0, 300};

    d.Type("Pages/MidiDirectPage/Search", "clair");
    d.Submit();
    EXPECT_EQ(last(), std::make_pair(std::string("clair"), 0));
    EXPECT_EQ(page->scrollContentRect->rect.anchoredPosition.y, 0);  // back to the top
    // Neither press waits for an answer: from page 0 two presses lead straight to page 2, and the
    // search text goes along.
    d.Click(std::string(CONTENT) + "/PageControls/NextButton");
    d.Click(std::string(CONTENT) + "/PageControls/NextButton");
    EXPECT_EQ(last(), std::make_pair(std::string("clair"), 2));
    EXPECT_EQ(pageText(), "2");
    d.Click(std::string(CONTENT) + "/PageControls/PreviousButton");
    EXPECT_EQ(last().second, 1);
    EXPECT_EQ(pageText(), "1");

    // The cases share one page, so each starts where the one before ended. "5" moves to page 5,
    // "-3" is raised to 0 and therefore fetches again, and the remaining texts are refused while
    // the page stays at 0.
    struct Case {
        const char* typed;
        int page;  // the page asked for after it
        const char* shown;
        bool fetched;
    };
    // "7x" begins with a number but is refused as a whole, and 99999999999 does not fit the 32-bit
    // page number.
    for (const Case& c : {Case{"5", 5, "5", true}, Case{"-3", 0, "0", true}, Case{"abc", 0, "0", false},
                          Case{"7x", 0, "0", false}, Case{"99999999999", 0, "0", false}, Case{"", 0, "0", false}}) {
        const std::size_t before = service.queries.size();
        // The field is filled as if typed, because GoToPage gets the text as an argument and must
        // also put the field right when it refuses it.
        page->pageControlInputField->SetText(c.typed);
        EXPECT_NO_THROW(page->GoToPage(c.typed)) << c.typed;
        EXPECT_EQ(service.queries.size() > before, c.fetched) << c.typed;
        EXPECT_EQ(page->currentPage, c.page) << c.typed;
        EXPECT_EQ(pageText(), c.shown) << c.typed;
    }
    // Previous on the first page stays there.
    d.Click(std::string(CONTENT) + "/PageControls/PreviousButton");
    EXPECT_EQ(last().second, 0);
    EXPECT_EQ(pageText(), "0");

    // Leaving and coming back keeps the query and the page.
    page->GoToPage("3");
    d.Back();
    d.Advance(0.4f);
    Open();
    // Opening again sends a new question, so the kept search and page show in what is asked as
    // well as in the fields.
    EXPECT_EQ(last(), std::make_pair(std::string("clair"), 3));
    EXPECT_EQ(pageText(), "3");
    EXPECT_EQ(d.Widget<Engine::TextInput>("Pages/MidiDirectPage/Search").Text(), "clair");
    EXPECT_EQ(catalogue.loads, 0);  // left without a download: no reload
}

TEST_F(MidiDirectPageTest, AnOvertakenAnswerIsDroppedAndAFailedListStaysEmpty) {
    Open();
    page->Render(Midis(2));
    page->NextPage();
    EXPECT_TRUE(Shown().empty());  // emptied at once
    page->NextPage();
    // Question 0 came from opening the page, 1 from the first NextPage and 2 from the second.
    // Accepting this answer would put five items on a page that now stands for another question.
    service.queries[1].done(std::nullopt, Midis(5));  // the answer for page 1, after page 2 was asked
    service.queries[2].done(std::nullopt, Midis(1));
    d.Tick(2);
    EXPECT_EQ(Shown(), (std::vector<std::vector<std::string>>{{"m0"}}));

    page->NextPage();
    // The error comes first and the list is empty. The page must show nothing instead of falling
    // back to the single item shown before.
    service.queries.back().done("Unexpected answer to ClAppMidiListQuery: a list of MIDI records is needed", {});
    d.Tick(2);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(log.Contains("The MIDI directory could not be read: Unexpected answer"));
}

// A MIDI served slowly: the spinner while the address is asked for, then the
// share received, then the check; its records are kept and leaving reloads
// the catalogue.
TEST_F(MidiDirectPageTest, ADownloadShowsItsProgressKeepsTheRecordsAndReloadsOnLeaving) {
    Lumavell::Testing::LoopbackHttpServer server;
    // The 24 KiB go out in 24 chunks with 40 ms between them, close to a second in all, which
    // leaves many frames in which a partial share can be seen.
    const std::string bytes(24 * 1024, 'x');
    const std::string hash = Md5(bytes);
    server.Set("/slow.mid", {.body = bytes, .chunkSize = 1024, .chunkDelay = std::chrono::milliseconds(40)});
    const std::vector<std::uint8_t> jpeg = Engine::Texture(300, 200, {200, 80, 60, 255}).EncodeJpeg();
    server.Set("/cover.jpg", {.body = std::string(jpeg.begin(), jpeg.end())});
    // Keeping the callback instead of calling it holds the page in the phase where the address is
    // not known yet, until the test answers.
    Net::ResultCallback<std::string> held;
    service.answerDownload = [&](const std::string&, Net::ResultCallback<std::string>& done) { held = done; };
    Open();
    MidiProto midi = Midi("Slow piece", hash);
    midi.coverUrl = server.Url("/cover.jpg");
    midi.song = Api::SongProto{};
    midi.song->_id = "song/1";  // an id that is no plain file name is stored under its safe name
    midi.song->name = "Song";
    midi.album = Api::AlbumProto{};
    midi.album->_id = "album-1";
    midi.album->date = "2021-03-04";
    midi.author = Api::PersonProto{"p-author", "Author"};
    midi.composer = Api::PersonProto{"p-composer", "Composer"};
    // Only the name differs: this record has the same hash and so the same id. Download state
    // belongs to the file, so both items must change together.
    MidiProto twin = Midi("Same file, other record", hash);
    service.Answer({midi, twin, Midi("other", Md5("other"))});
    d.Tick(2);

    d.Click(ItemPath(0, 0, "DownloadButton"));
    ASSERT_EQ(service.downloadsAsked, std::vector<std::string>{hash});
    // Slots 0 and 1 share the file and both spin; slot 2 has another hash and must stay as it was.
    for (int slot : {0, 1}) EXPECT_EQ(Icon(0, slot), MidiDirectScrollItemController::ICON_SPINNER);
    EXPECT_EQ(Icon(0, 2), MidiDirectScrollItemController::ICON_CLOUD_DOWNLOAD);
    d.Advance(0.5f);
    EXPECT_NE(d.Find(ItemPath(0, 0, "DownloadButton/Icon")).rect.rotation.z, 0.0f);  // it turns
    d.Click(ItemPath(0, 1, "DownloadButton"));                                       // the same file: asked for once
    EXPECT_EQ(service.downloadsAsked.size(), 1u);

    // From here on the real transfer runs, and the display changes from the spinner to a
    // percentage.
    held(std::nullopt, server.Url("/slow.mid"));
    int seen = -1;
    ASSERT_TRUE(WaitFor([&] {
        const std::string text = Icon(0, 0);
        // A result of 0 from rfind at position 0 means the text starts with the tag; anything else
        // is still the spinner.
        if (text.rfind("<size=16>", 0) != 0) return false;
        // The tag is nine characters long, and stoi stops at the first character that is no digit,
        // so "<size=16>42 %" gives 42.
        const int percent = std::stoi(text.substr(9));
        // Only values strictly between 0 and 100 count, so the wait proves that a partial share
        // was shown and not just the start or the end.
        if (percent > 0 && percent < 100) seen = percent;
        return seen > 0;
    })) << Icon(0, 0);
    // No frame has passed since the wait saw this number, so the text must still be the same. The
    // rotation must be back at zero, or the percentage would stand askew.
    EXPECT_EQ(d.TextOf(ItemPath(0, 0, "DownloadButton/Icon")), std::to_string(seen) + " %");
    EXPECT_EQ(d.Find(ItemPath(0, 0, "DownloadButton/Icon")).rect.rotation.z, 0.0f);
    EXPECT_EQ(Icon(0, 1).rfind("<size=16>", 0), 0u);  // both items of the file show it
    d.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("midi-direct-progress.png"));
    EXPECT_TRUE(db.ReadAllDocIds(LocalDb::COLLECTION_MIDIS).empty());  // nothing before it is complete

    ASSERT_TRUE(WaitFor([&] { return Icon(0, 0) == MidiDirectScrollItemController::ICON_CHECK_CIRCLE; }));
    EXPECT_EQ(Icon(0, 1), MidiDirectScrollItemController::ICON_CHECK_CIRCLE);
    d.Tick(2);
    // A downloaded piece has its cover at half opacity. The third item has another hash and stays
    // opaque.
    EXPECT_EQ(CoverColour(0, 0).a, 0.5f);
    EXPECT_EQ(CoverColour(0, 2).a, 1.0f);
    EXPECT_TRUE(web->CheckFileExists(hash));
    // One record is kept although two items share the file. The name checked next shows that it is
    // the record whose button was pressed.
    EXPECT_EQ(db.ReadAllDocIds(LocalDb::COLLECTION_MIDIS), std::vector<std::string>{*midi._id});
    EXPECT_EQ(db.ReadDoc<MidiProto>(LocalDb::COLLECTION_MIDIS, *midi._id).name, "Slow piece");
    // The id reads back with its slash, so whatever name it is stored under, callers get the
    // original.
    EXPECT_EQ(db.ReadAllDocIds(LocalDb::COLLECTION_SONGS), std::vector<std::string>{"song/1"});
    EXPECT_EQ(db.ReadAllDocIds(LocalDb::COLLECTION_ALBUMS), std::vector<std::string>{"album-1"});
    // Author and composer go into one collection, each under its own id.
    EXPECT_EQ(db.ReadAllDocIds(LocalDb::COLLECTION_PERSONS), (std::vector<std::string>{"p-author", "p-composer"}));
    // This remembers that the catalogue is out of date; the reload itself waits until the page is
    // left.
    EXPECT_TRUE(page->shouldLoadMidi);

    // Downloaded already: pressing again asks nothing; a new render shows it downloaded.
    d.Click(ItemPath(0, 0, "DownloadButton"));
    EXPECT_EQ(service.downloadsAsked.size(), 1u);
    // The check follows from the file's hash, so a record that was never pressed itself shows as
    // downloaded as well.
    page->Render({twin});
    EXPECT_EQ(Icon(0, 0), MidiDirectScrollItemController::ICON_CHECK_CIRCLE);
    // Shown again, its cover is cut anew and keeps the downloaded piece's tint.
    page->Render({midi});
    Engine::Node& cover = d.Find(ItemPath(0, 0, "Cover"));
    ASSERT_TRUE(WaitFor([&] { return cover.image->texture && cover.image->texture->Width() != 8; }));
    d.Tick(2);
    EXPECT_EQ(CoverColour(0, 0).a, 0.5f);

    // Finishing the download must not have reloaded the catalogue while the page was still open.
    // Leaving then does it exactly once.
    EXPECT_EQ(catalogue.loads, 0);
    d.Back();
    EXPECT_EQ(catalogue.loads, 1);
}

// A download that ends after the page was left still keeps its records and
// reloads the catalogue at once: no leaving of the page will come for it.
TEST_F(MidiDirectPageTest, ADownloadGoesOnWhenThePageIsLeft) {
    Lumavell::Testing::LoopbackHttpServer server;
    // Eight chunks, 60 ms apart, take about half a second, so the transfer is still going on when
    // the page closes.
    const std::string bytes(8 * 1024, 'y');
    server.Set("/m.mid", {.body = bytes, .chunkSize = 1024, .chunkDelay = std::chrono::milliseconds(60)});
    service.answerDownload = [&](const std::string&, Net::ResultCallback<std::string>& done) {
        done(std::nullopt, server.Url("/m.mid"));
    };
    Open();
    service.Answer({Midi("Left behind", Md5(bytes))});
    d.Tick(2);
    d.Click(ItemPath(0, 0, "DownloadButton"));
    d.Tick(2);
    d.Back();
    d.Advance(0.4f);
    EXPECT_FALSE(d.IsVisible("Pages/MidiDirectPage"));
    // Leaving finds nothing finished yet and so does not reload; the single reload awaited below
    // has to come from the end of the download.
    EXPECT_EQ(catalogue.loads, 0);
    ASSERT_TRUE(WaitFor([&] { return catalogue.loads == 1; }));
    EXPECT_EQ(db.ReadAllDocIds(LocalDb::COLLECTION_MIDIS).size(), 1u);
}

// The page and its level go (a play starts) while the file is on its way:
// the download still ends on the main thread, keeps its records and reloads
// the catalogue, and touches nothing of the page that went.
TEST_F(MidiDirectPageTest, ADownloadOutlivesItsLevel) {
    Lumavell::Testing::LoopbackHttpServer server;
    const std::string bytes(8 * 1024, 'v');
    server.Set("/m.mid", {.body = bytes, .chunkSize = 1024, .chunkDelay = std::chrono::milliseconds(60)});
    service.answerDownload = [&](const std::string&, Net::ResultCallback<std::string>& done) {
        done(std::nullopt, server.Url("/m.mid"));
    };
    // An empty level is enough here: loading it is only meant to remove the song selection and its
    // page.
    app.RegisterLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX, [](Engine::Application&) {});
    Open();
    service.Answer({Midi("Outliving", Md5(bytes))});
    d.Tick(2);
    d.Click(ItemPath(0, 0, "DownloadButton"));
    // Waits until the cache has taken the job, so that the level goes during the transfer and not
    // before it began.
    ASSERT_TRUE(WaitFor([&] { return web->IsJobPending(Md5(bytes)); }));
    d.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX);
    // The page is gone with its level, so from here on the test only asks objects that outlive it:
    // the catalogue, the cache and the database.
    ASSERT_EQ(SongSelectLevelScheduler::Current(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return catalogue.loads == 1; }));
    EXPECT_TRUE(web->CheckFileExists(Md5(bytes)));
    // The expected id is the one the helper builds from the hash, which shows that the record
    // itself was kept along with the file.
    EXPECT_EQ(db.ReadAllDocIds(LocalDb::COLLECTION_MIDIS), std::vector<std::string>{"id-" + Md5(bytes).substr(0, 8)});
}

// Every failure keeps nothing, stops the spinner, restores the download glyph and says why.
TEST_F(MidiDirectPageTest, AFailedDownloadKeepsNothingAndSaysWhy) {
    Lumavell::Testing::LoopbackHttpServer server;
    const std::string good(2048, 'z');
    server.Set("/good.mid", {.body = good});
    server.Set("/missing.mid", {.status = 404, .body = "no"});
    // These bytes have the same length as the good ones, so only the hash can show that they are
    // the wrong file.
    server.Set("/wrong.mid", {.body = std::string(2048, 'w')});
    struct Case {
        const char* what;
        std::optional<std::string> hash;  // nothing: the good file's
        std::optional<std::string> serviceError;
        std::string path;
        const char* said;
        // False where the hash is refused before any question is sent; such a record must not
        // reach the service at all.
        bool asked;  // the service was asked for an address
    };
    // The upper-case value has 32 hexadecimal digits and is still refused, so only lower-case
    // hashes are accepted. The first three cases use the good file's hash and differ in what the
    // service or the server replies.
    const std::vector<Case> cases = {
        {"the service refuses", std::nullopt, "Unknown MIDI", "/good.mid", "the service answered Unknown MIDI", true},
        {"the file is missing", std::nullopt, std::nullopt, "/missing.mid", "was not downloaded", true},
        {"other bytes", std::nullopt, std::nullopt, "/wrong.mid", "was not downloaded", true},
        {"no MD5 hash", "../../JsonStorage", std::nullopt, "/good.mid", "is no MD5 hash", false},
        {"upper-case hash", "ABCDEF0123456789ABCDEF0123456789", std::nullopt, "/good.mid", "is no MD5 hash", false},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, because an empty list is how the check below tells that the
        // service was not asked.
        service.downloadsAsked.clear();
        // Replaced before each press, since it refers to the case of the current turn.
        service.answerDownload = [&](const std::string&, Net::ResultCallback<std::string>& done) {
            if (c.serviceError) return done(c.serviceError, {});
            done(std::nullopt, server.Url(c.path));
        };
        // The good hash can be used again only because the case before kept nothing: a file
        // already in the cache would show as downloaded and its button would ask nothing.
        page->Render({Midi("Bad", c.hash.value_or(Md5(good)))});
        // Counted before the press, so that a larger count afterwards proves the last error line
        // was written by this case.
        const std::size_t logged = log.Lines(Systemf::LogLevel::Error).size();
        d.Click(ItemPath(0, 0, "DownloadButton"));
        EXPECT_EQ(!service.downloadsAsked.empty(), c.asked);
        // Covers both kinds of failure: a refused hash never starts a download and passes at once,
        // while a failed transfer has to end first.
        ASSERT_TRUE(WaitFor([&] { return !page->IsDownloading(c.hash.value_or(Md5(good))); }));
        d.Tick(2);
        EXPECT_EQ(Icon(0, 0), MidiDirectScrollItemController::ICON_CLOUD_DOWNLOAD);
        EXPECT_EQ(d.Find(ItemPath(0, 0, "DownloadButton/Icon")).rect.rotation.z, 0.0f);
        EXPECT_EQ(CoverColour(0, 0).a, 1.0f);
        const auto errors = log.Lines(Systemf::LogLevel::Error);
        ASSERT_GT(errors.size(), logged);
        EXPECT_NE(errors.back().find(c.said), std::string::npos) << errors.back();
        // The message must name the piece as well as the reason, so that the log tells which
        // download failed.
        EXPECT_NE(errors.back().find("\"Bad\""), std::string::npos) << errors.back();
        for (auto collection : {LocalDb::COLLECTION_MIDIS, LocalDb::COLLECTION_SONGS}) {
            EXPECT_TRUE(db.ReadAllDocIds(collection).empty());
        }
        // Asked for the good hash even when other bytes were served under it, so a file that does
        // not match cannot have been stored.
        EXPECT_FALSE(web->CheckFileExists(Md5(good)));
        EXPECT_FALSE(page->shouldLoadMidi);
    }
    // The hash written like a path must not have created anything under that name in the data
    // folder.
    EXPECT_FALSE(std::filesystem::exists(data / "JsonStorage"));
}

}  // namespace
