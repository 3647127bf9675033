#include "platform/ui/controls/TextInteraction.h"

#include "platform/foundation/Scheduler.h"
#include "platform/ui/controls/TextEditor.h"
#include "platform/ui/gesture/LongPressGestureRecognizer.h"
#include "platform/ui/gesture/TapGestureRecognizer.h"
#include "platform/ui/view/View.h"

#include <algorithm>

namespace platform {

namespace {

TextInteraction::MenuPresenter& menuPresenter() {
    static TextInteraction::MenuPresenter presenter;
    return presenter;
}

}  // namespace

void TextInteraction::setMenuPresenter(MenuPresenter presenter) {
    menuPresenter() = std::move(presenter);
}

// Takes the pointer's main button at once, so that a drag over text selects instead of
// scrolling what holds it; fails for fingers and for presses on the input's own subviews.
class TextInteraction::PointerSelection : public GestureRecognizer {
public:
    explicit PointerSelection(TextInteraction& owner) : owner_(owner) {}

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override {
        GestureRecognizer::touchesBegan(touches, event);
        const auto& touch = touches.front();
        // A press on a part of the input (the clear button) is that part's.
        if (!touch->isPointer() || numberOfTouches() != 1 || touch->view().get() != view() ||
            !owner_.client_.interactionAllowed()) {
            setState(State::Failed);
            return;
        }
        setState(State::Began);
        if (state() == State::Began) {
            owner_.pressBegan(touch->locationInView(view()), touch->tapCount(),
                              (touch->modifiers() & Qt::ShiftModifier) != 0);
        }
    }
    void touchesMoved(const TouchSet& touches, const TouchEvent&) override {
        if (isRecognizing(state())) {
            setState(State::Changed);
            owner_.pressMoved(touches.front()->locationInView(view()));
        }
    }
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override {
        GestureRecognizer::touchesEnded(touches, event);
        if (isRecognizing(state())) {
            setState(State::Ended);
            owner_.pressEnded();
        }
    }
    // The window system cancels the second press of a double click as it reports the double
    // click, which then begins anew.
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override {
        const bool running = isRecognizing(state());
        GestureRecognizer::touchesCancelled(touches, event);
        if (running) {
            owner_.pressEnded();
        }
    }

private:
    TextInteraction& owner_;
};

TextInteraction::TextInteraction(TextInteractionClient& client) : client_(client) {}

TextInteraction::~TextInteraction() {
    View& view = client_.interactionView();
    view.removeGestureRecognizer(pointer_.get());
    view.removeGestureRecognizer(press_.get());
}

void TextInteraction::install() {
    pointer_ = std::make_shared<PointerSelection>(*this);
    press_ = std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& press) {
        if (press.state() == GestureRecognizerState::Began) {
            showMenu(press.locationInView(&client_.interactionView()));
        }
    });
    View& view = client_.interactionView();
    view.addGestureRecognizer(pointer_);
    view.addGestureRecognizer(press_);
}

void TextInteraction::pressBegan(QPointF point, int tapCount, bool extend) {
    // A press that follows tells its own outcome.
    pendingOutcome_.cancel();
    View& view = client_.interactionView();
    if (!view.isFirstResponder() && !view.becomeFirstResponder()) {
        return;
    }
    TextEditor& editor = client_.interactionEditor();
    const int at = client_.interactionPositionAt(point);
    byWord_ = tapCount >= 2;
    if (byWord_) {
        anchor_ = editor.wordRangeAt(at);
        editor.setSelectedRange(anchor_);
    } else if (extend) {
        editor.selectFrom(editor.anchor(), at);
        anchor_ = {editor.anchor(), 0};
    } else {
        anchor_ = {at, 0};
        editor.setSelectedRange(anchor_);
    }
    client_.interactionSelectionChanged(false);
}

void TextInteraction::pressMoved(QPointF point) {
    View& view = client_.interactionView();
    if (!view.isFirstResponder()) {
        return;
    }
    TextEditor& editor = client_.interactionEditor();
    const int at = client_.interactionPositionAt(point);
    if (byWord_) {
        // Whole words from the one double-clicked to the one under the pointer.
        const TextRange word = editor.wordRangeAt(at);
        if (at < anchor_.location) {
            editor.selectFrom(anchor_.end(), word.location);
        } else {
            editor.selectFrom(anchor_.location, std::max(anchor_.end(), word.end()));
        }
    } else {
        editor.selectFrom(anchor_.location, at);
    }
    client_.interactionSelectionChanged(false);
}

void TextInteraction::pressEnded() {
    if (byWord_ || client_.interactionEditable() ||
        client_.interactionEditor().selectedRange().length > 0) {
        client_.interactionSelectionChanged(true);
        return;
    }
    // A click that emptied read-only text's selection may be the first of a double click: its
    // delegate, which may take an empty selection as the end of reading, hears of it only once
    // no second click can come, and not at all when one does and selects a word.
    pendingOutcome_ = Scheduler::main().after(
        TapGestureRecognizer::kTapInterval, [this] { client_.interactionSelectionChanged(true); });
}

void TextInteraction::showMenu(QPointF point) {
    View& view = client_.interactionView();
    if (!client_.interactionAllowed() ||
        (!view.isFirstResponder() && !view.becomeFirstResponder())) {
        return;
    }
    TextEditor& editor = client_.interactionEditor();
    const int at = client_.interactionPositionAt(point);
    const TextRange selection = editor.selectedRange();
    if (selection.length == 0 || at < selection.location || at > selection.end()) {
        editor.setSelectedRange(client_.interactionEditable() ? TextRange{at, 0}
                                                              : editor.wordRangeAt(at));
    }
    client_.interactionSelectionChanged(true);
    if (const auto& present = menuPresenter()) {
        present(view, client_.interactionSelectionRect());
    }
}

}  // namespace platform
