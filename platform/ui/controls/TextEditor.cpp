/*
 * Keeps the text in one QTextDocument and changes it only through QTextCursor, so every user edit
 * lands on the document's undo stack. Keys (keyPressed), input-method text (textInput) and edit
 * actions (performAction) all lead to change(), which snaps the range to whole characters, asks
 * the client through editorShouldChange, calls replace() and then editorDidChange. A cached
 * plain-text copy in text_ is dropped whenever the document's contents change. After each cursor
 * move or edit, setMarkedText is called again with the current composition so that the preedit
 * follows the cursor without entering the text.
 */
#include "platform/ui/controls/TextEditor.h"

#include "platform/ui/standins/input/Pasteboard.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/EditAction.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>

namespace platform {

namespace {

// The background given to the selection in draw(); its alpha lets the text show through.
const QColor kSelectionColor(0x20, 0x70, 0xe0, 0x50);

// Keys with Control held are commands, never text.
bool isCommand(const KeyPress& key) {
    // Either modifier is enough; Shift or Alt alone leaves the key as typing.
    return (key.modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

// Key text counts as typed only when it is non-empty and holds no control character, so keys such
// as Tab or Escape that carry a control code are never inserted.
bool isTypedText(const QString& text) {
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control;
    });
}

}  // namespace

// cursor_ is built on document_, which therefore has to be constructed first. With no margin,
// document coordinates start at the text itself, so caret rects and hit tests line up with the
// origin passed to draw(). The connection drops the cached text on every content change, including
// undo, redo and setText.
TextEditor::TextEditor(TextEditorClient& client) : client_(client), cursor_(&document_) {
    document_.setDocumentMargin(0);
    QObject::connect(&document_, &QTextDocument::contentsChanged, [this] { text_.reset(); });
}

// The default font and option apply to every paragraph that has no format of its own; Natural is
// treated as Left.
void TextEditor::setFormat(const FontDescription& font, ParagraphStyle::Alignment alignment,
                           QTextOption::WrapMode wrap) {
    document_.setDefaultFont(resolveFont(font));
    QTextOption option;
    option.setWrapMode(wrap);
    switch (alignment) {
        case ParagraphStyle::Alignment::Center:
            option.setAlignment(Qt::AlignHCenter);
            break;
        case ParagraphStyle::Alignment::Right:
            option.setAlignment(Qt::AlignRight);
            break;
        case ParagraphStyle::Alignment::Justified:
            option.setAlignment(Qt::AlignJustify);
            break;
        case ParagraphStyle::Alignment::Left:
        case ParagraphStyle::Alignment::Natural:
            option.setAlignment(Qt::AlignLeft);
            break;
    }
    document_.setDefaultTextOption(option);
}

QString TextEditor::text() const {
    if (!text_) {
        QString raw = document_.toRawText();
        raw.replace(QChar::ParagraphSeparator, u'\n');
        text_ = std::move(raw);
    }
    return *text_;
}

int TextEditor::length() const {
    // The document counts one separator after its last paragraph that is not text.
    return document_.characterCount() - 1;
}

// The composition is cleared first because the paragraphs that hold it are about to be replaced.
void TextEditor::setText(const QString& text) {
    setMarkedText({});
    // Without undo, so that the history starts with this text.
    document_.setUndoRedoEnabled(false);
    QTextCursor all(&document_);
    all.select(QTextCursor::Document);
    // Each "\n" in the inserted text becomes a paragraph break.
    all.insertText(text);
    document_.setUndoRedoEnabled(true);
    // A fresh cursor drops the old anchor, and the caret is placed after the new text.
    cursor_ = QTextCursor(&document_);
    cursor_.movePosition(QTextCursor::End);
}

void TextEditor::setAttributedText(const AttributedString& text) {
    setMarkedText({});
    document_.setUndoRedoEnabled(false);
    QTextCursor all(&document_);
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    // Resetting both formats keeps the previous text's style from carrying into the first new
    // paragraph.
    all.setBlockFormat(QTextBlockFormat());
    all.setCharFormat(QTextCharFormat());
    const QString& string = text.string();
    // One edit: the document lays its paragraphs out once, not once for each run inserted into
    // them (a long paragraph of many runs would take time that grows with their product).
    all.beginEditBlock();
    // Every run gets a fresh char format, so an attribute a run lacks falls back to the document
    // default instead of to the run before it.
    for (const AttributedString::Run& run : text.runs()) {
        QTextCharFormat format;
        const TextAttributes& attributes = run.attributes;
        const QVariant font = attributes.value(TextAttribute::Font);
        if (font.canConvert<FontDescription>()) {
            format.setFont(resolveFont(font.value<FontDescription>()));
        }
        const QVariant colour = attributes.value(TextAttribute::ForegroundColor);
        if (colour.canConvert<Color>()) {
            format.setForeground(resolveColor(colour.value<Color>()));
        }
        // Any nonzero style value turns underline or strike-out on; a missing attribute converts
        // to 0 and leaves them off.
        format.setFontUnderline(attributes.value(TextAttribute::UnderlineStyle).toInt() != 0);
        format.setFontStrikeOut(attributes.value(TextAttribute::StrikethroughStyle).toInt() != 0);
        QTextBlockFormat block;
        const QVariant paragraph = attributes.value(TextAttribute::ParagraphStyle);
        if (paragraph.canConvert<ParagraphStyle>()) {
            const auto style = paragraph.value<ParagraphStyle>();
            // A multiple of 1.5 becomes 150 with ProportionalHeight, which is a percentage of the
            // normal line height; zero or negative keeps the normal height.
            if (style.lineHeightMultiple > 0) {
                constexpr double kPercent = 100;
                block.setLineHeight(style.lineHeightMultiple * kPercent,
                                    QTextBlockFormat::ProportionalHeight);
            }
            block.setBottomMargin(style.paragraphSpacing);
            block.setTopMargin(style.paragraphSpacingBefore);
        }
        // A paragraph takes the style of the run that starts it.
        QString part = string.mid(run.location, run.length);
        qsizetype from = 0;
        // The block format is applied only when the run starts a paragraph, either at the text's
        // start or right after a "\n". A run that begins mid-paragraph leaves that paragraph's
        // style alone.
        if (run.location == 0 || string.at(run.location - 1) == u'\n') {
            all.setBlockFormat(block);
        }
        // Each "\n" inside the run ends a paragraph and starts a new one with this run's block
        // format. For the run "ab\ncd", "ab" is inserted, then a block, and `from` becomes 3.
        for (qsizetype at = part.indexOf(u'\n'); at >= 0; at = part.indexOf(u'\n', from)) {
            all.insertText(part.mid(from, at - from), format);
            all.insertBlock(block, format);
            from = at + 1;
        }
        // The rest after the last break, or the whole run when it has none.
        all.insertText(part.mid(from), format);
    }
    all.endEditBlock();
    document_.setUndoRedoEnabled(true);
    cursor_ = QTextCursor(&document_);
    cursor_.movePosition(QTextCursor::End);
}

QString TextEditor::textInRange(TextRange range) const {
    // The range is in UTF-16 units of text(); mid() trims a range that runs past the end.
    return text().mid(range.location, range.length);
}

// Clamps to the text first. Positions at a paragraph's start or end are boundaries and are
// returned unchanged. Inside a grapheme cluster, the position moves to the cluster's start
// (direction < 0) or end. For example, with "e" followed by a combining accent at 0..1, position 1
// becomes 0 going back and 2 going forward. If no boundary is found, the position is kept.
int TextEditor::snapped(int position, int direction) const {
    position = std::clamp(position, 0, length());
    // A character never spans a paragraph break: only the paragraph is looked at, so that a key
    // in a long text costs what its paragraph costs.
    const QTextBlock block = document_.findBlock(position);
    if (!block.isValid()) {
        return position;
    }
    const QString paragraph = block.text();
    const int inBlock = position - block.position();
    if (inBlock <= 0 || inBlock >= paragraph.size()) {
        return position;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, paragraph);
    finder.setPosition(inBlock);
    if (finder.isAtBoundary()) {
        return position;
    }
    const qsizetype moved = direction < 0 ? finder.toPreviousBoundary() : finder.toNextBoundary();
    return moved < 0 ? position : block.position() + static_cast<int>(moved);
}

TextRange TextEditor::selectedRange() const {
    // Start and end are ordered the same way whichever end is the anchor, so the length is never
    // negative.
    return {cursor_.selectionStart(), cursor_.selectionEnd() - cursor_.selectionStart()};
}

void TextEditor::setSelectedRange(TextRange range) {
    // The start is snapped back and the end forward, so the range only widens. max() turns a
    // negative length into an empty range at `location`.
    const int start = snapped(range.location, -1);
    const int end = snapped(std::max(range.location, range.end()), +1);
    cursor_.setPosition(start);
    cursor_.setPosition(std::max(start, end), QTextCursor::KeepAnchor);
    // The composition is moved to the new cursor; the client is not told about the selection
    // change here.
    setMarkedText(marked_);
}

void TextEditor::selectFrom(int anchor, int position) {
    // The anchor is snapped away from the position and the position away from the anchor, so the
    // selection widens outward in either direction. For example, with anchor 5 and position 2, the
    // anchor is snapped forward and the position back.
    const int direction = position < anchor ? -1 : +1;
    cursor_.setPosition(snapped(anchor, -direction));
    cursor_.setPosition(snapped(position, direction), QTextCursor::KeepAnchor);
    setMarkedText(marked_);
}

void TextEditor::selectAll() {
    // Unlike performAction, this neither repositions the composition nor notifies the client.
    cursor_.select(QTextCursor::Document);
}

void TextEditor::replace(TextRange range, const QString& text) {
    const int start = snapped(range.location, -1);
    const int end = snapped(std::max(range.location, range.end()), +1);
    cursor_.setPosition(start);
    cursor_.setPosition(std::max(start, end), QTextCursor::KeepAnchor);
    // Inserting over a selection replaces it in one undo step; an empty text only removes. Either
    // way the cursor collapses after the new text.
    if (text.isEmpty()) {
        cursor_.removeSelectedText();
    } else {
        cursor_.insertText(text);
    }
    setMarkedText(marked_);
}

// The steps run in this order: the editable check, adapting the insertion, snapping, the no-op
// check, the client's veto, the edit, then the notification. The client is asked with the snapped
// range and the adapted text, exactly what replace() will apply.
bool TextEditor::change(TextRange range, const QString& typed) {
    if (!client_.isEditorEditable()) {
        return false;
    }
    const QString text = client_.editorAdaptInsertion(typed);
    const int start = snapped(range.location, -1);
    const TextRange whole{start, snapped(std::max(range.location, range.end()), +1) - start};
    // An empty range with nothing to insert counts as no change, and the client is not asked.
    if (whole.length == 0 && text.isEmpty()) {
        return false;
    }
    if (!client_.editorShouldChange(whole, text)) {
        return false;
    }
    replace(whole, text);
    client_.editorDidChange();
    return true;
}

bool TextEditor::insertText(const QString& text) {
    return change(selectedRange(), text);
}

bool TextEditor::deleteBackward() {
    const TextRange selection = selectedRange();
    if (selection.length > 0) {
        return change(selection, {});
    }
    if (selection.location == 0) {
        return false;
    }
    // One unit back is snapped backward so that a whole character goes. For example, with "a" then
    // a surrogate pair at 1..2 and the cursor at 3, position 2 snaps to 1 and {1, 2} is deleted.
    const int previous = snapped(selection.location - 1, -1);
    return change({previous, selection.location - previous}, {});
}

bool TextEditor::deleteForward() {
    const TextRange selection = selectedRange();
    if (selection.length > 0) {
        return change(selection, {});
    }
    if (selection.location >= length()) {
        return false;
    }
    // Mirrors deleteBackward: one unit forward is snapped forward to the end of the character.
    const int next = snapped(selection.location + 1, +1);
    return change({selection.location, next - selection.location}, {});
}

int TextEditor::wordBoundary(int position, int direction) const {
    position = std::clamp(position, 0, length());
    // Secure text is one word, so no word shape leaks out through cursor moves.
    if (client_.isEditorSecure()) {
        return direction < 0 ? 0 : length();
    }
    const auto wanted =
        direction < 0 ? QTextBoundaryFinder::StartOfItem : QTextBoundaryFinder::EndOfItem;
    // The search looks only at the paragraph holding `position`. When no wanted boundary remains,
    // it returns the paragraph's edge. If the position is already at that edge, it steps one unit
    // across the break and searches the next paragraph. For "ab" followed by a second paragraph at
    // 3, searching back from 3 finds nothing, steps to 2, and returns 0.
    for (;;) {
        const QTextBlock block = document_.findBlock(position);
        const QString paragraph = block.text();
        const int start = block.position();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, paragraph);
        finder.setPosition(position - start);
        // Only boundaries that start an item (going back) or end one (going forward) count, so
        // spaces and punctuation between words are skipped over.
        while ((direction < 0 ? finder.toPreviousBoundary() : finder.toNextBoundary()) >= 0) {
            if ((finder.boundaryReasons() & wanted) != 0) {
                return start + static_cast<int>(finder.position());
            }
        }
        // No word left in this paragraph: its edge, and from there on across the break.
        const int edge = direction < 0 ? start : start + static_cast<int>(paragraph.size());
        const int beyond = edge + direction;
        // The loop ends at the text's start or end, where `beyond` leaves 0..length().
        if (edge != position || beyond < 0 || beyond > length()) {
            return edge;
        }
        position = beyond;
    }
}

