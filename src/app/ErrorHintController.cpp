/*
 * Turns error texts into banner hints on the main thread. Log entries, network errors and start-up
 * messages arrive by different ways, are translated where that applies, and meet in one routine
 * that animates a banner. The static instance pointer links callbacks to the current controller,
 * so a callback that outlives its level finds null or the newer controller instead of a dead one.
 * A single static string holds a message told before a controller exists.
 */
#include "app/ErrorHintController.h"

#include <stdexcept>
#include <utility>

#include "app/GameScheduler.h"
#include "app/UiSettables.h"
#include "toolkit/AnimationManager.h"
#include "toolkit/Easing.h"
#include "toolkit/HintText.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels {

ErrorHintController* ErrorHintController::instance = nullptr;
ErrorHintController::Translator ErrorHintController::translateVolatile;

namespace {

constexpr float FADE_TIME = 0.1f;
constexpr float SHOW_TIME = 4;
constexpr Engine::Vec2 LEAVE_SHIFT{0, 10};

// Without a line break find gives npos, and substr then takes the whole text.
std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

// Runs on the main thread, whenever the controller of the moment exists.
void ShowError(const std::string& message) {
    if (ErrorHintController::instance != nullptr) ErrorHintController::instance->HintError(message);
}

// Without a scheduler there is no queue, and the action is dropped.
void PostToMain(std::function<void()> action) {
    if (GameScheduler::instance != nullptr) GameScheduler::instance->ExecuteOnMain(std::move(action));
}

}  // namespace

HintBanner HintBanner::FromNode(Engine::Node& node, std::string_view textPath) {
    Engine::Node& textNode = textPath.empty() ? node : node.Get(textPath);
    if (!textNode.text) throw std::runtime_error("Hint banner \"" + textNode.Path() + "\" has no text");
    return {Uif::WeakRef(node.AddGroup()), Uif::WeakRef(*textNode.text), Uif::WeakRef(node.rect)};
}

ErrorHintController::ErrorHintController(HintBanner errorBanner, HintBanner successBanner)
    : error(errorBanner), success(successBanner) {
    for (const HintBanner* banner : {&error, &success})
        if (Engine::Group* group = banner->group.Get()) group->alpha = 0;
    // The listener holds no pointer to this controller: log entries from other
    // threads may still be delivered while it is being destroyed.
    std::thread::id mainThread = std::this_thread::get_id();
    logSubscription_ = Systemf::Log::Subscribe([mainThread](const Systemf::LogEntry& entry) {
        if (entry.level != Systemf::LogLevel::Error) return;
        std::string line = FirstLine(entry.text);
        if (std::this_thread::get_id() == mainThread) {
            ShowError(line);
        } else {
            // The line is captured by value because the action runs after this log call has
            // returned.
            PostToMain([line] { ShowError(line); });
        }
    });
    instance = this;
    // A message left from before this controller is shown once, then cleared so that the next
    // level's controller does not repeat it.
    if (!PendingError().empty()) {
        HintError(PendingError());
        PendingError().clear();
    }
}

std::string& ErrorHintController::PendingError() {
    static std::string pending;
    return pending;
}

void ErrorHintController::HintErrorWhenShown(const std::string& message) {
    if (instance != nullptr) {
        instance->HintError(message);
    } else {
        PendingError() = message;
    }
}

void ErrorHintController::HintErrorTranslated(const std::string& message) {
    if (!translateVolatile) {
        HintErrorWhenShown(message);
        return;
    }
    translateVolatile(message, [](std::string translated) {
        // The translator may answer on any thread, so the answer is queued. Whether a controller
        // exists is decided when the queued action runs, not when the translation was asked for.
        PostToMain([translated = std::move(translated)] { HintErrorWhenShown(translated); });
    });
}

void ErrorHintController::DropPendingError() { PendingError().clear(); }

ErrorHintController::~ErrorHintController() {
    Systemf::Log::Unsubscribe(logSubscription_);
    // A newer controller may already have put itself here, and its pointer must survive the end of
    // the older one.
    if (instance == this) instance = nullptr;
    // The banners' sequences animate nodes that may go with this controller.
    if (Uif::AnimationManager::instance != nullptr) {
        Uif::AnimationManager::instance->Clear(error.group.Address());
        Uif::AnimationManager::instance->Clear(success.group.Address());
    }
}

void ErrorHintController::Hint(const HintBanner& banner, const std::string& fullMessage) {
    using namespace Uif::Settables;
    using Uif::EsType;
    Engine::Group* group = banner.group.Get();
    Engine::Text* text = banner.text.Get();
    Engine::RectTransform* rect = banner.rect.Get();
    // Quietly: logging here would come straight back as another hint.
    if (group == nullptr || text == nullptr || rect == nullptr) return;
    // Messages quote files, settings and the network: one banner line at most.
    const std::string message = Systemf::BoundHintText(fullMessage);
    Uif::AnimationManager* animations = Uif::AnimationManager::instance;
    // Without animations no timer runs, so the message stays up after this call.
    if (animations == nullptr) {
        text->text = message;
        group->alpha = 1;
        return;
    }
    Uif::AnimationSequence& s = animations->New(group);
    // A hint still on screen leaves first. The new text is set inside the sequence, after that
    // exit, so the old banner does not change its words while fading.
    if (IsVisible(*group)) {
        FadeOut(s, *group, FADE_TIME, EsType::None);
        ShiftTo(s, *rect, LEAVE_SHIFT, FADE_TIME, EsType::CubicIn);
        s.Then();
    }
    s.Set(GetStringSettable(*text), message);
    FadeIn(s, *group, FADE_TIME, EsType::None);
    // The target is the fixed resting place, not a relative shift, so the offset left by an
    // earlier exit does not add up from hint to hint.
    MoveTo(s, *rect, {0, 0}, FADE_TIME, EsType::CubicOut);
    s.Wait(SHOW_TIME);
    FadeOut(s, *group, FADE_TIME, EsType::None);
    ShiftTo(s, *rect, LEAVE_SHIFT, FADE_TIME, EsType::CubicIn);
}

void ErrorHintController::OnNetError(const std::string& error) {
    // Queued before anything else so that translateVolatile is read on the main thread. The answer
    // is queued again, as it may come from another thread. With no controller by then the error is
    // dropped, not kept for the next level as HintErrorWhenShown would.
    PostToMain([error] {
        if (!translateVolatile) {
            ShowError(error);
            return;
        }
        translateVolatile(error, [](std::string translated) {
            PostToMain([translated = std::move(translated)] { ShowError(translated); });
        });
    });
}

}  // namespace Lumavell::Levels
