#include "platform/ui/view/Accessibility.h"

#include <QtGui/QAccessible>

namespace platform {

namespace {

// Qt's accessibility state as its activation observers hear it: the platform's bridge turns it
// on when an assistive technology connects and off when it leaves, and tells the observers.
class ScreenReaderState : public QAccessible::ActivationObserver {
public:
    ScreenReaderState() : active_(QAccessible::isActive()) {
        QAccessible::installActivationObserver(this);
    }
    void accessibilityActiveChanged(bool active) override { active_ = active; }
    bool isActive() const { return active_; }

private:
    bool active_;
};

ScreenReaderState& screenReaderState() {
    // Never destroyed: Qt's list of observers may outlive any static of ours.
    static auto* state = new ScreenReaderState;
    return *state;
}

}  // namespace

void followScreenReader() {
    screenReaderState();
}

bool isScreenReaderRunning() {
    return screenReaderState().isActive();
}

}  // namespace platform