TextRange TextEditor::wordRangeAt(int position) const {
    position = std::clamp(position, 0, length());
    if (client_.isEditorSecure()) {
        return {0, length()};
    }
    const QTextBlock block = document_.findBlock(position);
    const QString paragraph = block.text();
    const int inBlock = position - block.position();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, paragraph);
    // At an inner boundary the range is the item that starts there. Otherwise, or at the paragraph
    // end, the finder first steps back. In "foo bar", position 1 gives {0, 3}, position 3 gives
    // the space {3, 1}, and position 7 gives {4, 3}.
    finder.setPosition(inBlock);
    // The item the position lies in: from the boundary at or before it to the next one.
    if (!finder.isAtBoundary() || inBlock >= paragraph.size()) {
        finder.toPreviousBoundary();
    }
    // `from` is kept at 0 or above, and a missing next boundary falls back to the paragraph's end,
    // so an empty paragraph gives an empty range.
    const qsizetype from = std::max<qsizetype>(0, finder.position());
    const qsizetype to = finder.toNextBoundary();
    return {block.position() + static_cast<int>(from),
            static_cast<int>((to < 0 ? paragraph.size() : to) - from)};
}

bool TextEditor::deleteWordBackward() {
    const TextRange selection = selectedRange();
    // A selection, or a cursor at the start, is handled exactly as by a plain Backspace.
    if (selection.length > 0 || selection.location == 0) {
        return deleteBackward();
    }
    // The word boundary can lie in an earlier paragraph, so the deletion may take the break too.
    const int start = wordBoundary(selection.location, -1);
    return change({start, selection.location - start}, {});
}

