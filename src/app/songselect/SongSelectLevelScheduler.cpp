/*
 * Runs the song selection level as a stack of pages. The constructor builds the scene, Start
 * initialises the pages and puts the song list at the bottom, and Push and Pop animate the change
 * between two neighbours. The back button is disabled during a change, and that flag also holds
 * off the Escape key and the settings button. Imported files arrive through an event, are handed
 * to the main thread and rebuild the stack from the song list up.
 */
#include "app/songselect/SongSelectLevelScheduler.h"

#include "app/TextTranslator.h"
#include "app/UiSettables.h"
#include "app/songselect/AppConfigPageScheduler.h"
#include "app/songselect/MidiDetailPageScheduler.h"
#include "app/songselect/MidiDirectPageScheduler.h"
#include "app/songselect/SongSelectPageScheduler.h"
#include "app/songselect/SynthConfigPageScheduler.h"
#include "app/toolbar/TopToolBarScheduler.h"
#include "engine/Ui.h"
#include "engine/UrlOpener.h"
#include "toolkit/Easing.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Node;
using Uif::EsType;

namespace {
// Set at the end of the constructor, so it never points to a level whose construction failed.
SongSelectLevelScheduler* current = nullptr;
}

// The game pointer is read before the services are moved, since members are initialised in the
// order of their declaration.
SongSelectLevelScheduler::SongSelectLevelScheduler(Engine::Application& application, SongSelectServices s)
    : app(application), game(s.game), anim(Uif::AnimationManager::instance), services(std::move(s)) {
    // Checked before BuildScene, which dereferences the catalogue for three of the pages.
    if (game == nullptr || services.catalogue == nullptr || anim == nullptr) {
        throw std::logic_error("the song selection level needs the application state, the catalogue and animations");
    }
    BuildScene();
    current = this;
}

SongSelectLevelScheduler::~SongSelectLevelScheduler() {
    *alive_ = false;
    // Both ids stay -1 until Start, so a level destroyed before it has nothing to unsubscribe.
    if (importSubscription_ >= 0) game->onMidiImportedEvent.Unsubscribe(importSubscription_);
    if (backSubscription_ >= 0) app.onBack.Unsubscribe(backSubscription_);
    // A newer level may have registered itself already; its pointer must not be cleared.
    if (current == this) current = nullptr;
}

SongSelectLevelScheduler* SongSelectLevelScheduler::Current() { return current; }

// The services come from a function that is called at each build of the level, so every new level
// gets a current set.
void SongSelectLevelScheduler::Register(Engine::Application& app, std::function<SongSelectServices()> services) {
    app.RegisterLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX, [services](Engine::Application& a) {
        a.Add(std::make_unique<SongSelectLevelScheduler>(a, services()));
    });
}

void SongSelectLevelScheduler::BuildScene() {
    app.scene.referenceSize = {1920, 1080};
    app.scene.matchHeight = true;
    Node& root = app.scene.root;
    Node& background = Engine::Ui::Panel(root, "Background", Engine::Color::Hex(0x0E1230));
    background.rect.Fill();
    backgroundImage = &background;
    pagesRoot = &root.AddChild("Pages");
    pagesRoot->rect.Fill();
    songSelectPage = std::make_unique<SongSelectPageScheduler>(*pagesRoot, *services.catalogue);
    midiDetailPage = std::make_unique<MidiDetailPageScheduler>(*pagesRoot, *services.catalogue);
    synthConfigPage = std::make_unique<SynthConfigPageScheduler>(*pagesRoot, services.audioOutput);
    appConfigPage = std::make_unique<AppConfigPageScheduler>(*pagesRoot, services.settings, services.audioOutput);
    midiDirectPage = std::make_unique<MidiDirectPageScheduler>(*pagesRoot, *services.catalogue);
    backButton = &Engine::Ui::MakeButton(root, "BackButton", TranslatedUiText("Back"));
    backButton->node->rect.At({0, 1}).Pos({40, -40}).Size({200, 80});
    backButton->onClick.Subscribe([this] { OnBackButtonClicked(); });
    toolBar = std::make_unique<Toolbar::TopToolBarScheduler>(root, Engine::OpenUrl);
    settingsButton = &toolBar->AddBarButton("SettingsButton", TranslatedUiText("Settings"));
    settingsButton->onClick.Subscribe([this] { OpenAppConfigPage(); });
}

void SongSelectLevelScheduler::Start() {
    // The stack must not be empty from here on, because the back button, Push and
    // OpenAppConfigPage all read its last entry unchecked.
    pageStack.push_back(songSelectPage.get());
    midiDetailPage->Init(*this);
    midiDetailPage->Disable();
    midiDetailPage->group->interactable = false;
    synthConfigPage->Init(*this);
    synthConfigPage->Disable();
    appConfigPage->Init(*this);
    appConfigPage->Disable();
    songSelectPage->Init(*this);
    songSelectPage->Enable();
    midiDetailPage->group->interactable = true;
    midiDirectPage->Init(*this);
    midiDirectPage->Disable();
    midiDirectPage->group->interactable = false;
    toolBar->Start(*game);
    std::weak_ptr<bool> alive = alive_;
    // Subscribed after the pages' Init calls, so an import never opens a page that is not set up.
    // The weak pointer lets the handler test the flag without keeping it alive.
    importSubscription_ = game->onMidiImportedEvent.Subscribe([this, alive](const std::string& path) {
        if (auto a = alive.lock(); a && *a) OnMidiImported(path);
    });
    // Escape (or a phone's back key) does what the back button does, when it may.
    backSubscription_ = app.onBack.Subscribe([this] {
        // Ignored while pages are moving and while something holds the input focus.
        if (backButton->IsInteractable() && app.events.Focused() == nullptr) OnBackButtonClicked();
    });
}

