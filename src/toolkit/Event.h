#pragma once
// A list of handlers raised on the main thread, in subscription order: the
// widgets' change and click notifications, the application's lifecycle and
// the animation clock. Handlers may subscribe and unsubscribe while the event
// is being raised: a removed handler is skipped at once, even later in the
// same raise, and one added meanwhile is first called on the next raise. The
// list is never resized while a handler runs, so the running function object
// stays where it is.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace Uif {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    // A copied event starts with no handlers: a node cloned from a template
    // gets its handlers from the code that instantiated it, never the
    // prototype's (whose handlers would point at the prototype).
    Event(const Event&) {}
    Event& operator=(const Event&) { return *this; }

    // Returns an id for Unsubscribe; ids are never 0.
    int Subscribe(Handler handler) {
        (raising_ > 0 ? added_ : handlers_).push_back({++lastId_, true, std::move(handler)});
        return lastId_;
    }
    // Shorthand for the common case of one handler added while building a screen.
    Event& operator+=(Handler handler) {
        Subscribe(std::move(handler));
        return *this;
    }
    void Unsubscribe(int id) {
        for (auto* list : {&handlers_, &added_})
            for (Entry& entry : *list)
                if (entry.id == id) entry.alive = false;
        Compact();
    }
    void Clear() {
        for (auto* list : {&handlers_, &added_})
            for (Entry& entry : *list) entry.alive = false;
        Compact();
    }
    bool HasSubscribers() const {
        for (auto* list : {&handlers_, &added_})
            for (const Entry& entry : *list)
                if (entry.alive) return true;
        return false;
    }

    void Invoke(Args... args) {
        ++raising_;
        struct Done {
            Event* event;
            ~Done() {
                if (--event->raising_ == 0) event->Compact();
            }
        } done{this};
        for (std::size_t i = 0; i < handlers_.size(); ++i)
            if (handlers_[i].alive) handlers_[i].handler(args...);
    }

private:
    struct Entry {
        int id;
        bool alive;
        Handler handler;
    };

    void Compact() {
        if (raising_ > 0) return;
        std::erase_if(handlers_, [](const Entry& e) { return !e.alive; });
        for (Entry& entry : added_)
            if (entry.alive) handlers_.push_back(std::move(entry));
        added_.clear();
    }

    std::vector<Entry> handlers_;
    std::vector<Entry> added_;
    int lastId_ = 0;
    int raising_ = 0;
};

}  // namespace Uif
