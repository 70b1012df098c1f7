/*
 * Fills the log-in and user pop-ups and keeps the player's log-in in step with the connection.
 * Start shows the user this run already has, or makes the device's handshake, or waits for the
 * connection's own log-in, whose answers reach OnIdentifyLogin. A log-in typed in the pop-up goes
 * through the service calls instead, but both ways end in LoggedIn, which stores the user in the
 * game and displays it. Log-in answers that arrive later pass through a MainThreadPost poster
 * before they touch the page.
 */
#include "app/toolbar/UserPageScheduler.h"

#include <cctype>
#include <exception>

#include "app/ServiceSite.h"
#include "app/UiSettables.h"
#include "app/toolbar/LoginRejection.h"
#include "app/toolbar/TopToolBarScheduler.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "net/NetManager.h"
#include "net/ServiceCalls.h"
#include "net/webcache/RawImageCutter.h"
#include "net/webcache/WebCache.h"
#include "toolkit/Easing.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Toolbar {

using Engine::Node;
using Uif::EsType;

namespace {

constexpr float USER_FADE_DURATION = 0.2f;
constexpr float AVATAR_SIZE = 160;

// An empty text counts as blank too. The characters are read as unsigned because std::isspace is
// undefined for negative values, which the bytes of a UTF-8 name can be.
bool IsBlank(std::string_view text) {
    for (unsigned char c : text) {
        if (!std::isspace(c)) return false;
    }
    return true;
}

// A missing member and one that is not a string both give an empty string, so an odd answer shows
// an empty name or no avatar instead of throwing.
std::string StringMember(const Jsonf::Value& user, std::string_view key) {
    const Jsonf::Value* member = user.Find(key);
    const auto* text = member != nullptr ? member->TryString() : nullptr;
    return text != nullptr ? std::string(*text) : std::string();
}

}  // namespace

// The nodes belong to the tool bar and openUrl is kept by reference, so all of them must outlive
// the clicks subscribed here.
UserPageScheduler::UserPageScheduler(Node& loginPopup, Node& userInfoPopup, Node& loginButton, Node& userInfoButton,
                                     const UrlOpener& openUrl)
    : loginPopupGroup(&loginPopup), loginButtonGroup(&loginButton), userInfoGroup(&userInfoButton), openUrl_(openUrl) {
    buttonNameText = &userInfoButton.Get("Text");
    // DisplayUserInfo writes the name here unescaped, which is right only while this text reads no
    // markup.
    buttonNameText->text->richText = false;

    Node& title = Engine::Ui::Label(loginPopup, "Title", "Log in", 30);
    title.rect.At({0.5f, 1}).Pos({0, -16}).Size({500, 44});
    usernameInput = &Engine::Ui::MakeInput(loginPopup, "UsernameInput", "User name");
    usernameInput->node->rect.At({0.5f, 1}).Pos({0, -80}).Size({480, 60});
    usernameInput->characterLimit = 64;
    passwordInput = &Engine::Ui::MakeInput(loginPopup, "PasswordInput", "Password");
    passwordInput->node->rect.At({0.5f, 1}).Pos({0, -156}).Size({480, 60});
    passwordInput->password = true;
    passwordInput->characterLimit = 256;
    Engine::Button& login = Engine::Ui::MakeButton(loginPopup, "LoginButton", "Log in");
    login.node->rect.At({0.5f, 1}).Pos({0, -240}).Size({480, 64});
    login.onClick.Subscribe([this] { OnLoginButtonClicked(); });
    passwordInput->onSubmit.Subscribe([this](const std::string&) { OnLoginButtonClicked(); });
    Engine::Button& signUp = Engine::Ui::MakeButton(loginPopup, "RegisterButton", "Register");
    signUp.node->rect.At({0.5f, 1}).Pos({0, -320}).Size({480, 56});
    signUp.onClick.Subscribe([this] { OnRegisterButtonClicked(); });

    avatar = &Engine::Ui::Panel(userInfoPopup, "Avatar", Engine::Color::Hex(0x3A4A78));
    avatar->rect.At({0.5f, 1}).Pos({0, -24}).Size({AVATAR_SIZE, AVATAR_SIZE});
    avatar->image->raycastTarget = false;
    nameText = &Engine::Ui::Label(userInfoPopup, "Name", "", 30);
    nameText->rect.At({0.5f, 1}).Pos({0, -200}).Size({420, 50});
    nameText->text->bold = true;
    nameText->text->ellipsis = true;
}

