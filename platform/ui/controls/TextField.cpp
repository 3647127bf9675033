/*
 * A single-line control that owns a TextEditor and serves as its client, turning the editor's
 * callbacks into delegate questions (should change, return, clear) and control events such as
 * EditingChanged. Keys, input-method text and actions reach the editor only while editing_ is set,
 * which is between becoming and resigning first responder. Drawing takes one of three paths: the
 * placeholder when there is no text or composition, a line of bullets for secure text, or the
 * editor's own drawing at textOrigin, which scrolls to keep the cursor in view. The clear button's
 * visibility depends on the mode and text length, and when shown it narrows textRect, which sets
 * the document's width.
 */
#include "platform/ui/controls/TextField.h"

#include "platform/ui/controls/ColorValue.h"
#include "platform/ui/controls/InputMethodTraits.h"
#include "platform/ui/standins/input/Keyboard.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/Window.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

namespace platform {

namespace {

// Drawn once for each character of secure text.
const QChar kBullet(0x2022);
const QColor kClearButtonColor(0xb0, 0xb0, 0xb0);
// The share of the disc's side left between each end of the cross and the disc's edge.
constexpr qreal kClearCrossInset = 0.32;

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each boundary after the start closes one cluster, so "ab" counts 2 and an empty string
    // counts 0.
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

// One line of bullets, one for each character of `text`.
struct BulletLine {
    QTextLayout layout;
    QTextLine line;

