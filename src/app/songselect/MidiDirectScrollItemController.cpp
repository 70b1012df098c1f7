/*
 * Builds the node tree of one list row and drives that row's cover and download icon. The template
 * and the constructor are tied by node names: what one creates, the other looks up. A cover goes
 * from the web cache to an image cutter, guarded by a token that tells whether the row still wants
 * it. The downloaded state sets a tint that is stored and applied again on each update, since the
 * cover's picture can change in between.
 */
#include "app/songselect/MidiDirectScrollItemController.h"

#include "engine/Ui.h"
#include "net/webcache/WebCache.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Node;

namespace {

constexpr float COVER_RADIUS = 12;
constexpr float PADDING = 16;
constexpr float BUTTON_SIZE = 84;

// Places a single-line text from the item's top left corner, so `y` is negative going down. The
// box is 1.4 times the font size high: size 30 gives 42. Text that is too long ends in an ellipsis
// instead of running under the button.
Node& Line(Node& item, const char* name, float size, float x, float y, float width, float alpha) {
    Node& n = Engine::Ui::Label(item, name, "", size, Engine::TextAlign::MiddleLeft);
    n.rect.anchorMin = {0, 1};
    n.rect.anchorMax = {0, 1};
    n.rect.pivot = {0, 1};
    n.rect.anchoredPosition = {x, y};
    n.rect.sizeDelta = {width, size * 1.4f};
    n.text->richText = true;
    n.text->wrap = false;
    n.text->ellipsis = true;
    n.text->color = {1, 1, 1, alpha};
    n.text->raycastTarget = false;
    return n;
}

}  // namespace

std::unique_ptr<Node> MidiDirectScrollItemController::MakeTemplate(float width, float height) {
    auto item = std::make_unique<Node>("Item");
    item->AddImage(Engine::Color::Hex(0x262B40));
    item->rect.anchorMin = {0, 1};
    item->rect.anchorMax = {0, 1};
    item->rect.pivot = {0, 1};
    item->rect.sizeDelta = {width, height};
    // The cover is a square as high as the item less the padding. With height 132 and width 800 it
    // is 100 wide, the texts start at x = 16 + 100 + 16 = 132, and they get 800 - 132 - 16 - 84 -
    // 16 = 552.
    const float coverSize = height - 2 * PADDING;
    Node& cover = Engine::Ui::Panel(*item, "Cover", Engine::Color::White());
    cover.rect.At({0, 0.5f}).Pos({PADDING, 0}).Size({coverSize, coverSize});
    cover.image->raycastTarget = false;
    const float x = PADDING + coverSize + PADDING;
    const float w = width - x - PADDING - BUTTON_SIZE - PADDING;
    float y = -PADDING;
    // Each call moves `y` down by the line's height, so the order of the calls is the order on
    // screen: Name at -16, Author at -58, Uploader at -88.8.
    auto next = [&](const char* name, float size, float alpha) {
        Node& n = Line(*item, name, size, x, y, w, alpha);
        y -= size * 1.4f;
        return &n;
    };
    next("Name", 30, 1)->text->bold = true;
    next("Author", 22, 0.85f);
    next("Uploader", 18, 0.6f);
    next("Album", 20, 0.75f);
    next("Song", 20, 0.75f);
    Engine::Button& button = Engine::Ui::MakeButton(*item, "DownloadButton", "");
    button.node->rect.At({1, 0.5f}).Pos({-PADDING, 0}).Size({BUTTON_SIZE, BUTTON_SIZE});
    // The button's label node serves as the icon. The new name matters: the constructor looks for
    // "DownloadButton/Icon".
    Node& icon = button.node->Get("Text");
    icon.name = "Icon";
    icon.text->fontSize = 40;
    icon.text->richText = true;
    icon.text->raycastTarget = false;
    return item;
}

// Keeps plain pointers into the item's tree, so the nodes must outlive this object. The body reads
// the member `defaultTexture` because the parameter has been moved from.
MidiDirectScrollItemController::MidiDirectScrollItemController(Node& itemNode, std::shared_ptr<Engine::Texture> texture)
    : node(&itemNode),
      defaultTexture(std::move(texture)),
      cover(&itemNode.Get("Cover")),
      nameText(&itemNode.Get("Name")),
      authorText(&itemNode.Get("Author")),
      uploaderText(&itemNode.Get("Uploader")),
      albumText(&itemNode.Get("Album")),
      songText(&itemNode.Get("Song")),
      downloadButton(itemNode.Get("DownloadButton").Get<Engine::Button>()),
      iconText(&itemNode.Get("DownloadButton/Icon")) {
    cover->image->texture = defaultTexture;
}

MidiDirectScrollItemController::~MidiDirectScrollItemController() = default;

void MidiDirectScrollItemController::SetActive(bool active) { node->SetActive(active); }

void MidiDirectScrollItemController::ShowCover(const std::optional<std::string>& url) {
    const std::string wanted = url.value_or("");
    // The same address again keeps the finished cut or the pending request. Without a cutter, as
    // when there was no cache last time, a non-empty address is tried again.
    if (wanted == coverUrl_ && (coverImageCutter || wanted.empty())) return;
    coverUrl_ = wanted;
    coverImageCutter.reset();  // drops a cut still on its way
    // Replacing the token releases the only strong reference to the old one, so callbacks of
    // earlier requests find theirs expired.
    coverRequest_ = std::make_shared<char>(0);
    cover->image->texture = defaultTexture;
    Net::WebCache* cache = Net::WebCache::instance;
    if (wanted.empty() || cache == nullptr) return;
    coverImageCutter = std::make_unique<Net::RawImageCutter>(*cover, *cache);
    coverImageCutter->size = cover->rect.sizeDelta;
    coverImageCutter->borderRadius = COVER_RADIUS;
    std::weak_ptr<char> request = coverRequest_;
    cache->LoadTexture(wanted, [this, request](Net::TextureLoadJob& job) {
        // The token is tested first because `this` may be gone: destroying the controller expires
        // it too, and only a live token makes reading the members valid.
        if (request.expired() || !coverImageCutter || !job.GetData()) return;
        coverImageCutter->Cut(job.GetKey(), job.GetData());
    });
}

void MidiDirectScrollItemController::ShowDownloaded(bool downloaded) {
    coverTint = downloaded ? Engine::Color{1, 1, 1, 0.5f} : Engine::Color::White();
    cover->image->color = coverTint;
    iconText->rect.rotation = {};
    iconText->text->text = downloaded ? ICON_CHECK_CIRCLE : ICON_CLOUD_DOWNLOAD;
}

void MidiDirectScrollItemController::Update() { cover->image->color = coverTint; }

}  // namespace Lumavell::Levels::SongSelect
