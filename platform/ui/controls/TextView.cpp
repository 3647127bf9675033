/*
 * Implements a scrolling, multi-line text view by wrapping a TextEditor for the text, selection
 * and undo, and a TextInteraction for pointer and press handling, and by serving as the client of
 * both. Setters store a property, then either reformat the editor (applyFormat), resize the
 * content (changed) or only redraw. Edits reported by the editor pass through editorDidChange,
 * which turns the attributed text into plain text, resizes, scrolls the cursor into view while
 * editing and tells the delegate. Editing needs the view to be both first responder and editable;
 * becoming and resigning first responder asks the delegate and starts or ends keyboard input.
 */
#include "platform/ui/controls/TextView.h"

#include "platform/ui/controls/InputMethodTraits.h"
#include "platform/ui/standins/input/Keyboard.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/EditAction.h"
#include "platform/ui/view/Window.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextFrame>
#include <QtGui/QTextOption>

#include <cmath>
#include <memory>

namespace platform {

TextView::TextView() : TextView(QRectF()) {}

TextView::TextView(const QRectF& frame) : ScrollView(frame), editor_(*this) {
    // Set before applyFormat so the first format the editor gets already has the default size.
    font_.pointSize = kDefaultFontSize;
    QTextFrameFormat container = editor_.document().rootFrame()->frameFormat();
    // The root frame's side margins give every line kLineFragmentPadding of room on the left and
    // right, inside the width the insets leave.
    container.setLeftMargin(kLineFragmentPadding);
    container.setRightMargin(kLineFragmentPadding);
    editor_.document().rootFrame()->setFrameFormat(container);
    applyFormat();
    interaction_.install();
}

TextView::~TextView() = default;

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate) {
    ScrollView::setDelegate(delegate);
    delegate_ = std::move(delegate);
}

QString TextView::text() const {
    return editor_.text();
}

void TextView::setText(const QString& text) {
    editor_.setText(text);
    // A plain text replaces any attributed text set earlier, so attributedText() now holds no
    // formats.
    attributedText_ = AttributedString(text);
    changed();
}

void TextView::setAttributedText(const AttributedString& text) {
    editor_.setAttributedText(text);
    attributedText_ = text;
    changed();
}

void TextView::setFont(const FontDescription& font) {
    font_ = font;
    applyFormat();
}

void TextView::setTextColor(const QColor& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    applyFormat();
}

void TextView::applyFormat() {
    editor_.setFormat(font_, alignment_, QTextOption::WrapAtWordBoundaryOrAnywhere);
    changed();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    // A view that is neither editable nor selectable may not stay first responder, matching
    // canBecomeFirstResponder.
    if (!editable && !selectable_ && isFirstResponder()) {
        resignFirstResponder();
    }
    setNeedsDisplay();
}

void TextView::setSelectable(bool selectable) {
    selectable_ = selectable;
    if (!selectable) {
        // Collapses the selection to an empty range at its end, so nothing stays highlighted.
        editor_.setSelectedRange({editor_.selectedRange().end(), 0});
    }
    setNeedsDisplay();
}

void TextView::setSelectedRange(TextRange range) {
    editor_.setSelectedRange(range);
    setNeedsDisplay();
}

void TextView::replace(TextRange range, const QString& text) {
    editor_.replace(range, text);
    editorDidChange();
}

void TextView::setTextContainerInset(const EdgeInsets& inset) {
    inset_ = inset;
    changed();
}

void TextView::changed() {
    updateContentSize();
    setNeedsDisplay();
}

void TextView::updateContentSize() {
    QTextDocument& document = editor_.document();
    // Setting the width lays the whole text out again, even an unchanged width: only on a change.
    const qreal width = std::max<qreal>(0, bounds().width() - inset_.left - inset_.right);
    if (document.textWidth() != width) {
        document.setTextWidth(width);
    }
    // Content height is the layout's height plus the top and bottom insets, rounded up; the
    // content width is the bounds width, so only vertical scrolling results. Example: layout
    // height 100.4 with insets 8 and 8 gives 117.
    const qreal height = document.documentLayout()->documentSize().height();
    setContentSize({bounds().width(), std::ceil(height + inset_.top + inset_.bottom)});
}

