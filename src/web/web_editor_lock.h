#pragma once
// The editor lock on the browser's Web Locks (one lock per drawing, by name), with a BroadcastChannel
// ("korvel-editor") carrying the requests to hand a drawing's lock over.

#include <utility>

#include "platform/editor_lock.h"

namespace korvel::web {

class WebEditorLock final : public EditorLock {
  public:
    WebEditorLock();
    ~WebEditorLock() override;
    WebEditorLock(const WebEditorLock&) = delete;
    WebEditorLock& operator=(const WebEditorLock&) = delete;

    bool supported() const override;
    void listen(Handlers handlers) override { handlers_ = std::move(handlers); }
    void select(const std::string& name) override;
    void request(Request kind) override;
    void withdraw() override;
    void release() override;
    void ask() override;

    // The binding's answers, by the ticket of the request they concern.
    void answered(int ticket, int outcome);
    void askedByOtherPage();

  private:
    Handlers handlers_;
    int lastTicket_ = 0;
    int pending_ = 0;  // the request neither granted nor refused yet, or 0
    int held_ = 0;     // the request whose lock this page holds, or 0
};

}  // namespace korvel::web
