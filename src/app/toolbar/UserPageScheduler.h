#pragma once
// Logging in and the logged-in user. The connection logs in with the
// remembered credentials at every connect, and the page shows the user of
// that answer (one log-in per connect); a log-in the service refuses (wrong
// name or password) forgets them, one that did not go through (offline, a
// dropped connection, a timeout, too many attempts) keeps them, and the
// next connect tries again. The log-in pop-up logs in with what the player typed and
// remembers it; the user pop-up and the bar's user button show the name and
// avatar. Names are data: escaped before the markup renderer.

#include <memory>
#include <optional>
#include <string>

#include "app/GameScheduler.h"
#include "app/toolbar/HttpsLinkOpener.h"
#include "app/toolbar/MainThreadPost.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/TextInput.h"
#include "net/NetManager.h"
#include "net/ServiceResults.h"
#include "storage/JsonValue.h"
#include "toolkit/AnimationManager.h"

namespace Lumavell::Net {
class RawImageCutter;
}

namespace Lumavell::Levels::Toolbar {

class UserPageScheduler {
public:
    // Builds the content of the log-in and user pop-ups; the two bar buttons
    // (log-in, and the user's, shown once logged in) are the tool bar's.
    UserPageScheduler(Engine::Node& loginPopup, Engine::Node& userInfoPopup, Engine::Node& loginButton,
                      Engine::Node& userInfoButton, const UrlOpener& openUrl);
    ~UserPageScheduler();
    UserPageScheduler(const UserPageScheduler&) = delete;
    UserPageScheduler& operator=(const UserPageScheduler&) = delete;

    // The user of this run, or the automatic log-in, or the device's handshake.
    void Start(GameScheduler& game, Uif::AnimationManager& anim);

    void OnLoginButtonClicked();
    void OnRegisterButtonClicked();
    // `user`: the service's answer to a log-in (its "name" and "avatarUrl").
    void DisplayUserInfo(const Jsonf::Value& user);

    Engine::Node* loginPopupGroup = nullptr;
    Engine::Node* loginButtonGroup = nullptr;
    Engine::Node* userInfoGroup = nullptr;
    Engine::TextInput* usernameInput = nullptr;
    Engine::TextInput* passwordInput = nullptr;
    Engine::Node* nameText = nullptr;
    Engine::Node* buttonNameText = nullptr;  // the user button's label
    Engine::Node* avatar = nullptr;
    std::unique_ptr<Net::RawImageCutter> rawImageCutter;
    Uif::AnimationManager* anim = nullptr;
    GameScheduler* game = nullptr;

    // Whether remembered credentials wait for the connection's log-in to go
    // through (it logs in again at every connect).
    bool AutoLoginWaiting() const { return autoLoginWaiting_; }

private:
    void OnIdentifyLogin(const Net::NetManager::IdentifyLogin& answer);
    void LoggedIn(const Jsonf::Value& user);
    void ShowAvatar(const std::string& url);

    const UrlOpener& openUrl_;
    std::unique_ptr<MainThreadPost> post_;
    std::shared_ptr<char> pictureRequest_;  // a new avatar request replaces the last
    bool autoLoginWaiting_ = false;
    int identifyLoginSubscription_ = 0;
    Net::NetManager* net_ = nullptr;
};

}  // namespace Lumavell::Levels::Toolbar
