#pragma once
// A list of listeners raised in subscription order. Used for the widgets'
// change and click notifications and the application's lifecycle events.

#include <functional>
#include <utility>
#include <vector>

namespace Lumavell::Engine {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    Event() = default;
    // A copied event starts with no listeners: a node cloned from a template
    // gets its handlers from the code that instantiated it, never the prototype's.
    Event(const Event&) {}
    Event& operator=(const Event&) { return *this; }

    int Subscribe(Listener listener) {
        (invoking_ ? pending_ : listeners_).push_back({++lastId_, true, std::move(listener)});
        return lastId_;
    }
    // Shorthand for the common case of one handler added while building a screen.
    Event& operator+=(Listener listener) {
        Subscribe(std::move(listener));
        return *this;
    }
    void Unsubscribe(int id) {
        for (auto* list : {&listeners_, &pending_})
            for (auto& entry : *list)
                if (entry.id == id) entry.alive = false;
        Compact();
    }
    void Clear() {
        for (auto* list : {&listeners_, &pending_})
            for (auto& entry : *list) entry.alive = false;
        Compact();
    }
    bool Empty() const {
        for (auto* list : {&listeners_, &pending_})
            for (auto& entry : *list)
                if (entry.alive) return false;
        return true;
    }

    // Listeners added while raising run from the next Invoke on; a listener
    // removed while raising is not called again, even later in the same raise.
    void Invoke(Args... args) {
        ++invoking_;
        struct Done {
            Event* e;
            ~Done() {
                if (--e->invoking_ == 0) e->Compact();
            }
        } done{this};
        for (std::size_t i = 0; i < listeners_.size(); ++i)
            if (listeners_[i].alive) listeners_[i].listener(args...);
    }

private:
    struct Entry {
        int id;
        bool alive;
        Listener listener;
    };
    // The list is never resized while a listener runs, so the running
    // function object stays where it is.
    void Compact() {
        if (invoking_) return;
        std::erase_if(listeners_, [](const Entry& e) { return !e.alive; });
        for (auto& entry : pending_)
            if (entry.alive) listeners_.push_back(std::move(entry));
        pending_.clear();
    }
    std::vector<Entry> listeners_;
    std::vector<Entry> pending_;
    int lastId_ = 0;
    int invoking_ = 0;
};

}  // namespace Lumavell::Engine