bool TextEditor::deleteWordForward() {
    const TextRange selection = selectedRange();
    if (selection.length > 0 || selection.location >= length()) {
        return deleteForward();
    }
    const int end = wordBoundary(selection.location, +1);
    return change({selection.location, end - selection.location}, {});
}

bool TextEditor::moveCursorTo(int position, bool extend) {
    // It always reports handled, even at the text's edges, and the client is told of a selection
    // change even when the cursor did not move.
    cursor_.setPosition(position, extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setMarkedText(marked_);
    client_.editorSelectionDidChange();
    return true;
}

bool TextEditor::moveCursor(QTextCursor::MoveOperation operation, bool extend) {
    cursor_.movePosition(operation, extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setMarkedText(marked_);
    client_.editorSelectionDidChange();
    return true;
}

// The first switch handles editing and movement keys whatever the modifiers; Control or Meta only
// picks the word-wise or document-wise variant. Backspace and Delete report handled even when
// nothing was deleted.
bool TextEditor::keyPressed(const KeyPress& key) {
    const bool shift = (key.modifiers & Qt::ShiftModifier) != 0;
    const bool command = isCommand(key);
    switch (key.key) {
        case Qt::Key_Backspace:
            command ? deleteWordBackward() : deleteBackward();
            return true;
        case Qt::Key_Delete:
            command ? deleteWordForward() : deleteForward();
            return true;
        case Qt::Key_Left:
            return command ? moveCursorTo(wordBoundary(cursor_.position(), -1), shift)
                           : moveCursor(QTextCursor::Left, shift);
        case Qt::Key_Right:
            return command ? moveCursorTo(wordBoundary(cursor_.position(), +1), shift)
                           : moveCursor(QTextCursor::Right, shift);
        case Qt::Key_Up:
            return moveCursor(command ? QTextCursor::Start : QTextCursor::Up, shift);
        case Qt::Key_Down:
            return moveCursor(command ? QTextCursor::End : QTextCursor::Down, shift);
        case Qt::Key_Home:
            return moveCursor(command ? QTextCursor::Start : QTextCursor::StartOfLine, shift);
        case Qt::Key_End:
            return moveCursor(command ? QTextCursor::End : QTextCursor::EndOfLine, shift);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The client gets the key first. A line break is typed only when it declines, and it
            // still passes through editorAdaptInsertion and editorShouldChange.
            if (!client_.editorReturnPressed()) {
                insertText(QStringLiteral("\n"));
            }
            return true;
        default:
            break;
    }
    if (command) {
        // Clipboard and select-all shortcuts go through the client so that it can add its own
        // handling. Undo and redo are done here. An unknown command key returns false so the
        // caller can pass it on.
        switch (key.key) {
            case Qt::Key_A:
                client_.editorPerformAction(EditAction::SelectAll);
                return true;
            case Qt::Key_C:
                client_.editorPerformAction(EditAction::Copy);
                return true;
            case Qt::Key_X:
                client_.editorPerformAction(EditAction::Cut);
                return true;
            case Qt::Key_V:
                client_.editorPerformAction(EditAction::Paste);
                return true;
            case Qt::Key_Z:
                shift ? redo() : undo();
                return true;
            case Qt::Key_Y:
                redo();
                return true;
            default:
                return false;
        }
    }
    if (isTypedText(key.text)) {
        insertText(key.text);
        return true;
    }
    return false;
}

bool TextEditor::textInput(const TextInput& input) {
    if (!input.commit.isEmpty() || input.replacementLength > 0) {
        // The replacement start is an offset from the cursor and may be negative. With the cursor
        // at 10, start -3 and length 3, {7, 3} is replaced. Without a replacement range, the
        // commit replaces the selection.
        const int cursor = cursor_.position();
        const TextRange range =
            input.replacementLength > 0
                ? TextRange{cursor + input.replacementStart, input.replacementLength}
                : selectedRange();
        change(range, input.commit);
    }
    // Set after the commit, so the new composition appears at the cursor's final position.
    setMarkedText(input.preedit);
    return true;
}

bool TextEditor::canPerformAction(const QString& action) const {
    const TextRange selection = selectedRange();
    const bool editable = client_.isEditorEditable();
    const bool secure = client_.isEditorSecure();
    // Copy and Cut are refused for secure text, and editing actions need an editable client. Paste
    // accepts an empty string as long as it is not null. Select needs a collapsed cursor, and
    // SelectAll needs some text not yet selected. Any other action is refused.
    if (action == EditAction::Copy) {
        return selection.length > 0 && !secure;
    }
    if (action == EditAction::Cut) {
        return selection.length > 0 && !secure && editable;
    }
    if (action == EditAction::Delete) {
        return selection.length > 0 && editable;
    }
    if (action == EditAction::Paste) {
        return editable && !Pasteboard::general()->string().isNull();
    }
    if (action == EditAction::Select) {
        return selection.length == 0 && length() > 0 && !secure;
    }
    if (action == EditAction::SelectAll) {
        return length() > 0 && selection.length < length();
    }
    return false;
}

bool TextEditor::performAction(const QString& action) {
    // Checked first, so performing an action is never broader than canPerformAction allows.
    if (!canPerformAction(action)) {
        return false;
    }
    if (action == EditAction::Copy) {
        copy();
    } else if (action == EditAction::Cut) {
        cut();
    } else if (action == EditAction::Paste) {
        paste();
    } else if (action == EditAction::Delete) {
        change(selectedRange(), {});
    } else if (action == EditAction::Select) {
        // Edits notify the client through change(); the two selection actions notify it here.
        cursor_.select(QTextCursor::WordUnderCursor);
        client_.editorSelectionDidChange();
    } else if (action == EditAction::SelectAll) {
        selectAll();
        client_.editorSelectionDidChange();
    }
    return true;
}

void TextEditor::copy() {
    const TextRange selection = selectedRange();
    // The same checks as canPerformAction, since copy() can also be called directly.
    if (selection.length > 0 && !client_.isEditorSecure()) {
        Pasteboard::general()->setString(textInRange(selection));
    }
}

void TextEditor::cut() {
    const TextRange selection = selectedRange();
    if (selection.length == 0 || client_.isEditorSecure()) {
        return;
    }
    // The text is taken before deletion, and the pasteboard is written only if the client allowed
    // the change, so a refused cut leaves the clipboard as it was.
    const QString taken = textInRange(selection);
    if (change(selection, {})) {
        Pasteboard::general()->setString(taken);
    }
}

void TextEditor::paste() {
    const QString pasted = Pasteboard::general()->string();
    // A null string means the pasteboard holds no text.
    if (!pasted.isNull()) {
        change(selectedRange(), pasted);
    }
}

void TextEditor::undo() {
    if (client_.isEditorEditable() && canUndo()) {
        // Passing cursor_ moves it to where the undone edit was; the contentsChanged connection
        // drops the cached text.
        document_.undo(&cursor_);
        client_.editorDidChange();
    }
}

void TextEditor::redo() {
    if (client_.isEditorEditable() && canRedo()) {
        document_.redo(&cursor_);
        client_.editorDidChange();
    }
}

void TextEditor::draw(QPainter& painter, QPointF origin, const QColor& textColor, bool showCursor,
                      const QRectF& clip) const {
    QAbstractTextDocumentLayout::PaintContext context;
    if (!clip.isEmpty()) {
        // The clip is moved from painter to document coordinates to match the translation below.
        context.clip = clip.translated(-origin);
    }
    // The colour for text whose run sets no foreground of its own.
    context.palette.setColor(QPalette::Text, textColor);
    // The cursor is drawn below as a plain bar: the layout's own inverts what is under it, and
    // that blend goes through the paint engine's generic path, shared out to worker threads at
    // every frame.
    context.cursorPosition = -1;
    if (cursor_.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor_;
        selection.format.setBackground(kSelectionColor);
        context.selections.append(selection);
    }
    painter.save();
    painter.translate(origin);
    // Without a selection or a composition, the lines a change left alone are copied as they
    // were last drawn.
    if (cursor_.hasSelection() || !marked_.isEmpty() ||
        !lines_.draw(painter, document_, textColor, context.clip)) {
        // lines_ is tried only with no selection and no composition; when it returns false, the
        // whole layout is drawn.
        document_.documentLayout()->draw(&painter, context);
    }
    if (showCursor) {
        // On whole pixels, so that no edge is blended.
        painter.setRenderHint(QPainter::Antialiasing, false);
        // cursorRect is in document coordinates, which the translated painter already uses.
        painter.fillRect(cursorRect(), textColor);
    }
    painter.restore();
}

int TextEditor::positionAt(QPointF point) const {
    const int position = document_.documentLayout()->hitTest(point, Qt::FuzzyHit);
    // A miss counts as the end of the text.
    return position < 0 ? length() : position;
}

QRectF TextEditor::caretRectAt(int position) const {
    const QTextBlock block = document_.findBlock(std::clamp(position, 0, length()));
    const QTextLayout* layout = block.layout();
    // The caret's place is the block's top-left in the layout plus the line's y and the x of the
    // position in that line.
    const QPointF blockOrigin = document_.documentLayout()->blockBoundingRect(block).topLeft();
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid()) {
        // Without a laid-out line, the caret is shown at the block's origin with the default
        // font's height.
        return {blockOrigin, QSizeF(1, QFontMetricsF(document_.defaultFont()).height())};
    }
    return {blockOrigin + QPointF(line.cursorToX(inBlock), line.y()), QSizeF(1, line.height())};
}

QRectF TextEditor::selectionRect() const {
    const QRectF start = caretRectAt(cursor_.selectionStart());
    const QRectF end = caretRectAt(cursor_.selectionEnd());
    // Without a selection both ends are the caret, so the union is just the caret rect.
    if (!cursor_.hasSelection() || start.top() == end.top()) {
        return start.united(end);
    }
    // Over several lines: the lines' whole width.
    return QRectF(0, start.top(), document_.textWidth(), end.bottom() - start.top());
}

QVariant TextEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    const QTextBlock block = cursor_.block();
    // Positions are relative to the cursor's paragraph, since that paragraph is the only
    // surrounding text handed out.
    switch (query) {
        case Qt::ImSurroundingText:
            // Secure text is not handed out, not even to the input method.
            return client_.isEditorSecure() ? QString() : block.text();
        case Qt::ImCursorPosition:
            return cursor_.position() - block.position();
        case Qt::ImAnchorPosition:
            // The anchor may sit in another paragraph, so it is clamped into this one.
            // block.length() counts the separator, so length - 1 is the text's size. For example,
            // an anchor at 3 against a block at 10 gives 0.
            return std::clamp(cursor_.anchor() - block.position(), 0, block.length() - 1);
        case Qt::ImCurrentSelection:
            return client_.isEditorSecure() ? QString() : cursor_.selectedText();
        case Qt::ImFont:
            return document_.defaultFont();
        default:
            return {};
    }
}

// Every paragraph is scanned so that a composition left in any block is removed, and each one
// touched is marked dirty so it is laid out again. Calling this with marked_ moves the composition
// to the cursor's current paragraph and offset.
void TextEditor::setMarkedText(const QString& text) {
    // Composition is shown by the paragraph's layout at the cursor, outside the document's text.
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
        if (!block.layout()->preeditAreaText().isEmpty()) {
            block.layout()->setPreeditArea(-1, {});
            document_.markContentsDirty(block.position(), block.length());
        }
    }
    marked_ = text;
    if (!text.isEmpty()) {
        const QTextBlock block = cursor_.block();
        block.layout()->setPreeditArea(cursor_.position() - block.position(), text);
        document_.markContentsDirty(block.position(), block.length());
    }
}

}  // namespace platform
