#pragma once
// The claim on a stored drawing that the program's pages in one browser share: a lock held by the one
// page that edits the drawing, and a message by which a page asks the holder to hand the lock over. Each
// drawing has a lock of its own, by name.
// Every answer arrives later, on the UI thread, through the handlers given to listen().

#include <functional>
#include <string>

namespace korvel {

class EditorLock {
  public:
    enum class Request {
        IfAvailable,  // granted when no page holds the lock, otherwise refused
        Wait,         // waits in line; granted once the lock is free and the requests before it are served
        Steal,        // granted at once; the page that held the lock loses it
    };

    struct Handlers {
        std::function<void()> granted;  // the request was granted: this page holds the lock
        std::function<void()> refused;  // an IfAvailable request found the lock held elsewhere
        std::function<void()> lost;     // another page stole the lock this page held
        std::function<void()> asked;    // another page asks for the lock (see ask())
    };

    virtual ~EditorLock() = default;

    // False when the host has no such lock (an older browser). There is then no telling other pages
    // apart, and the page edits.
    virtual bool supported() const = 0;
    virtual void listen(Handlers handlers) = 0;
    // The drawing whose lock the requests, asks and hand-over messages from now on concern. A page holds
    // or asks for the lock of one drawing at a time: release and withdraw before choosing another.
    virtual void select(const std::string& name) = 0;
    // Starts a request. A page has at most one request that is neither granted nor refused.
    virtual void request(Request kind) = 0;
    // Withdraws the Wait request that has not been granted yet; nothing is answered for it.
    virtual void withdraw() = 0;
    // Gives up the lock this page holds.
    virtual void release() = 0;
    // Tells every other page that this one wants the lock.
    virtual void ask() = 0;
};

}  // namespace korvel