// The song list and the detail page are updated even while hidden; the directory and synth pages
// only while active.
void SongSelectLevelScheduler::Update(float dt) {
    songSelectPage->Update();
    midiDetailPage->Update();
    if (midiDirectPage->node->ActiveInHierarchy()) midiDirectPage->Update();
    if (synthConfigPage->node->ActiveInHierarchy()) synthConfigPage->Update(dt);
}

// The old page fades out while growing to double size, and the new one grows from nothing to full
// size. Neither takes input until the change ends, when only the new page does.
void SongSelectLevelScheduler::Push(Page& page) {
    using namespace Uif::Settables;
    DisableBackButton();
    Page* topPage = pageStack.back();
    pageStack.push_back(&page);
    topPage->group->interactable = false;
    auto& s = anim->New(topPage);
    FadeTo(s, *topPage->group, 0, PAGE_TRANSITION_DURATION, EsType::CubicOut);
    ScaleTo(s, topPage->node->rect, {2, 2, 2}, PAGE_TRANSITION_DURATION, EsType::CubicOut);
    FadeFromTo(s, *page.group, 0, 1, PAGE_TRANSITION_DURATION, EsType::CubicOut);
    ScaleFromTo(s, page.node->rect, {0, 0, 0}, {1, 1, 1}, PAGE_TRANSITION_DURATION, EsType::CubicOut);
    // The old page is disabled only after the animation, or it would vanish at once instead of
    // fading. Keeping a reference to the page is fine for the level's own pages, which live as
    // long as the level.
    s.Then().Call([this, topPage, &page] {
        topPage->Disable();
        EnableBackButton();
        page.group->interactable = true;
    });
    page.Enable();
}

// Mirrors Push: the top page shrinks away and the one below returns from double size.
void SongSelectLevelScheduler::Pop() {
    using namespace Uif::Settables;
    if (pageStack.size() < 2) return;  // the song list stays
    DisableBackButton();
    Page* topPage = pageStack.back();
    pageStack.pop_back();
    Page* page = pageStack.back();
    topPage->group->interactable = false;
    // Push disabled this page when it was covered, so it has to be enabled again for its fade-in
    // to show.
    page->Enable();
    auto& s = anim->New(topPage);
    FadeTo(s, *topPage->group, 0, PAGE_TRANSITION_DURATION, EsType::CubicOut);
    ScaleTo(s, topPage->node->rect, {0, 0, 0}, PAGE_TRANSITION_DURATION, EsType::CubicOut);
    FadeFromTo(s, *page->group, 0, 1, PAGE_TRANSITION_DURATION, EsType::CubicOut);
    ScaleFromTo(s, page->node->rect, {2, 2, 2}, {1, 1, 1}, PAGE_TRANSITION_DURATION, EsType::CubicOut);
    s.Then().Call([this, topPage, page] {
        topPage->Disable();
        EnableBackButton();
        page->group->interactable = true;
    });
}

void SongSelectLevelScheduler::OpenMidiDirectPage() { Push(*midiDirectPage); }

// The top page decides what going back means; the level does not pop by itself.
void SongSelectLevelScheduler::OnBackButtonClicked() { pageStack.back()->Back(); }

void SongSelectLevelScheduler::OpenAppConfigPage() {
    // Not twice, and not while pages are moving (as Back).
    if (pageStack.back() == appConfigPage.get() || !backButton->interactable) return;
    Push(*appConfigPage);
}

void SongSelectLevelScheduler::EnableBackButton() { backButton->interactable = true; }
void SongSelectLevelScheduler::DisableBackButton() { backButton->interactable = false; }

// May be called from any thread, so it touches no page here and queues the work for the main
// thread. The path is copied into the task because the caller's string may be gone by then.
void SongSelectLevelScheduler::OnMidiImported(const std::string& filePath) {
    std::weak_ptr<bool> alive = alive_;
    game->ExecuteOnMain([this, alive, filePath] {
        // Tested again because the level can be destroyed between queuing and running.
        if (auto a = alive.lock(); !a || !*a) return;
        // Closes pages without animation, down to the song list. A stack of list, detail and synth
        // becomes just the list, and the Push below makes it list and detail.
        while (pageStack.size() > 1) {
            Page* top = pageStack.back();
            anim->Clear(top);
            top->Disable();
            pageStack.pop_back();
        }
        SongCatalogue& res = *services.catalogue;
        // The selection is set before Push, which enables the detail page, so that page can find
        // the new piece already selected.
        selectedAlbumId(res.LocalMidiAlbumId());
        selectedSongId(res.LocalMidiSongId());
        selectedMidiId(filePath);
        Push(*midiDetailPage);
    });
}

}  // namespace Lumavell::Levels::SongSelect