QPointF TextView::textOrigin() const {
    return {inset_.left, inset_.top};
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Re-lays out only when the bounds width no longer matches the text width plus the horizontal
    // insets; 1 is added to both sides because qFuzzyCompare cannot compare values near zero.
    if (!qFuzzyCompare(editor_.document().textWidth() + inset_.left + inset_.right + 1,
                       bounds().width() + 1)) {
        updateContentSize();
    }
}

QSizeF TextView::sizeThatFits(QSizeF size) const {
    // A copy keeps the text's own formats (fonts, line heights) that the height depends on.
    const std::unique_ptr<QTextDocument> measure(editor_.document().clone());
    // Set on the copy so it lays out exactly as the view's document does, including the root
    // frame's line padding.
    measure->setDocumentMargin(0);
    measure->setDefaultFont(editor_.document().defaultFont());
    measure->setDefaultTextOption(editor_.document().defaultTextOption());
    measure->rootFrame()->setFrameFormat(editor_.document().rootFrame()->frameFormat());
    // Same width rule as updateContentSize: bounds width less the horizontal insets, never below
    // zero.
    measure->setTextWidth(std::max<qreal>(0, size.width() - inset_.left - inset_.right));
    return {size.width(), std::ceil(measure->documentLayout()->documentSize().height() +
                                    inset_.top + inset_.bottom)};
}

void TextView::drawRect(QPainter& painter, const QRectF& rect) {
    editor_.draw(painter, textOrigin(), textColor_, isEditing(), rect);
}

// --- edit actions ---

bool TextView::canPerformAction(const QString& action) const {
    // A view that is neither selectable nor editable refuses every action before the editor is
    // asked.
    if (!selectable_ && !editable_) {
        return false;
    }
    return editor_.canPerformAction(action);
}

bool TextView::performAction(const QString& action) {
    // Checked again here so a subclass's override of copy(), cut() and the others runs only for an
    // allowed action; actions not listed go straight to the editor.
    if (!canPerformAction(action)) {
        return false;
    }
    if (action == EditAction::Copy) {
        copy();
    } else if (action == EditAction::Cut) {
        cut();
    } else if (action == EditAction::Paste) {
        paste();
    } else if (action == EditAction::Select) {
        select();
    } else if (action == EditAction::SelectAll) {
        selectAll();
    } else {
        return editor_.performAction(action);
    }
    return true;
}

void TextView::copy() {
    editor_.copy();
}

void TextView::cut() {
    editor_.cut();
}

void TextView::paste() {
    editor_.paste();
}

void TextView::select() {
    editor_.performAction(EditAction::Select);
    setNeedsDisplay();
}

void TextView::selectAll() {
    editor_.selectAll();
    editorSelectionDidChange();
}

// --- responder ---

bool TextView::canBecomeFirstResponder() const {
    // When editable, the delegate may refuse, and with no delegate the answer is yes; when not
    // editable, only selectable_ decides and the delegate is not asked.
    if (editable_) {
        const auto delegate = delegate_.lock();
        // The delegate takes a non-const view, hence the cast from this const query.
        return !delegate || delegate->textViewShouldBeginEditing(const_cast<TextView&>(*this));
    }
    return selectable_;
}

bool TextView::canResignFirstResponder() const {
    const auto delegate = delegate_.lock();
    // Only an editable view asks the delegate; a read-only view can always resign.
    return !editable_ || !delegate ||
           delegate->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    // Redrawn for both kinds of view; delegate and keyboard are involved only when editable.
    setNeedsDisplay();
    if (!editable_) {
        return;
    }
    if (const auto delegate = delegate_.lock()) {
        delegate->textViewDidBeginEditing(*this);
    }
    // Keyboard input is announced only while the view is in a window, whose bounds it is given.
    if (const Window* window = this->window()) {
        Keyboard::shared()->inputDidBegin({window->bounds(), keyboardType_, returnKeyType_, false});
    }
}

