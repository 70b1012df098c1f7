/*
 * Builds the bar at the top right with its four pop-ups, and keeps the connection state shown. The
 * constructor only makes nodes and collects their source texts; Start must follow, as it supplies
 * the game, the animation manager and the poster that brings answers back to the main thread. A
 * status change runs from the net manager's event through PostStatus to ShowStatus. Clicks on the
 * bar go through TogglePopup, which closes the other pop-ups before it opens one, and the link
 * buttons end in OpenHttpsLink.
 */
#include "app/toolbar/TopToolBarScheduler.h"

#include "app/ServiceSite.h"
#include "app/TextTranslator.h"
#include "app/UiSettables.h"
#include "app/toolbar/ConnectionStateText.h"
#include "app/toolbar/UserPageScheduler.h"
#include "app/toolbar/VersionPopupController.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "net/NetManager.h"
#include "net/ServiceCalls.h"
#include "toolkit/Easing.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Toolbar {

using Engine::Node;
using Uif::EsType;

namespace {

constexpr float BAR_HEIGHT = 36;
constexpr float BAR_SPACING = 10;
constexpr float POPUP_MARGIN = 20;

const char* StatusName(Net::NetStatus status) {
    switch (status) {
        case Net::NetStatus::ONLINE: return "ONLINE";
        case Net::NetStatus::OFFLINE: return "OFFLINE";
        case Net::NetStatus::CONNECTING: return "CONNECTING";
    }
    return "UNKNOWN";
}

Node& Popup(Node& parent, const char* name, Engine::Vec2 size) {
    Node& popup = Engine::Ui::Panel(parent, name, Engine::Color::Hex(0x262B40));
    // Placed off its shown position by HIDE_SHIFT, so that the first ActivateAndFadeIn has a
    // distance to slide.
    popup.rect.At({1, 1}).Pos(TopToolBarScheduler::SHOWN_POSITION + TopToolBarScheduler::HIDE_SHIFT).Size(size);
    popup.AddGroup();
    return popup;
}

}  // namespace

std::string_view TopToolBarScheduler::InstalledVersion() { return LUMAVELL_APP_VERSION; }