// The stored manager is touched only if the game still holds that same one, since a replaced
// manager may be gone. Subscription 0 means that Start never subscribed.
UserPageScheduler::~UserPageScheduler() {
    if (net_ != nullptr && game != nullptr && game->netManager == net_ && identifyLoginSubscription_ != 0) {
        net_->onIdentifyLoginEvent.Unsubscribe(identifyLoginSubscription_);
    }
}

void UserPageScheduler::Start(GameScheduler& g, Uif::AnimationManager& a) {
    game = &g;
    anim = &a;
    post_ = std::make_unique<MainThreadPost>(g);
    loginButtonGroup->SetActive(true);
    Uif::Settables::HideAndDeactivate(*userInfoGroup);
    // The connection logs in with the remembered credentials by itself at
    // every connect; the page takes the user from that answer instead of
    // logging in a second time.
    net_ = g.netManager;
    if (net_ != nullptr) {
        const MainThreadPost::Poster post = post_->Get();
        // The answer is copied into the posted task, and the page is used only inside that task,
        // not in the callback itself.
        identifyLoginSubscription_ = net_->onIdentifyLoginEvent.Subscribe(
            [post, this](const Net::NetManager::IdentifyLogin& answer) {
                post([this, answer] { OnIdentifyLogin(answer); });
            });
    }

    // With a user already known, autoLoginWaiting_ stays false, so the answers of later connects
    // leave the shown user alone.
    if (!g.userObj.IsNull()) {
        DisplayUserInfo(g.userObj);
        return;
    }
    const Credentials remembered = g.GetCredentials();
    // Without a remembered user name there is nothing to log in with; the device only announces
    // itself, if it has an id.
    if (remembered.username.empty()) {
        if (!remembered.deviceId.empty() && g.serviceCalls != nullptr)
            g.serviceCalls->ClAppHandshake(remembered.deviceId);
        usernameInput->SetTextWithoutNotify("");
        passwordInput->SetTextWithoutNotify("");
        return;
    }
    usernameInput->SetTextWithoutNotify(remembered.username);
    passwordInput->SetTextWithoutNotify("");
    if (net_ == nullptr) return;
    // Set before the last answer is looked at, because OnIdentifyLogin returns at once while this
    // is false.
    autoLoginWaiting_ = true;
    // The connection may have identified before this level started.
    if (std::optional<Net::NetManager::IdentifyLogin> last = net_->LastIdentifyLogin()) OnIdentifyLogin(*last);
}

void UserPageScheduler::OnIdentifyLogin(const Net::NetManager::IdentifyLogin& answer) {
    // The same answer can come twice, through the subscription and through LastIdentifyLogin in
    // Start; whichever is handled first clears the flag and the second changes nothing.
    if (!autoLoginWaiting_ || !game->userObj.IsNull()) return;
    const Credentials now = game->GetCredentials();
    // An answer for credentials other than those remembered now (a log-in
    // from the pop-up meanwhile, or ones already forgotten) changes nothing.
    if (now.username.empty() || now.username != answer.userName || now.password != answer.password) return;
    std::optional<std::string> error = answer.error;
    if (!error) {
        // ReadUser is called only to see whether it throws. An answer it cannot read becomes an
        // error text and then takes the same way as an error from the service.
        try {
            Net::ServiceResults::ReadUser(answer.user);
        } catch (const std::exception& e) {
            error = "Unexpected answer to ClAppUserLogin: " + std::string(e.what());
            Systemf::Log::Warning(*error);
        }
    }
    if (!error) {
        autoLoginWaiting_ = false;
        LoggedIn(answer.user);
        return;
    }
    // Only a refusal forgets the log-in. After any other error autoLoginWaiting_ stays true, so
    // the answer of the next connect is still taken.
    if (IsCredentialsRejected(*error)) {
        Systemf::Log::Warning("The service refused the remembered log-in of " + answer.userName + ": it is forgotten");
        autoLoginWaiting_ = false;
        // The device id is kept; the user name and password are emptied.
        game->SetCredentials({now.deviceId, {}, {}});
        usernameInput->SetTextWithoutNotify("");
        return;
    }
    // The connection logs in again after its next connect.
    Systemf::Log::Info("The automatic log-in did not go through (" + *error +
                       "): tried again when the connection is back");
}