void TextView::didResignFirstResponder() {
    // Any pending input-method composition is dropped when the view resigns, editable or not.
    editor_.setMarkedText({});
    setNeedsDisplay();
    if (!editable_) {
        return;
    }
    if (const auto delegate = delegate_.lock()) {
        delegate->textViewDidEndEditing(*this);
    }
    Keyboard::shared()->inputDidEnd();
}

bool TextView::keyPressed(const KeyPress& key) {
    // The first matching command consumes the key, even when it has no action.
    for (const KeyCommand& command : keyCommands()) {
        if (command.matches(key)) {
            if (command.action) {
                command.action();
            }
            return true;
        }
    }
    // The editor sees the key only when this view is first responder and editable or selectable;
    // otherwise the scroll view gets it.
    if (isFirstResponder() && (editable_ || selectable_) && editor_.keyPressed(key)) {
        setNeedsDisplay();
        return true;
    }
    return ScrollView::keyPressed(key);
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImHints:
            return static_cast<int>(inputMethodHints(keyboardType_, false));
        case Qt::ImEnterKeyType:
            return static_cast<int>(enterKeyType(returnKeyType_));
        case Qt::ImReadOnly:
            return !isEditing();
        case Qt::ImCursorRectangle:
            // The editor's cursor rect is in text coordinates: shifted by the text origin into
            // view coordinates, then converted with a null target view.
            return convertRectTo(editor_.cursorRect().translated(textOrigin()), nullptr);
        default:
            return editor_.inputMethodQuery(query);
    }
}

bool TextView::textInput(const TextInput& input) {
    // Text input reaches the editor only while editing.
    if (!isEditing()) {
        return ScrollView::textInput(input);
    }
    editor_.textInput(input);
    setNeedsDisplay();
    return true;
}

// A text view keeps its touches: they place the cursor rather than travel to the superview.
void TextView::touchesBegan(const TouchSet& /*touches*/, const TouchEvent& /*event*/) {}

void TextView::touchesMoved(const TouchSet& /*touches*/, const TouchEvent& /*event*/) {}

void TextView::touchesCancelled(const TouchSet& /*touches*/, const TouchEvent& /*event*/) {}

void TextView::touchesEnded(const TouchSet& touches, const TouchEvent& /*event*/) {
    // A touch that ended a scroll drag never moves the caret.
    if (isDragging() || (!editable_ && !selectable_)) {
        return;
    }
    // The delegate can refuse here, leaving the caret where it was.
    if (!isFirstResponder() && !becomeFirstResponder()) {
        return;
    }
    // Shifted from view to text coordinates. Example: with the default insets (top 8, left 0) a
    // touch at (20, 30) is looked up at (20, 22).
    const QPointF at = touches.front()->locationInView(this) - textOrigin();
    editor_.setSelectedRange({editor_.positionAt(at), 0});
    editorSelectionDidChange();
}

// --- pointer and press ---

int TextView::interactionPositionAt(QPointF point) const {
    return editor_.positionAt(point - textOrigin());
}

QRectF TextView::interactionSelectionRect() const {
    return editor_.selectionRect().translated(textOrigin());
}

void TextView::interactionSelectionChanged(bool final) {
    // The delegate hears of a selection once it is final; while it is still changing the view only
    // redraws.
    if (final) {
        editorSelectionDidChange();
    } else {
        setNeedsDisplay();
    }
}

// --- editor client ---

bool TextView::editorShouldChange(TextRange range, const QString& replacement) {
    const auto delegate = delegate_.lock();
    // With no delegate every change is allowed.
    return !delegate || delegate->textViewShouldChangeText(*this, range, replacement);
}

void TextView::editorDidChange() {
    // Any edit by the user or through replace() reduces the attributed text to plain text.
    attributedText_ = AttributedString(text());
    changed();
    if (isEditing()) {
        // Not animated, so the caret follows each keystroke at once.
        scrollRectToVisible(editor_.cursorRect().translated(textOrigin()), false);
    }
    if (const auto delegate = delegate_.lock()) {
        delegate->textViewDidChange(*this);
    }
}

void TextView::editorSelectionDidChange() {
    setNeedsDisplay();
    if (const auto delegate = delegate_.lock()) {
        delegate->textViewDidChangeSelection(*this);
    }
}

}  // namespace platform
