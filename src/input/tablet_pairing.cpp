/*
 * Turns mouse events into pen events by matching their readings with tablet samples queued
 * earlier. pair first runs take on the readings, which uses up the queue in order, and only then
 * decides whether the event belongs to a pen. A paired press sets contact_, which keeps later
 * events of that stroke pen events even when no sample matches them.
 */
#include "input/tablet_pairing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvel {

namespace {

bool samePlace(const TabletSample& s, const PointerReading& r) {
    return std::abs(s.x - r.x) <= TABLET_MATCH_PX && std::abs(s.y - r.y) <= TABLET_MATCH_PX;
}

// Position, time and buttons stay the event's own; a tablet sample carries no twist, so it is
// cleared.
void apply(PointerReading& r, const TabletSample& s) {
    r.pressure = s.pressure;
    r.tiltX = s.tiltX;
    r.tiltY = s.tiltY;
    r.twist = 0;
}

}  // namespace

void TabletPairing::add(const TabletSample& sample) {
    // A clock that went back (a new device, a wrapped counter) leaves no way to age what waits.
    if (!queue_.empty() && sample.time < queue_.back().time) queue_.clear();
    while (!queue_.empty() && sample.time - queue_.front().time > TABLET_STALE_MS) queue_.pop_front();
    if (queue_.size() == TABLET_QUEUE_LIMIT) queue_.pop_front();
    queue_.push_back(sample);
}

std::optional<TabletSample> TabletPairing::take(const PointerReading& reading) {
    const auto found = std::find_if(queue_.begin(), queue_.end(),
                                    [&](const TabletSample& s) { return samePlace(s, reading); });
    if (found == queue_.end()) return std::nullopt;
    const TabletSample sample = *found;
    // With A, B and C waiting and B matched, A and B go and C stays; a failed search removes
    // nothing.
    queue_.erase(queue_.begin(), found + 1);
    return sample;
}

PointerEventRecord TabletPairing::pair(PointerEventRecord event) {
    if (event.pointerType != PointerType::Mouse) return event;

    // The binding reads coalesced samples for moves only; the event itself is then the last of them.
    const bool batched = event.type == PointerEventType::Move && !event.coalesced.empty();
    std::vector<std::optional<TabletSample>> found;
    if (batched) {
        for (const PointerReading& r : event.coalesced) found.push_back(take(r));
    } else {
        found.push_back(take(event));
    }

    const auto firstFound =
        std::find_if(found.begin(), found.end(), [](const auto& s) { return s.has_value(); });
    if (firstFound == found.end() && !contact_) return event;  // a mouse

    event.pointerType = PointerType::Pen;
    // The return above guarantees that one of the two exists. Without a contact, matches of none,
    // S1, none, S2 give the readings S1, S1, S1, S2.
    TabletSample latest = contact_ ? *contact_ : **firstFound;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i]) latest = *found[i];
        apply(batched ? event.coalesced[i] : static_cast<PointerReading&>(event), latest);
    }
    if (batched) apply(event, latest);

    switch (event.type) {
        case PointerEventType::Down:
            contact_ = latest;
            break;
        case PointerEventType::Move:
            // A move with nothing pressed means the release never came.
            if (event.buttons == 0) {
                contact_.reset();
            } else if (contact_) {
                // A paired move refreshes a contact but cannot start one; only a paired press
                // does.
                contact_ = latest;
            }
            break;
        case PointerEventType::Up:
        case PointerEventType::Cancel:
            contact_.reset();
            break;
    }
    return event;
}

}  // namespace korvel
