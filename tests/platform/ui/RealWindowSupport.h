#pragma once

#include "platform/foundation/Scheduler.h"
#include "platform/ui/host/WindowHost.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QWindow>

#include <functional>

// For fixtures whose tests run again in a real X window on a virtual X server.
class RealWindowSupport {
public:
    // Real events need real time: this bounds how long the window system may take, it times
    // nothing the code does.
    static constexpr int kWindowSystemTimeoutMs = platform::Scheduler::kRunUntilLimitMs;

    // Lets the window system deliver its events and the scheduler run what is due, until `done`.
    static bool settleUntil(const std::function<bool()>& done) {
        return platform::Scheduler::main().runUntil(
            [&] {
                QCoreApplication::processEvents();
                platform::Scheduler::main().runPending();
                return done();
            },
            kWindowSystemTimeoutMs);
    }

protected:
    // Shows `host`, laying its window out, until the window system has exposed it.
    static bool showAndWaitUntilExposed(platform::WindowHost& host) {
        host.show();
        return platform::Scheduler::main().runUntil(
            [&] {
                host.window()->updateNow();
                return host.windowHandle()->isExposed();
            },
            kWindowSystemTimeoutMs);
    }
};
