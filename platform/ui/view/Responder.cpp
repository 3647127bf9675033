/*
 * Implements a responder's default behaviour. First-responder status is asked of and granted by
 * the responder's window. Touch, key and text events it does not handle pass unchanged to the next
 * responder in its chain. An action's target is found by walking that chain. ResponderChainHold
 * keeps each chain member's shared handle while it lives.
 */
#include "platform/ui/view/Responder.h"

#include "platform/ui/view/Window.h"

namespace platform {

bool Responder::becomeFirstResponder() {
    Window* window = responderWindow();
    return window != nullptr && canBecomeFirstResponder() && window->makeFirstResponder(this);
}

bool Responder::resignFirstResponder() {
    Window* window = responderWindow();
    if (window == nullptr || window->firstResponder() != this) {
        // Without a window, or when another responder is first, there is nothing to give up, so
        // resigning counts as done.
        return true;
    }
    // Both the responder and the window can refuse; the window is only asked to clear first
    // responder if the responder agrees.
    return canResignFirstResponder() && window->makeFirstResponder(nullptr);
}

bool Responder::isFirstResponder() const {
    const Window* window = responderWindow();
    return window != nullptr && window->firstResponder() == this;
}

void Responder::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (Responder* next = nextResponder()) {
        next->touchesBegan(touches, event);
    }
}

void Responder::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (Responder* next = nextResponder()) {
        next->touchesMoved(touches, event);
    }
}

void Responder::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (Responder* next = nextResponder()) {
        next->touchesEnded(touches, event);
    }
}

void Responder::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    if (Responder* next = nextResponder()) {
        next->touchesCancelled(touches, event);
    }
}

// At the chain's end this is false, meaning nobody handled the key.
bool Responder::keyPressed(const KeyPress& key) {
    Responder* next = nextResponder();
    return next != nullptr && next->keyPressed(key);
}

bool Responder::textInput(const TextInput& input) {
    Responder* next = nextResponder();
    return next != nullptr && next->textInput(input);
}

bool Responder::canPerformAction(const QString& /*action*/) const {
    return false;
}

bool Responder::performAction(const QString& /*action*/) {
    return false;
}

Responder* Responder::targetForAction(const QString& action) {
    // The walk starts at this responder itself, so it is its own first candidate.
    for (Responder* responder = this; responder != nullptr;
         responder = responder->nextResponder()) {
        if (responder->canPerformAction(action)) {
            return responder;
        }
    }
    return nullptr;
}

ResponderChainHold::ResponderChainHold(Responder* first) {
    // The chain is read once, here; responders whose sharedResponder() gives nothing are skipped.
    for (Responder* responder = first; responder != nullptr;
         responder = responder->nextResponder()) {
        if (auto held = responder->sharedResponder()) {
            held_.push_back(std::move(held));
        }
    }
}

}  // namespace platform
