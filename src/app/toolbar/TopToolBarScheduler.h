#pragma once
// The bar above the song-selection pages: the connection state ("1,234ms",
// or "Connected", "Offline", "Connecting" in the display language), and the
// version, social, log-in and user buttons, each opening its own small
// pop-up; only one pop-up shows at a time. The user page (log-in and the
// logged-in user) and the version pop-up live beside it.
//
//   TopToolBarScheduler bar(root, openUrl);   // when the level builds its scene
//   bar.Start(game);                          // when the level starts
//
// A page that wants a button of its own in the bar adds one with
// AddBarButton (it goes to the left of the others).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/GameScheduler.h"
#include "app/toolbar/HttpsLinkOpener.h"
#include "app/toolbar/MainThreadPost.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "net/NetStatus.h"
#include "toolkit/AnimationManager.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Net {
class NetManager;
}

namespace Lumavell::Levels::Toolbar {

class VersionPopupController;
class UserPageScheduler;

class TopToolBarScheduler {
public:
    static constexpr float TRANSITION_DURATION = 0.1f;
    // Where a shown pop-up rests, and how far a hidden one moves away.
    static constexpr Engine::Vec2 SHOWN_POSITION{0, -40};
    static constexpr Engine::Vec2 HIDE_SHIFT{0, 100};
    // This build's version text ("0.1.0").
    static std::string_view InstalledVersion();

    // Builds the bar and its pop-ups under `root` (the level's canvas).
    TopToolBarScheduler(Engine::Node& root, UrlOpener openUrl);
    ~TopToolBarScheduler();
    TopToolBarScheduler(const TopToolBarScheduler&) = delete;
    TopToolBarScheduler& operator=(const TopToolBarScheduler&) = delete;

    // Hides the pop-ups at once, follows the connection's state (shown at
    // once) and starts the user page (the automatic log-in).
    void Start(GameScheduler& game);

    void OnVersionButtonClicked();
    void OnUserInfoButtonClicked();
    void OnSocialButtonClicked();
    void OnLoginButtonClicked();
    void OnGoToWebsiteButtonClicked();
    void OnChatGroupButtonClicked();
    void OnChatServerButtonClicked();
    // Any thread, once started: the state is shown on the main thread.
    void OnNetStatusChanged(Net::NetStatus status);

    // A pop-up (a node with a group): shown is made active, then its opacity
    // goes to 1 while it moves to SHOWN_POSITION; hidden (only when it
    // shows) fades to 0 while moving by HIDE_SHIFT, then is made inactive.
    static void FadeOutAndDeactivate(Engine::Node& group);
    static void ActivateAndFadeIn(Engine::Node& group);

    // The bar's and its pop-ups' interface texts and the state text in the
    // display language, after the player chose another.
    void RetranslateTexts();

    // A button in the bar, left of those there; `width` in canvas units.
    // The label is shown as given (a page adding one translates it).
    Engine::Button& AddBarButton(std::string name, const std::string& label, float width = 170);

    Engine::Node* node = nullptr;
    Engine::Node* rttText = nullptr;
    Engine::Node* versionPopupGroup = nullptr;
    Engine::Node* userInfoPopupGroup = nullptr;
    Engine::Node* socialPopupGroup = nullptr;
    Engine::Node* loginPopupGroup = nullptr;
    std::unique_ptr<VersionPopupController> versionPopup;
    std::unique_ptr<UserPageScheduler> userPage;
    GameScheduler* game = nullptr;
    Uif::AnimationManager* anim = nullptr;
    UrlOpener openUrl;

private:
    void TogglePopup(Engine::Node& popup);
    void ShowStatus(Net::NetStatus status);
    // Logs the status and hands it to the main thread: `self` is used only
    // there, once the poster has seen that the bar still lives.
    static void PostStatus(TopToolBarScheduler* self, const MainThreadPost::Poster& post, Net::NetStatus status);
    void OpenLink(std::string_view url, std::string_view what);

    struct ShownText {
        Uif::WeakRef<Engine::Text> text;
        std::string src;
    };
    std::vector<ShownText> texts_;
    std::vector<Engine::Node*> barSlots_;  // right to left
    Net::NetManager* net_ = nullptr;
    int statusSubscription_ = 0;
    std::uint64_t statusTicket_ = 0;
    std::unique_ptr<MainThreadPost> post_;
    MainThreadPost::Poster statusPost_;
};

}  // namespace Lumavell::Levels::Toolbar
