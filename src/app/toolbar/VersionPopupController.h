#pragma once
// The version pop-up: the installed version, the five builds the service
// announces (Android, its beta and alpha, iOS and its beta), each a button
// to its download page. An Android build newer than this one bobs to catch
// the eye. Download pages open only as https addresses; with the regional
// endpoint chosen, the alpha's page moves from the main storage host (or
// the public bucket) to the regional one.

#include <string>

#include "app/GameScheduler.h"
#include "app/toolbar/HttpsLinkOpener.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "storage/VersionProto.h"
#include "toolkit/AnimationManager.h"

namespace Lumavell::Levels::Toolbar {

class VersionPopupController {
public:
    // Builds the pop-up's content inside `popup`.
    VersionPopupController(Engine::Node& popup, const UrlOpener& openUrl);
    ~VersionPopupController();
    VersionPopupController(const VersionPopupController&) = delete;
    VersionPopupController& operator=(const VersionPopupController&) = delete;

    void Init(GameScheduler& game, Uif::AnimationManager& anim) {
        game_ = &game;
        anim_ = &anim;
    }

    // The service's answer: the texts, bobbing for newer Android builds, the
    // addresses. An announced version without a build number is shown, and
    // is simply not newer.
    void ShowAnnounced(const Storage::Protos::Api::VersionProto& version, std::string_view installed);

    void OnAndroidVersionButtonClicked();
    void OnAndroidBetaVersionButtonClicked();
    void OnAndroidAlphaVersionButtonClicked();
    void OnIosVersionButtonClicked();
    void OnIosBetaVersionButtonClicked();

    // The scale-up-and-back loop of one text, for ever (until the level ends
    // or StopBobbing).
    void Bob(Engine::Node& text);
    void StopBobbing(Engine::Node& text);

    Engine::Node* installedVersionText = nullptr;
    Engine::Node* androidVersionText = nullptr;
    Engine::Node* androidBetaVersionText = nullptr;
    Engine::Node* androidAlphaVersionText = nullptr;
    Engine::Node* iosVersionText = nullptr;
    Engine::Node* iosBetaVersionText = nullptr;
    std::string androidUrl;
    std::string androidBetaUrl;
    std::string androidAlphaUrl;
    std::string iosUrl;
    std::string iosBetaUrl;

private:
    Engine::Node& Row(Engine::Node& popup, const char* name, const char* label, float y,
                      void (VersionPopupController::*click)());

    const UrlOpener& openUrl_;
    GameScheduler* game_ = nullptr;
    Uif::AnimationManager* anim_ = nullptr;
};

}  // namespace Lumavell::Levels::Toolbar