void UserPageScheduler::OnLoginButtonClicked() {
    if (game == nullptr || game->netManager == nullptr || game->serviceCalls == nullptr ||
        !game->netManager->Available() || !post_) {
        return;
    }
    const std::string username = usernameInput->Text();
    const std::string password = passwordInput->Text();
    // A user name of spaces is refused, but a password of spaces is sent, since spaces can be part
    // of a password.
    if (IsBlank(username) || password.empty()) return;
    const MainThreadPost::Poster post = post_->Get();
    // The name and password are captured as they were sent, so a success remembers those and not
    // what the player has typed in the fields since.
    game->serviceCalls->ClAppUserLogin(
        username, password, [post, this, username, password](std::optional<std::string> error, auto user) {
            post([this, username, password, failed = error.has_value(), tree = std::move(user.tree)] {
                if (failed) {
                    usernameInput->SetTextWithoutNotify("");
                    passwordInput->SetTextWithoutNotify("");
                    return;
                }
                game->SetCredentials({game->GetCredentials().deviceId, username, password});
                // The password stays only in the credentials, not in the hidden pop-up.
                passwordInput->SetTextWithoutNotify("");
                // Ends the wait for the connection's own log-in, so an answer still on its way
                // cannot replace this user.
                autoLoginWaiting_ = false;
                LoggedIn(tree);
            });
        });
}

// Keeping the user in the game is what lets the next level's Start show it without another log-in.
void UserPageScheduler::LoggedIn(const Jsonf::Value& user) {
    game->userObj = user;
    DisplayUserInfo(user);
}

void UserPageScheduler::DisplayUserInfo(const Jsonf::Value& user) {
    using namespace Uif::Settables;
    // Both are set in Start, so a call before it does nothing.
    if (anim == nullptr || !post_) return;  // not started
    TopToolBarScheduler::FadeOutAndDeactivate(*loginPopupGroup);
    loginButtonGroup->SetActive(false);
    // The button must be active before its group fades in.
    userInfoGroup->SetActive(true);
    Engine::Group& group = userInfoGroup->AddGroup();
    auto& s = anim->New(&group);
    FadeTo(s, group, 1, USER_FADE_DURATION, EsType::None);
    const std::string name = StringMember(user, "name");
    const std::string avatarUrl = StringMember(user, "avatarUrl");
    // The texts are set in a posted task that owns copies of both strings, so `user` need not
    // outlive this call.
    post_->Get()([this, name, avatarUrl] {
        nameText->text->text = Engine::EscapeMarkup(name);
        buttonNameText->text->text = name;  // plain text: no markup read
        if (!avatarUrl.empty()) ShowAvatar(avatarUrl);
    });
}

void UserPageScheduler::ShowAvatar(const std::string& url) {
    Net::WebCache* cache = Net::WebCache::instance;
    if (cache == nullptr) return;
    rawImageCutter = std::make_unique<Net::RawImageCutter>(*avatar, *cache);
    rawImageCutter->size = avatar->rect.sizeDelta;
    // Half the side makes the square a circle: 160 wide gives a radius of 80.
    rawImageCutter->borderRadius = AVATAR_SIZE / 2;
    // The page holds the only strong reference to this token. Asking for picture B while A still
    // loads replaces the token, so A's weak reference expires and its late result is dropped; the
    // same happens when the page is destroyed, which is why the callback tests it before anything
    // else.
    std::weak_ptr<char> request = pictureRequest_ = std::make_shared<char>(0);
    cache->LoadTexture(url, [this, request](Net::TextureLoadJob& job) {
        if (request.expired() || !rawImageCutter || !job.GetData()) return;
        game->avatarSprite = job.GetData();
        rawImageCutter->Cut(job.GetKey(), job.GetData());
    });
}

void UserPageScheduler::OnRegisterButtonClicked() {
    if (game == nullptr) return;
    // The page is derived from the service address chosen at the time of the click; an address
    // without a web site gives nothing to open.
    const std::optional<std::string> page = ServiceSitePage(ChosenServiceUrl(game->appConfig), "/register");
    if (!page) {
        Systemf::Log::Warning("The service address has no web site to register on");
        return;
    }
    OpenHttpsLink(openUrl_, *page, "registration page");
}

}  // namespace Lumavell::Levels::Toolbar
