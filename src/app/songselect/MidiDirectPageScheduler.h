#pragma once
// The on-line MIDI directory, above the song list: the service's pieces
// searched page by page, three to a row, each with its download button. A
// downloaded piece is kept in the web cache under its hash and its records in
// the document store; leaving the page after a download reloads the
// catalogue, so the piece is in the song list at once.
//
// A download goes on when the page is left. One that fails, whose bytes do
// not hash to the piece's hash, or whose address the service refuses, keeps
// nothing and says why (an error in the log, shown in the banner).
//
// Answers of the service arrive on network threads and are posted to the
// main thread; a list answer that an newer fetch has overtaken, or that
// arrives after the level has gone, is dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/songselect/MidiDirectScrollItemController.h"
#include "app/songselect/PageScheduler.h"
#include "app/songselect/SongCatalogue.h"
#include "engine/Button.h"
#include "engine/TextInput.h"
#include "net/ServiceCalls.h"
#include "net/webcache/LoadJob.h"
#include "storage/MidiProto.h"

namespace Lumavell::Net {
class WebCache;
}
namespace Lumavell::Storage {
class LocalDb;
}

namespace Lumavell::Levels::SongSelect {

class SongSelectLevelScheduler;

class MidiDirectPageScheduler final : public PageScheduler<SongSelectLevelScheduler> {
public:
    using MidiProto = Storage::Protos::Api::MidiProto;

    // The two service calls the page makes. Init sets them to the game's
    // ServiceCalls (answering "Not available" without a connection); tests
    // put their own in after Init. Callbacks may come on any thread.
    struct Calls {
        std::function<void(const std::string& query, std::int32_t page,
                           Net::ResultCallback<std::vector<MidiProto>> done)>
            listQuery;
        std::function<void(const std::string& hash, Net::ResultCallback<std::string> done)> download;
    };

    MidiDirectPageScheduler(Engine::Node& parent, SongCatalogue& catalogue);
    ~MidiDirectPageScheduler() override;
    MidiDirectPageScheduler(const MidiDirectPageScheduler&) = delete;
    MidiDirectPageScheduler& operator=(const MidiDirectPageScheduler&) = delete;

    void Init(SongSelectLevelScheduler& owner) override;
    void Enable() override;
    void Disable() override;
    void Back() override;
    // Per frame, from the level.
    void Update();

    void Search(const std::string& query);
    void GoToPage(const std::string& text);
    void PreviousPage();
    void NextPage();
    void DownloadMidi(MidiDirectScrollItemController& item, const MidiProto& midi);
    // Shows these records (rows reused, never destroyed; the page controls last).
    void Render(const std::vector<MidiProto>& midiList);

    Engine::TextInput* searchInputField = nullptr;
    Engine::TextInput* pageControlInputField = nullptr;
    Engine::Node* scrollContentRect = nullptr;
    Engine::Node* pageControlRowRect = nullptr;
    Engine::Button* previousPageButton = nullptr;
    Engine::Button* nextPageButton = nullptr;
    std::int32_t itemsPerRow = 3;
    std::string currentQuery;
    std::int32_t currentPage = 0;
    bool shouldLoadMidi = false;
    Calls calls;

    // The item views, row by row (for tests and the lists' owner).
    const std::vector<std::vector<std::unique_ptr<MidiDirectScrollItemController>>>& Rows() const { return rows_; }
    bool IsDownloading(const std::string& hash) const { return downloads_.contains(hash); }

private:
    struct Download {
        std::shared_ptr<Net::FileLoadJob> job;  // null while the address is asked for
    };

    void Fetch();
    void RenderItem(MidiDirectScrollItemController& item, const MidiProto& midi);
    // The icon of an item whose piece is being downloaded: the spinner until
    // the file is asked for, then the share received, every frame.
    void ShowDownloading(MidiDirectScrollItemController& item);
    void OnDownloadAddress(const MidiProto& midi, const std::string& url);
    void OnDownloadEnded(const std::string& hash, const std::string& error);
    // The items that show the piece of this hash.
    template <class F>
    void ForItemsOf(const std::string& hash, F&& f);
    void ScrollToTop();
    void ShowPage();

    SongCatalogue& res_;
    Net::WebCache* web_ = nullptr;
    Storage::LocalDb* db_ = nullptr;
    std::unique_ptr<Engine::Node> rowTemplate_;
    std::unique_ptr<Engine::Node> itemTemplate_;
    std::shared_ptr<Engine::Texture> defaultTexture_;
    std::vector<std::vector<std::unique_ptr<MidiDirectScrollItemController>>> rows_;
    std::vector<Engine::Node*> rowNodes_;  // in the list's content, which owns them
    std::map<std::string, Download, std::less<>> downloads_;
    // Between Enable and leaving: a download that ends after it reloads the catalogue itself.
    bool shown_ = false;
    // Raised for each fetch, so an older list answer is recognised as stale.
    std::shared_ptr<std::uint64_t> fetchTicket_ = std::make_shared<std::uint64_t>(0);
    // Gone with the page: an answer for it that arrives later finds out.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

}  // namespace Lumavell::Levels::SongSelect
