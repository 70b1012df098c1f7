#pragma once
// Short messages to the player in one of two banners, for four seconds: every
// error logged (on the main thread at once, from other threads through the
// main-thread queue), every error the connection reports, and success notices.
//
// A banner is a node with a group (its opacity) and a text, placed so that
// its anchored position (0, 0) is where it shows. A hint slides down into
// place, stays four seconds and leaves upwards; a new hint in the same banner
// first sends the old one up and out.

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/Behaviour.h"
#include "engine/Graphic.h"
#include "engine/Group.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Levels {

// Held weakly: a banner whose node has gone shows nothing.
struct HintBanner {
    Uif::WeakRef<Engine::Group> group;
    Uif::WeakRef<Engine::Text> text;
    Uif::WeakRef<Engine::RectTransform> rect;

    // The node's group (made if missing) and the text of the node at
    // textPath below it ("" for the node's own text); throws naming a
    // missing node or text.
    static HintBanner FromNode(Engine::Node& node, std::string_view textPath = {});
};

// A behaviour of a level's user interface: it ends with the level.
class ErrorHintController : public Engine::Behaviour {
public:
    // The live controller, or null while no level with one runs.
    static ErrorHintController* instance;

    // Translates a network error text in the translation service's volatile
    // namespace and calls back (on any thread) with the text to show. Unset
    // until the translation service exists: errors are shown as they come.
    using Translator = std::function<void(const std::string& text, std::function<void(std::string)> done)>;
    static Translator translateVolatile;

    // Makes both banners transparent and starts listening to the log. Must
    // be made on the main thread.
    ErrorHintController(HintBanner errorBanner, HintBanner successBanner);
    ~ErrorHintController() override;
    ErrorHintController(const ErrorHintController&) = delete;
    ErrorHintController& operator=(const ErrorHintController&) = delete;

    // Main thread. Animated by AnimationManager::instance (shown at once
    // without one); nothing happens when the banner's node has gone. Only the
    // first line shows, and a long one is cut short.
    static void Hint(const HintBanner& banner, const std::string& message);
    void HintError(const std::string& message) { Hint(error, message); }
    void HintSuccess(const std::string& message) { Hint(success, message); }

    // Any thread: the connection's network-error event.
    static void OnNetError(const std::string& error);

    // Main thread: shows the message now, or, while no controller exists
    // (at start-up, before the first level), on the next one made. Only the
    // latest such message waits.
    static void HintErrorWhenShown(const std::string& message);
    // Main thread: HintErrorWhenShown of the message translated in the
    // volatile namespace (the answer through the main-thread queue), or as it
    // is while no translator is set. For texts made at run time, such as a
    // refused file's reason.
    static void HintErrorTranslated(const std::string& message);
    // Main thread: forgets the waiting message, when the run it was told in
    // ends before any controller showed it (it must not open a later run).
    static void DropPendingError();

    HintBanner error;
    HintBanner success;

private:
    static std::string& PendingError();

    int logSubscription_ = 0;
};

}  // namespace Lumavell::Levels
