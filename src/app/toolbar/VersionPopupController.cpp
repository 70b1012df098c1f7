/*
 * Lays out the version pop-up and fills it from the service's answer. The constructor makes one
 * row for each announced build, and each row's button opens the address that ShowAnnounced stored
 * for it. Init has to come before ShowAnnounced for newer Android builds to bob, because the
 * animations run on the manager it hands over. The loops are keyed by the text component, and the
 * destructor clears them by the same key.
 */
#include "app/toolbar/VersionPopupController.h"

#include "app/UiSettables.h"
#include "app/toolbar/VersionBuild.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "net/webcache/StorageHosts.h"
#include "toolkit/Easing.h"

namespace Lumavell::Levels::Toolbar {

using Engine::Node;
using Uif::EsType;

namespace {

constexpr float ROW_HEIGHT = 56;
constexpr float BOB_SCALE = 1.5f;
constexpr float BOB_UP = 0.5f;
constexpr float BOB_DOWN = 1.0f;

// A version from the service is data: shown as written, never as markup.
void ShowVersion(Node& text, const std::string& version) { text.text->text = Engine::EscapeMarkup(version); }

}  // namespace

VersionPopupController::VersionPopupController(Node& popup, const UrlOpener& openUrl) : openUrl_(openUrl) {
    Node& title = Engine::Ui::Label(popup, "Title", "Version", 30);
    title.rect.At({0.5f, 1}).Pos({0, -16}).Size({600, 44});
    Node& installedLabel = Engine::Ui::Label(popup, "InstalledLabel", "Installed", 24, Engine::TextAlign::MiddleLeft);
    installedLabel.rect.At({0, 1}).Pos({30, -70}).Size({260, ROW_HEIGHT});
    installedVersionText = &Engine::Ui::Label(popup, "InstalledVersion", "", 24, Engine::TextAlign::MiddleCenter);
    installedVersionText->rect.At({1, 1}).Pos({-30, -70}).Size({300, ROW_HEIGHT});
    // The first row lies one row height and a gap of 10 below the installed version: -70 - 56 - 10
    // = -136. Each row then moves y down by 66, so the next ones are at -202, -268, -334 and -400.
    float y = -70 - ROW_HEIGHT - 10;
    auto row = [&](const char* name, const char* label, void (VersionPopupController::*click)()) {
        Node& text = Row(popup, name, label, y, click);
        y -= ROW_HEIGHT + 10;
        return &text;
    };
    androidVersionText = row("Android", "Android", &VersionPopupController::OnAndroidVersionButtonClicked);
    androidBetaVersionText = row("AndroidBeta", "Android beta",
                                 &VersionPopupController::OnAndroidBetaVersionButtonClicked);
    androidAlphaVersionText = row("AndroidAlpha", "Android alpha",
                                  &VersionPopupController::OnAndroidAlphaVersionButtonClicked);
    iosVersionText = row("Ios", "iOS", &VersionPopupController::OnIosVersionButtonClicked);
    iosBetaVersionText = row("IosBeta", "iOS beta", &VersionPopupController::OnIosBetaVersionButtonClicked);
}

VersionPopupController::~VersionPopupController() {
    // The bobbing loops point at the texts, which go with the level.
    if (anim_ == nullptr) return;
    // ShowAnnounced bobs just these three; the iOS texts have no loop to clear.
    for (Node* text : {androidVersionText, androidBetaVersionText, androidAlphaVersionText})
        anim_->Clear(text->text.get());
}

// Makes a caption on the left and a button on the right, and returns the button's text node, where
// the announced version is written. The handler is a member pointer called on this controller, so
// the controller must live as long as the button can be clicked.
Node& VersionPopupController::Row(Node& popup, const char* name, const char* label, float y,
                                  void (VersionPopupController::*click)()) {
    Node& caption = Engine::Ui::Label(popup, std::string(name) + "Label", label, 24, Engine::TextAlign::MiddleLeft);
    caption.rect.At({0, 1}).Pos({30, y}).Size({260, ROW_HEIGHT});
    Engine::Button& button = Engine::Ui::MakeButton(popup, std::string(name) + "Button", "");
    button.node->rect.At({1, 1}).Pos({-30, y}).Size({300, ROW_HEIGHT});
    button.onClick.Subscribe([this, click] { (this->*click)(); });
    Node& text = button.node->Get("Text");
    text.text->richText = false;
    return text;
}

void VersionPopupController::ShowAnnounced(const Storage::Protos::Api::VersionProto& version,
                                           std::string_view installed) {
    ShowVersion(*androidVersionText, version.androidVersion);
    ShowVersion(*androidBetaVersionText, version.androidBetaVersion);
    ShowVersion(*androidAlphaVersionText, version.androidAlphaVersion);
    ShowVersion(*iosVersionText, version.iosVersion);
    ShowVersion(*iosBetaVersionText, version.iosBetaVersion);
    // The iOS versions are left out: they are shown, but not compared with the installed build.
    const std::pair<Node*, const std::string*> android[] = {
        {androidVersionText, &version.androidVersion},
        {androidBetaVersionText, &version.androidBetaVersion},
        {androidAlphaVersionText, &version.androidAlphaVersion},
    };
    for (const auto& [text, announced] : android) {
        // The other case matters when the service answers again: a text that bobbed after an
        // earlier answer has to stop. With build 317 installed, an announced 320 bobs, while 317
        // or a version without a number does not.
        if (IsNewerBuild(installed, *announced)) Bob(*text);
        else StopBobbing(*text);
    }
    // The buttons read these at the click, so a later answer changes where they lead without new
    // subscriptions.
    androidUrl = version.androidUrl;
    androidBetaUrl = version.androidBetaUrl;
    androidAlphaUrl = version.androidAlphaUrl;
    iosUrl = version.iosUrl;
    iosBetaUrl = version.iosBetaUrl;
}

// One round lasts 1.5 seconds: up to one and a half times the size in 0.5, back in 1.0, then again
// without end. Before Init there is no manager, and the text stays still.
void VersionPopupController::Bob(Node& text) {
    using namespace Uif::Settables;
    if (anim_ == nullptr) return;
    auto& s = anim_->New(text.text.get());
    ScaleFromTo(s, text.rect, {1, 1, 1}, {BOB_SCALE, BOB_SCALE, BOB_SCALE}, BOB_UP, EsType::CubicOut);
    s.Then();
    ScaleTo(s, text.rect, {1, 1, 1}, BOB_DOWN, EsType::CubicOut);
    s.Then().Repeat(-1);
}

void VersionPopupController::StopBobbing(Node& text) {
    if (anim_ != nullptr) anim_->Clear(text.text.get());
    // A loop can be cleared in the middle of a round, so the scale is put back by hand.
    text.rect.scale = {1, 1, 1};
}

void VersionPopupController::OnAndroidVersionButtonClicked() { OpenHttpsLink(openUrl_, androidUrl, "download page"); }
void VersionPopupController::OnAndroidBetaVersionButtonClicked() {
    OpenHttpsLink(openUrl_, androidBetaUrl, "download page");
}
void VersionPopupController::OnIosVersionButtonClicked() { OpenHttpsLink(openUrl_, iosUrl, "download page"); }
void VersionPopupController::OnIosBetaVersionButtonClicked() { OpenHttpsLink(openUrl_, iosBetaUrl, "download page"); }

// The rewrite works on a copy made at each click. The announced address stays as it came, and an
// endpoint changed after the announcement counts from the next click on. Before Init the address
// is opened unchanged.
void VersionPopupController::OnAndroidAlphaVersionButtonClicked() {
    std::string url = androidAlphaUrl;
    if (game_ != nullptr) {
        const auto& config = game_->appConfig;
        url = Net::RewriteStorageAddress(url,
                                         {config.storageHost, config.fallbackStorageBucket, config.regionalStorageHost},
                                         config.networkEndpoint);
    }
    OpenHttpsLink(openUrl_, url, "download page");
}

}  // namespace Lumavell::Levels::Toolbar