    // One bullet per grapheme, so a character made of several UTF-16 units still shows as a single
    // bullet.
    BulletLine(const QString& text, const QFont& font)
        : layout(QString(graphemeCount(text), kBullet), font) {
        layout.beginLayout();
        line = layout.createLine();
        layout.endLayout();
    }
};

// A grey disc with a white cross, at scale 2.
QImage clearButtonImage() {
    // Drawn at twice the size with a device pixel ratio of 2, so that the logical size stays
    // kClearButtonSize and is sharp on double-density screens.
    constexpr qreal kScale = 2;
    const int side = static_cast<int>(TextField::kClearButtonSize * kScale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kClearButtonColor);
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.setPen(QPen(Qt::white, kScale * 1.5, Qt::SolidLine, Qt::RoundCap));
    const qreal a = side * kClearCrossInset;
    const qreal b = side - a;
    painter.drawLine(QPointF(a, a), QPointF(b, b));
    painter.drawLine(QPointF(a, b), QPointF(b, a));
    painter.end();
    image.setDevicePixelRatio(kScale);
    return image;
}

}  // namespace

const QColor TextField::kPlaceholderColor(0xb3, 0xb3, 0xb3);

TextField::TextField() : TextField(QRectF()) {}

TextField::TextField(const QRectF& frame)
    : Control(frame), editor_(*this), clearButton_(Button::make(Button::Type::Custom)) {
    font_.pointSize = kDefaultFontSize;
    clearButton_->setImage(clearButtonImage(), Button::Normal);
    // Hidden until updateClearButton finds text to clear.
    clearButton_->setHidden(true);
    clearButton_->addTarget(TouchUpInside, [this](Control&) { clearTapped(); });
    addSubview(clearButton_);
    applyFormat();
    interaction_.install();
}

TextField::~TextField() = default;

QString TextField::text() const {
    return editor_.text();
}

void TextField::setText(const QString& text) {
    // TextEditor::setText does not consult the client, so the field adapts the text itself.
    // Neither the delegate nor EditingChanged is involved.
    editor_.setText(editorAdaptInsertion(text));
    updateClearButton();
    setNeedsDisplay();
}

void TextField::setPlaceholder(const QString& placeholder) {
    placeholder_ = AttributedString(placeholder);
    setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(const AttributedString& placeholder) {
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void TextField::setFont(const FontDescription& font) {
    font_ = font;
    applyFormat();
}

void TextField::setTextColor(const QColor& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    applyFormat();
}

void TextField::applyFormat() {
    // NoWrap keeps all the text on one line; its width is set in layoutSubviews.
    editor_.setFormat(font_, alignment_, QTextOption::NoWrap);
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearButtonMode_ = mode;
    updateClearButton();
}

void TextField::setSelectedRange(TextRange range) {
    editor_.setSelectedRange(range);
    setNeedsDisplay();
}

void TextField::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    // Disabling a field that is being edited ends the editing.
    if (!enabled && isFirstResponder()) {
        resignFirstResponder();
    }
}

void TextField::updateClearButton() {
    bool shown = false;
    if (editor_.length() > 0) {
        switch (clearButtonMode_) {
            case TextFieldViewMode::Never:
                break;
            case TextFieldViewMode::WhileEditing:
                shown = editing_;
                break;
            case TextFieldViewMode::UnlessEditing:
                shown = !editing_;
                break;
            case TextFieldViewMode::Always:
                shown = true;
                break;
        }
    }
    // Applied only when the visibility changes, because shown equal to isHidden means the two
    // disagree. Layout follows because textRect's width depends on the button.
    if (shown == clearButton_->isHidden()) {
        clearButton_->setHidden(!shown);
        setNeedsLayout();
        setNeedsDisplay();
    }
}

void TextField::clearTapped() {
    const auto delegate = delegate_.lock();
    if (delegate && !delegate->textFieldShouldClear(*this)) {
        return;
    }
    // The whole text goes through replace(), which neither asks editorShouldChange nor calls
    // editorDidChange, so EditingChanged is sent here.
    editor_.replace({0, editor_.length()}, {});
    updateClearButton();
    setNeedsDisplay();
    sendActionsForEvents(EditingChanged);
}

QRectF TextField::textRect() const {
    QRectF rect = bounds();
    if (!clearButton_->isHidden()) {
        // Reserves the button plus a margin on each side of it.
        rect.setRight(rect.right() - kClearButtonSize - 2 * kClearButtonMargin);
    }
    return rect;
}

void TextField::layoutSubviews() {
    const QRectF box = bounds();
    clearButton_->setFrame({box.right() - kClearButtonMargin - kClearButtonSize,
                            box.center().y() - kClearButtonSize / 2, kClearButtonSize,
                            kClearButtonSize});
    // The document is as wide as the text area, so centred and right alignment work within it.
    editor_.document().setTextWidth(textRect().width());
}

QSizeF TextField::sizeThatFits(QSizeF size) const {
    // The height of one line of the font, rounded up; the width is kept as offered.
    return {size.width(), std::ceil(QFontMetricsF(resolveFont(font_)).height())};
}

QPointF TextField::textOrigin() const {
    const QRectF rect = textRect();
    const qreal height = editor_.document().documentLayout()->documentSize().height();
    qreal scroll = 0;
    // Secure text and a field that is not being edited never scroll. With a width of 100 and the
    // caret's right edge at 130, the scroll is 30 and the text moves 30 to the left.
    if (editing_ && !secure_) {
        // Scrolled along the line just far enough to show the cursor.
        const qreal cursor = editor_.cursorRect().right();
        scroll = std::max<qreal>(0, cursor - rect.width());
    }
    // Vertically, the document's height is centred in the text area.
    return {rect.left() - scroll, rect.top() + (rect.height() - height) / 2};
}

void TextField::drawRect(QPainter& painter, const QRectF& /*rect*/) {
    const QRectF rect = textRect();
    painter.save();
    // Clipped so that scrolled text or bullets never draw under the clear button.
    painter.setClipRect(rect);
    if (editor_.length() == 0 && editor_.markedText().isEmpty()) {
        if (!placeholder_.isEmpty()) {
            AttributedString look = placeholder_;
            // The field's font and the placeholder colour fill only the runs that set none of
            // their own.
            look.addAttributeIfMissing(TextAttribute::Font, QVariant::fromValue(font_), 0,
                                       look.length());
            look.addAttributeIfMissing(TextAttribute::ForegroundColor,
                                       QVariant::fromValue(colorValue(kPlaceholderColor)), 0,
                                       look.length());
            const TextFrame frame(resolveAttributedText(look), {rect.width(), rect.height()});
            frame.draw(painter, {rect.left(), rect.center().y() - frame.usedSize().height() / 2});
        }
        if (editing_) {
            // An empty field still shows its caret while editing.
            const QRectF cursor = editor_.cursorRect().translated(textOrigin());
            painter.fillRect(cursor, textColor_);
        }
    } else if (secure_) {
        // The bullets are centred vertically like the text line.
        const BulletLine bullets(text(), editor_.document().defaultFont());
        const QPointF origin(rect.left(), rect.center().y() - bullets.line.height() / 2);
        painter.setPen(textColor_);
        bullets.layout.draw(&painter, origin);
        if (editing_) {
            // At the cursor, which the arrow keys move in secure text too.
            painter.fillRect(QRectF(origin + QPointF(secureCaretX(editor_.cursorPosition()), 0),
                                    QSizeF(1, bullets.line.height())),
                             textColor_);
        }
    } else {
        editor_.draw(painter, textOrigin(), textColor_, editing_);
    }
    painter.restore();
}

// --- responder ---

bool TextField::canBecomeFirstResponder() const {
    if (!isEnabled()) {
        return false;
    }
    const auto delegate = delegate_.lock();
    // const_cast because the delegate API takes a non-const field.
    return !delegate || delegate->textFieldShouldBeginEditing(const_cast<TextField&>(*this));
}

bool TextField::canResignFirstResponder() const {
    const auto delegate = delegate_.lock();
    return !delegate || delegate->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    // Set before the delegate and the events run, so they already see the field as editing.
    editing_ = true;
    updateClearButton();
    setNeedsDisplay();
    if (const auto delegate = delegate_.lock()) {
        delegate->textFieldDidBeginEditing(*this);
    }
    sendActionsForEvents(EditingDidBegin);
    // The keyboard is told only when the field is in a window, whose bounds it receives.
    if (const Window* window = this->window()) {
        Keyboard::shared()->inputDidBegin(
            {window->bounds(), keyboardType_, returnKeyType_, secure_});
    }
}

void TextField::didResignFirstResponder() {
    editing_ = false;
    // The composition is dropped so that no preedit stays drawn after editing ends.
    editor_.setMarkedText({});
    updateClearButton();
    setNeedsDisplay();
    if (const auto delegate = delegate_.lock()) {
        delegate->textFieldDidEndEditing(*this);
    }
    sendActionsForEvents(EditingDidEnd);
    Keyboard::shared()->inputDidEnd();
}

bool TextField::keyPressed(const KeyPress& key) {
    if (editing_ && editor_.keyPressed(key)) {
        setNeedsDisplay();
        return true;
    }
    return Control::keyPressed(key);
}

QVariant TextField::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImHints:
            return static_cast<int>(inputMethodHints(keyboardType_, secure_));
        case Qt::ImEnterKeyType:
            return static_cast<int>(enterKeyType(returnKeyType_));
        case Qt::ImReadOnly:
            // Read-only for the input method whenever the field is not being edited.
            return !editing_;
        case Qt::ImCursorRectangle:
            // caretRect, so that secure text reports the bullet caret and not the hidden text's
            // caret.
            return convertRectTo(caretRect(), nullptr);
        default:
            return editor_.inputMethodQuery(query);
    }
}