TopToolBarScheduler::TopToolBarScheduler(Node& root, UrlOpener opener) : openUrl(std::move(opener)) {
    node = &root.AddChild("ToolBar");
    node->rect.Fill();
    Node& bar = node->AddChild("Bar");
    bar.rect.At({1, 1}).Pos({-POPUP_MARGIN, -2}).Size({1400, BAR_HEIGHT});

    // Right to left: the log-in button and, in its place once logged in, the
    // user's; social; version; the connection state.
    Engine::Button& login = AddBarButton("LoginButton", "Log in");
    login.onClick.Subscribe([this] { OnLoginButtonClicked(); });
    Engine::Button& user = Engine::Ui::MakeButton(bar, "UserButton", "");
    // Copies the log-in button's place and is not added to barSlots_, so the two share one slot
    // and the buttons that follow are not pushed further left.
    user.node->rect = login.node->rect;
    user.node->Get("Text").text->fontSize = 20;
    user.onClick.Subscribe([this] { OnUserInfoButtonClicked(); });
    user.node->AddGroup();
    user.node->SetActive(false);
    AddBarButton("SocialButton", "Community").onClick.Subscribe([this] { OnSocialButtonClicked(); });
    AddBarButton("VersionButton", "Version").onClick.Subscribe([this] { OnVersionButtonClicked(); });
    rttText = &Engine::Ui::Label(bar, "RttText", TranslatedUiText("Offline"), 22, Engine::TextAlign::MiddleRight);
    rttText->text->color = {1, 1, 1, 0.75f};
    rttText->text->raycastTarget = false;
    float x = 0;
    for (Node* slot : barSlots_) x += slot->rect.sizeDelta.x + BAR_SPACING;
    rttText->rect.At({1, 0.5f}).Pos({-x, 0}).Size({170, BAR_HEIGHT});
    // Registered as a slot too, so a button added later through AddBarButton stands to the left of
    // the state text instead of over it.
    barSlots_.push_back(rttText);

    // The pop-ups hang from the top right, under the bar.
    Node& popups = node->AddChild("Popups");
    popups.rect.Fill(0, 0, POPUP_MARGIN, 0);
    versionPopupGroup = &Popup(popups, "VersionPopup", {640, 470});
    userInfoPopupGroup = &Popup(popups, "UserInfoPopup", {460, 260});
    socialPopupGroup = &Popup(popups, "SocialPopup", {460, 300});
    loginPopupGroup = &Popup(popups, "LoginPopup", {560, 420});

    versionPopup = std::make_unique<VersionPopupController>(*versionPopupGroup, openUrl);
    userPage = std::make_unique<UserPageScheduler>(*loginPopupGroup, *userInfoPopupGroup, *login.node, *user.node,
                                                   openUrl);

    Node& title = Engine::Ui::Label(*socialPopupGroup, "Title", "Community", 30);
    title.rect.At({0.5f, 1}).Pos({0, -20}).Size({400, 44});
    float y = -80;
    auto link = [&](const char* name, const char* label, void (TopToolBarScheduler::*click)()) {
        Engine::Button& b = Engine::Ui::MakeButton(*socialPopupGroup, name, label);
        b.node->rect.At({0.5f, 1}).Pos({0, y}).Size({400, 56});
        // The click handler outlives this constructor, so it copies the member pointer; only the
        // layout position y is shared by reference between the calls.
        b.onClick.Subscribe([this, click] { (this->*click)(); });
        // Buttons are 56 high and 68 apart, which leaves gaps of 12: y runs -80, -148, -216.
        y -= 68;
    };
    link("WebsiteButton", "Web site", &TopToolBarScheduler::OnGoToWebsiteButtonClicked);
    link("ChatGroupButton", "Chat group", &TopToolBarScheduler::OnChatGroupButtonClicked);
    link("ChatServerButton", "Chat server", &TopToolBarScheduler::OnChatServerButtonClicked);

    // Every text the bar and its pop-ups were built with is an interface
    // text as written (the state text is shown by ShowStatus): kept with its
    // source, so that a language chosen later starts from it.
    std::vector<Node*> open{node};
    // Walks the whole tree under the bar's node, so it has to come after every pop-up and link is
    // built; a text made later is not retranslated from here. Nodes with empty text, such as the
    // user button's label at this point, are left out.
    while (!open.empty()) {
        Node* n = open.back();
        open.pop_back();
        for (const auto& child : n->Children()) open.push_back(child.get());
        if (n == rttText || !n->text || n->text->text.empty()) continue;
        texts_.push_back({Uif::WeakRef<Engine::Text>(*n->text), n->text->text});
    }
    RetranslateTexts();
}

void TopToolBarScheduler::RetranslateTexts() {
    for (const auto& [text, src] : texts_) {
        // Translates from the stored source rather than the shown text, which may already be in
        // another language. The weak reference skips texts whose nodes are gone.
        if (Engine::Text* shown = text.Get()) shown->text = TranslatedUiText(src);
    }
    // Before Start there is no status to show, and the label keeps the text the constructor gave
    // it.
    if (game != nullptr) ShowStatus(net_ != nullptr ? net_->Status() : Net::NetStatus::OFFLINE);
}

TopToolBarScheduler::~TopToolBarScheduler() {
    // The connection may already be gone with the application's services
    // (they clear the scheduler's pointer then).
    if (net_ != nullptr && game != nullptr && game->netManager == net_ && statusSubscription_ != 0) {
        net_->onNetStatusChangedEvent.Unsubscribe(statusSubscription_);
    }
}

