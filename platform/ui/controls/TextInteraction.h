#pragma once

#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/controls/TextRange.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <functional>
#include <memory>

namespace platform {

class GestureRecognizer;
class TextEditor;
class View;

// What a text input lends the pointer and the press that act on its text.
class TextInteractionClient {
public:
    virtual ~TextInteractionClient() = default;
    virtual View& interactionView() = 0;
    virtual TextEditor& interactionEditor() = 0;
    // Whether the text may be selected now (selectable or editable, and enabled).
    virtual bool interactionAllowed() const = 0;
    virtual bool interactionEditable() const = 0;
    // The text position under `point`, in the view's coordinates.
    virtual int interactionPositionAt(QPointF point) const = 0;
    // The caret or the selection, in the view's coordinates: where the edit menu points.
    virtual QRectF interactionSelectionRect() const = 0;
    // The selection moved under the pointer; `final` once the press is over (delegates hear
    // the outcome, not every step of a drag).
    virtual void interactionSelectionChanged(bool final) = 0;
};

// The pointer and the long press on a text input, as the platform maps them: a press of the
// pointer's main button places the caret and a drag selects from there, a double click selects
// a word (and a drag after it whole words), Shift+click extends the selection; a long press, or a
// click of the secondary button, shows the edit menu at the selection, placing the caret (or, in
// read-only text, selecting the word) where it fell outside the selection. Fingers keep their
// own handling: the pointer's recognizer lets them pass.
class TextInteraction {
public:
    explicit TextInteraction(TextInteractionClient& client);
    ~TextInteraction();
    TextInteraction(const TextInteraction&) = delete;
    TextInteraction& operator=(const TextInteraction&) = delete;

    // Adds the recognizers to the client's view.
    void install();

    // Shows the edit menu pointing at `rect` of `view`. The edit menu lives in the stand-ins'
    // library above this one, which installs this at its start-up; without it no menu shows.
    using MenuPresenter = std::function<void(View& view, const QRectF& rect)>;
    static void setMenuPresenter(MenuPresenter presenter);

private:
    class PointerSelection;
    void pressBegan(QPointF point, int tapCount, bool extend);
    void pressMoved(QPointF point);
    void pressEnded();
    void showMenu(QPointF point);

    TextInteractionClient& client_;
    std::shared_ptr<GestureRecognizer> pointer_;
    std::shared_ptr<GestureRecognizer> press_;
    // Where a drag selects from: the press's position, or the word a double click chose.
    TextRange anchor_;
    bool byWord_ = false;
    // The outcome of a click that may be the first of a double click, told later.
    ScopedTimer pendingOutcome_;
};

}  // namespace platform