bool TextField::textInput(const TextInput& input) {
    if (!editing_) {
        return Control::textInput(input);
    }
    editor_.textInput(input);
    setNeedsDisplay();
    return true;
}

bool TextField::canPerformAction(const QString& action) const {
    return editing_ && editor_.canPerformAction(action);
}

bool TextField::performAction(const QString& action) {
    if (!editing_ || !editor_.performAction(action)) {
        return false;
    }
    setNeedsDisplay();
    return true;
}

void TextField::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    // Read before Control::touchesEnded runs.
    const bool tapped = isTracking() && isEnabled();
    Control::touchesEnded(touches, event);
    if (!tapped || !isTouchInside()) {
        return;
    }
    // A tap on a field that is not editing first tries to begin editing and stops if that is
    // refused.
    if (!editing_ && !becomeFirstResponder()) {
        return;
    }
    if (!secure_) {
        // Secure text keeps its cursor where it was; otherwise the caret goes to the tap, in
        // document coordinates.
        const QPointF at = touches.front()->locationInView(this) - textOrigin();
        editor_.setSelectedRange({editor_.positionAt(at), 0});
    }
    setNeedsDisplay();
}

// --- pointer and press ---

qreal TextField::secureCaretX(int position) const {
    const BulletLine bullets(text(), editor_.document().defaultFont());
    // The UTF-16 position is turned into a number of graphemes before the text, which is the
    // bullet index. For text "ab" and position 1, the x is after the first bullet.
    return bullets.line.cursorToX(graphemeCount(text().left(position)));
}

