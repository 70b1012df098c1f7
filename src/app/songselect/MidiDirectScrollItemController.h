#pragma once
// One piece in the MIDI directory: its cover (cut to the frame through the
// web cache, the default picture otherwise), name, author, uploader, album
// and song, and the download button whose icon shows the piece's state: to
// download, downloading (a spinner, then the share received) or downloaded.
//
// The nodes belong to the page's list, which reuses them for other pieces:
// `hash` says which piece the item shows now.

#include <memory>
#include <optional>
#include <string>

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Texture.h"
#include "net/webcache/RawImageCutter.h"

namespace Lumavell::Levels::SongSelect {

class MidiDirectScrollItemController {
public:
    // Icon glyphs (UTF-8) of the interface's icon font.
    static constexpr const char* ICON_CHECK_CIRCLE = "\xEF\x81\x98";    // U+F058
    static constexpr const char* ICON_CLOUD_DOWNLOAD = "\xEF\x8E\x81";  // U+F381
    static constexpr const char* ICON_SPINNER = "\xEF\x84\x90";         // U+F110
    static constexpr const char* PROGRESS_FORMAT = "<size=16>{0:P0}</size>";

    // The item's nodes, made from the page's item template.
    static std::unique_ptr<Engine::Node> MakeTemplate(float width, float height);

    explicit MidiDirectScrollItemController(Engine::Node& node, std::shared_ptr<Engine::Texture> defaultTexture);
    ~MidiDirectScrollItemController();
    MidiDirectScrollItemController(const MidiDirectScrollItemController&) = delete;
    MidiDirectScrollItemController& operator=(const MidiDirectScrollItemController&) = delete;

    void SetActive(bool active);
    // The cover of this address once the web cache has it, cut to the frame;
    // the default picture until then and without one.
    void ShowCover(const std::optional<std::string>& url);
    // Downloaded: the cover at half opacity and the check glyph; otherwise
    // opaque and the download glyph. The icon stands upright.
    void ShowDownloaded(bool downloaded);
    // The tint kept over a cut that arrives later.
    void Update();

    Engine::Node* node = nullptr;
    std::shared_ptr<Engine::Texture> defaultTexture;
    std::unique_ptr<Net::RawImageCutter> coverImageCutter;
    Engine::Node* cover = nullptr;
    Engine::Node* nameText = nullptr;
    Engine::Node* authorText = nullptr;
    Engine::Node* uploaderText = nullptr;
    Engine::Node* albumText = nullptr;
    Engine::Node* songText = nullptr;
    Engine::Button* downloadButton = nullptr;
    Engine::Node* iconText = nullptr;
    // The hash of the piece shown; empty when it has none that names a file.
    std::string hash;
    Engine::Color coverTint = Engine::Color::White();

private:
    std::string coverUrl_;
    // Renewed with every cover asked for: a reused item drops the answer for its previous piece.
    std::shared_ptr<char> coverRequest_;
};

}  // namespace Lumavell::Levels::SongSelect