Engine::Button& TopToolBarScheduler::AddBarButton(std::string name, const std::string& label, float width) {
    Node& bar = node->Get("Bar");
    float x = 0;
    // Sums the widths and gaps of the slots so far: two slots of 150 would give x = 2 * (150 + 10)
    // = 320, placing the new button 320 left of the bar's right edge.
    for (Node* slot : barSlots_) x += slot->rect.sizeDelta.x + BAR_SPACING;
    Engine::Button& button = Engine::Ui::MakeButton(bar, std::move(name), label);
    button.node->rect.At({1, 0.5f}).Pos({-x, 0}).Size({width, BAR_HEIGHT});
    button.node->Get("Text").text->fontSize = 20;
    barSlots_.push_back(button.node);
    return button;
}

void TopToolBarScheduler::Start(GameScheduler& g) {
    game = &g;
    anim = Uif::AnimationManager::instance;
    post_ = std::make_unique<MainThreadPost>(g);
    for (Node* popup : {versionPopupGroup, userInfoPopupGroup, socialPopupGroup, loginPopupGroup}) {
        // Has to happen before the first click: TogglePopup would take a pop-up that is still
        // visible for an open one and close it.
        Uif::Settables::HideAndDeactivate(*popup);
    }
    versionPopup->Init(g, *anim);
    // Made once here, so that status changes from any thread only copy it.
    statusPost_ = post_->Get();
    net_ = g.netManager;
    if (net_ != nullptr) {
        // Subscribes before reading the current status, so a change between the two is still
        // posted and shown. The handler holds its own copy of the poster and reads no member on
        // the calling thread.
        statusSubscription_ = net_->onNetStatusChangedEvent.Subscribe(
            [post = statusPost_, this](Net::NetStatus status) { PostStatus(this, post, status); });
        ShowStatus(net_->Status());
    } else {
        ShowStatus(Net::NetStatus::OFFLINE);
    }
    userPage->Start(g, *anim);
}

void TopToolBarScheduler::OnNetStatusChanged(Net::NetStatus status) {
    if (statusPost_) PostStatus(this, statusPost_, status);
}

// May run on a network thread, so it only passes self along without reading through it. The label
// is touched inside the posted action, which the poster drops once this object or its level has
// gone.
void TopToolBarScheduler::PostStatus(TopToolBarScheduler* self, const MainThreadPost::Poster& post,
                                     Net::NetStatus status) {
    Systemf::Log::Info(std::string("Net status ") + StatusName(status));
    post([self, status] { self->ShowStatus(status); });
}

void TopToolBarScheduler::ShowStatus(Net::NetStatus status) {
    // The round trip is read when the status is shown, not when it changed; without a net manager
    // it counts as 0, not measured.
    const ConnectionStateText state = GetConnectionStateText(status, net_ != nullptr ? net_->Rtt() : 0);
    // A translation that arrives after the state has changed again is dropped.
    const std::uint64_t ticket = ++statusTicket_;
    // The ticket has already moved on here, so a late translation of "Connecting" cannot overwrite
    // a round trip shown since.
    if (!state.translated) {
        rttText->text->text = state.text;
        return;
    }
    // Shows what is at hand at once; the translator's answer may replace it later.
    rttText->text->text = TranslatedUiText(state.text);
    if (!TextTranslator::translate || !post_) return;
    const MainThreadPost::Poster post = post_->Get();
    TextTranslator::translate(state.text, TextTranslator::UI_NAMESPACE,
                              [post, this, ticket, src = state.text](std::string answer) {
                                  post([this, ticket, src, answer = std::move(answer)] {
                                      if (ticket != statusTicket_) return;
                                      // An answer equal to the source is the interface's own text
                                      // and is shown as it is; any other answer is escaped, so
                                      // that markup characters in it are not read as formatting.
                                      rttText->text->text = answer == src ? answer : Engine::EscapeMarkup(answer);
                                  });
                              });
}