int TextField::securePositionAt(qreal x) const {
    const QString shown = text();
    const BulletLine bullets(shown, editor_.document().defaultFont());
    // The bullet index under x is walked forward that many grapheme boundaries to get back a
    // UTF-16 position. With a surrogate pair first, index 1 gives 2.
    const int characters = bullets.line.xToCursor(x);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, shown);
    for (int i = 0; i < characters && finder.toNextBoundary() >= 0;) {
        ++i;
    }
    return static_cast<int>(std::max<qsizetype>(0, finder.position()));
}

int TextField::interactionPositionAt(QPointF point) const {
    if (secure_) {
        // Secure text never scrolls, so only the offset from the text area's left edge is needed.
        return securePositionAt(point.x() - textRect().left());
    }
    return editor_.positionAt(point - textOrigin());
}

QRectF TextField::caretRect() const {
    if (secure_) {
        const QRectF rect = textRect();
        // The secure caret spans the whole height of the text area.
        return {rect.left() + secureCaretX(editor_.cursorPosition()), rect.top(), 1, rect.height()};
    }
    return editor_.cursorRect().translated(textOrigin());
}

QRectF TextField::interactionSelectionRect() const {
    // Secure text shows no selection, so its caret stands in for it.
    return secure_ ? caretRect() : editor_.selectionRect().translated(textOrigin());
}

// --- editor client ---

bool TextField::editorShouldChange(TextRange range, const QString& replacement) {
    const auto delegate = delegate_.lock();
    return !delegate || delegate->textFieldShouldChangeCharacters(*this, range, replacement);
}

void TextField::editorDidChange() {
    updateClearButton();
    setNeedsDisplay();
    sendActionsForEvents(EditingChanged);
}

void TextField::editorSelectionDidChange() {
    setNeedsDisplay();
}

bool TextField::editorReturnPressed() {
    // Keeps the field alive while the delegate and the actions run.
    const auto keep = shared_from_this();
    const auto delegate = delegate_.lock();
    // Returning true in every case means the editor never types a line break into the field.
    if (delegate && !delegate->textFieldShouldReturn(*this)) {
        return true;
    }
    // Editing ends on return only when some target listens for EditingDidEndOnExit.
    if (hasTargetsFor(EditingDidEndOnExit)) {
        sendActionsForEvents(EditingDidEndOnExit);
        resignFirstResponder();
    }
    return true;
}

void TextField::editorPerformAction(const QString& action) {
    // The field's performAction, which also requires editing and redraws.
    performAction(action);
}

QString TextField::editorAdaptInsertion(const QString& text) const {
    // One line: breaks typed or pasted in become spaces.
    QString line = text;
    for (QChar& c : line) {
        // Each break becomes exactly one space, so the length is kept: "a\r\nb" becomes "a", two
        // spaces, then "b".
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator ||
            c == QChar::LineSeparator) {
            c = u' ';
        }
    }
    return line;
}

}  // namespace platform
