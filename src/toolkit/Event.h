#pragma once
// A list of handlers raised on the main thread. Handlers may subscribe and
// unsubscribe while the event is being raised: a removed handler is skipped at
// once, and one added meanwhile is first called on the next raise, so the list
// never moves under the handler that is running.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace Uif {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Returns an id for Unsubscribe; ids are never 0.
    int Subscribe(Handler handler) {
        int id = nextId_++;
        (raising_ > 0 ? added_ : handlers_).push_back({id, std::move(handler)});
        return id;
    }

    void Unsubscribe(int id) {
        for (Entry& e : handlers_) {
            if (e.id == id) e.id = 0;
        }
        std::erase_if(added_, [id](const Entry& e) { return e.id == id; });
        if (raising_ == 0) Compact();
    }

    bool HasSubscribers() const {
        for (const Entry& e : handlers_) {
            if (e.id != 0) return true;
        }
        return !added_.empty();
    }

    void Raise(Args... args) {
        struct Depth {
            Event& event;
            explicit Depth(Event& e) : event(e) { ++event.raising_; }
            ~Depth() {
                if (--event.raising_ == 0) event.Compact();
            }
        } depth(*this);
        std::size_t count = handlers_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (handlers_[i].id != 0) handlers_[i].handler(args...);
        }
    }

private:
    struct Entry {
        int id;
        Handler handler;
    };

    void Compact() {
        std::erase_if(handlers_, [](const Entry& e) { return e.id == 0; });
        for (Entry& e : added_) handlers_.push_back(std::move(e));
        added_.clear();
    }

    std::vector<Entry> handlers_;
    std::vector<Entry> added_;
    int nextId_ = 1;
    int raising_ = 0;
};

}  // namespace Uif
