#pragma once

#include <atomic>
#include <vector>

#include "platform/stop_request.h"

namespace vormlift::testing {

/// A stop request the test asks for itself: at once (`requested`), or once Requested() was
/// asked `requestAtCheck` times (the first ask is 1). Waits never wait: they record what they
/// were asked for and end early once a stop is asked for.
class FakeStopRequest : public StopRequest {
public:
    bool Requested() const override {
        if (requestAtCheck > 0 && ++checks >= requestAtCheck) requested = true;
        return requested;
    }
    bool Wait(unsigned milliseconds) override {
        waits.push_back(milliseconds);
        if (requestAtWait > 0 && static_cast<int>(waits.size()) >= requestAtWait) requested = true;
        return !Requested();
    }
    void Hold(bool hold) override {
        holds += hold ? 1 : -1;
        if (hold) ++holdsTaken;
    }

    mutable std::atomic<bool> requested{false};
    mutable std::atomic<int> checks{0};
    int requestAtCheck = 0;
    int requestAtWait = 0;
    std::vector<unsigned> waits;
    int holds = 0;
    int holdsTaken = 0;
};

}  // namespace vormlift::testing