void TopToolBarScheduler::FadeOutAndDeactivate(Node& popup) {
    using namespace Uif::Settables;
    Engine::Group& group = popup.AddGroup();
    // Returns early for a pop-up that is already hidden, which lets TogglePopup call this on all
    // the others without checking them.
    if (!IsVisible(group) || Uif::AnimationManager::instance == nullptr) return;
    auto& s = Uif::AnimationManager::instance->New(&group);
    FadeTo(s, group, 0, TRANSITION_DURATION, EsType::None);
    ShiftTo(s, popup.rect, HIDE_SHIFT, TRANSITION_DURATION, EsType::CubicIn);
    // Deactivated only after the fade and the slide; done earlier, the pop-up would vanish at
    // once.
    s.Then().Deactivate(popup);
}

void TopToolBarScheduler::ActivateAndFadeIn(Node& popup) {
    using namespace Uif::Settables;
    Engine::Group& group = popup.AddGroup();
    if (Uif::AnimationManager::instance == nullptr) return;
    auto& s = Uif::AnimationManager::instance->New(&group);
    // Comes first because FadeOutAndDeactivate and Start leave the pop-up inactive.
    s.Activate(popup);
    FadeTo(s, group, 1, TRANSITION_DURATION, EsType::None);
    MoveTo(s, popup.rect, SHOWN_POSITION, TRANSITION_DURATION, EsType::CubicOut);
}

void TopToolBarScheduler::TogglePopup(Node& popup) {
    if (Uif::Settables::IsVisible(popup.AddGroup())) {
        FadeOutAndDeactivate(popup);
        return;
    }
    for (Node* other : {versionPopupGroup, userInfoPopupGroup, socialPopupGroup, loginPopupGroup}) {
        if (other != &popup) FadeOutAndDeactivate(*other);
    }
    ActivateAndFadeIn(popup);
}

void TopToolBarScheduler::OnVersionButtonClicked() {
    // Checked here as well as in TogglePopup, so that a click that closes the pop-up does not also
    // start a version check.
    if (Uif::Settables::IsVisible(versionPopupGroup->AddGroup())) {
        FadeOutAndDeactivate(*versionPopupGroup);
        return;
    }
    TogglePopup(*versionPopupGroup);
    versionPopup->installedVersionText->text->text = std::string(InstalledVersion());
    if (game == nullptr || game->serviceCalls == nullptr || !post_) return;
    // Taken at the click, so the answer is tied to the level running now and is dropped if another
    // has replaced it.
    const MainThreadPost::Poster post = post_->Get();
    game->serviceCalls->ClAppCheckVersion([post, this](std::optional<std::string> error, auto version) {
        // A failure is only logged: the pop-up stays open with the installed version and whatever
        // it showed of the announced one.
        if (error) {
            Systemf::Log::Error("The version check failed: " + *error);
            return;
        }
        post([this, version = std::move(version)] { versionPopup->ShowAnnounced(version, InstalledVersion()); });
    });
}

void TopToolBarScheduler::OnUserInfoButtonClicked() { TogglePopup(*userInfoPopupGroup); }
void TopToolBarScheduler::OnSocialButtonClicked() { TogglePopup(*socialPopupGroup); }
void TopToolBarScheduler::OnLoginButtonClicked() { TogglePopup(*loginPopupGroup); }

void TopToolBarScheduler::OpenLink(std::string_view url, std::string_view what) { OpenHttpsLink(openUrl, url, what); }

void TopToolBarScheduler::OnGoToWebsiteButtonClicked() {
    if (game == nullptr) return;
    // The web site follows from the service address in use, so choosing another service changes
    // where this button leads.
    const std::optional<std::string> site = ServiceSiteAddress(ChosenServiceUrl(game->appConfig));
    if (!site) {
        Systemf::Log::Warning("The service address has no web site");
        return;
    }
    OpenLink(*site, "web site");
}

// Reads the link from the configuration at each click and leaves the https check to OpenHttpsLink.
void TopToolBarScheduler::OnChatGroupButtonClicked() {
    if (game != nullptr) OpenLink(game->appConfig.chatGroupUrl, "chat group link");
}

void TopToolBarScheduler::OnChatServerButtonClicked() {
    if (game != nullptr) OpenLink(game->appConfig.chatServerUrl, "chat server link");
}

}  // namespace Lumavell::Levels::Toolbar
