#pragma once
// The browser's lock manager and broadcast channel as the pages of one browser profile share them: one
// lock, a line of waiting requests, stealing, and messages to every other page. Like the browser, it
// answers later: answers are tasks that run when the test calls run().

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/editor_lock.h"

namespace korvel::testing {

class FakeEditorLock;

class LockBroker {
  public:
    // Runs the queued answers, and those they queue in turn, until none is left.
    void run() {
        while (!tasks_.empty()) {
            auto [page, task] = std::move(tasks_.front());
            tasks_.pop_front();
            const bool open = std::find(pages.begin(), pages.end(), page) != pages.end();
            if (open) task();  // a closed page hears nothing
        }
    }

    std::vector<FakeEditorLock*> pages;
    FakeEditorLock* holder = nullptr;
    std::deque<FakeEditorLock*> waiting;

  private:
    friend class FakeEditorLock;
    void post(FakeEditorLock* page, std::function<void()> task) {
        tasks_.emplace_back(page, std::move(task));
    }
    void grantNext();

    std::deque<std::pair<FakeEditorLock*, std::function<void()>>> tasks_;
};

class FakeEditorLock final : public EditorLock {
  public:
    explicit FakeEditorLock(LockBroker& broker, bool supported = true)
        : broker_(broker), supported_(supported) {
        broker_.pages.push_back(this);
    }
    // The page closes: the browser releases its lock and drops its waiting request.
    ~FakeEditorLock() override {
        std::erase(broker_.pages, this);
        std::erase(broker_.waiting, this);
        if (broker_.holder == this) {
            broker_.holder = nullptr;
            broker_.grantNext();
        }
    }

    bool supported() const override { return supported_; }
    void listen(Handlers handlers) override { handlers_ = std::move(handlers); }
    // One lock is modelled: the choice of drawing is only recorded.
    void select(const std::string& name) override {
        selected = name;
        log.push_back("select " + name);
    }
    std::string selected;

    void request(Request kind) override {
        const int ticket = ++lastTicket_;
        pending_ = ticket;
        switch (kind) {
            case Request::IfAvailable:
                log.push_back("if-available");
                if (!broker_.holder) {
                    grant(ticket);
                } else {
                    broker_.post(this, [this, ticket] {
                        if (ticket != pending_) return;
                        pending_ = 0;
                        if (handlers_.refused) handlers_.refused();
                    });
                }
                break;
            case Request::Wait:
                log.push_back("wait");
                if (!broker_.holder && broker_.waiting.empty()) {
                    grant(ticket);
                } else {
                    broker_.waiting.push_back(this);
                }
                break;
            case Request::Steal:
                log.push_back("steal");
                if (FakeEditorLock* old = broker_.holder; old && old != this) {
                    broker_.post(old, [old] {
                        if (old->handlers_.lost) old->handlers_.lost();
                    });
                }
                grant(ticket);
                break;
        }
    }
    void withdraw() override {
        log.push_back("withdraw");
        std::erase(broker_.waiting, this);
        pending_ = 0;
    }
    void release() override {
        log.push_back("release");
        if (broker_.holder != this) return;
        broker_.holder = nullptr;
        broker_.grantNext();
    }
    void ask() override {
        log.push_back("ask");
        for (FakeEditorLock* page : broker_.pages) {
            if (page == this || page->deaf) continue;
            broker_.post(page, [page] {
                if (page->handlers_.asked) page->handlers_.asked();
            });
        }
    }

    bool holds() const { return broker_.holder == this; }
    bool waits() const {
        return std::find(broker_.waiting.begin(), broker_.waiting.end(), this) != broker_.waiting.end();
    }

    std::vector<std::string> log;  // the requests this page made, in order
    bool deaf = false;             // a frozen page: hand-over requests do not reach it

  private:
    friend class LockBroker;
    void grant(int ticket) {
        broker_.holder = this;
        broker_.post(this, [this, ticket] {
            if (ticket != pending_) {
                release();  // withdrawn after the browser granted it: given back, as the binding does
                return;
            }
            pending_ = 0;
            if (handlers_.granted) handlers_.granted();
        });
    }

    LockBroker& broker_;
    bool supported_;
    Handlers handlers_;
    int lastTicket_ = 0;
    int pending_ = 0;
};

inline void LockBroker::grantNext() {
    if (holder || waiting.empty()) return;
    FakeEditorLock* next = waiting.front();
    waiting.pop_front();
    next->grant(next->pending_);
}

}  // namespace korvel::testing
