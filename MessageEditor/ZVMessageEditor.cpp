/*
 * The message composer view. It holds the text view, placeholder, send, cancel and file buttons,
 * the pending-files view, an optional attached e-mail, the subject row and an auto-complete list
 * above. Each text change runs through handleTextChange, which updates scrolling, the send button,
 * height, typing status and suggestions. The parent learns of height changes through
 * changeValueForKey(kRequestedHeightKey) and reads requestedHeight. The draft lives on the
 * conversation as its pending message, stored after a typing pause, at the end of editing, and
 * when the app resigns or terminates. Instances come from make, which runs setUp once the shared
 * pointer exists.
 */
#include "MessageEditor/ZVMessageEditor.h"

#include "MessageEditor/ZVAutoCompletePicker.h"
#include "MessageEditor/ZVAutoCompletePickerCell.h"
#include "MessageEditor/ZVClipboardMessageView.h"
#include "MessageEditor/ZVSmallMemberCell.h"
#include "MessageFlow/pages/ZVMessageRowMetrics.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/text/StringUtils.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/text/TextFrame.h"
#include "platform/ui/view/PixelCache.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/style/ViewLayout.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"
#include "toolkit/widgets/ZVBranding.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal kEditorMentionRowHeight = 42;
constexpr qreal kEditorCommandRowHeight = 25;
// A line of this and the suggestion list's top edge are drawn only above a real list.
constexpr qreal kEditorMinListHeight = 1;
// Insets of textBox() inside the space between the buttons and the text view's vertical extent.
constexpr qreal kEditorTextBoxInsetX = 0.5;
constexpr qreal kEditorTextBoxInsetY = 5.5;
// A long text is measured from a start of this many units, doubled until it overflows the box.
constexpr qsizetype kEditorMeasurePrefix = 512;

// Whether the text holds more than white space, as its trimmed copy would tell, without the copy.
bool editorHasVisibleText(const QString& text) {
    // An empty text has none, because any_of over no characters is false.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

// Centres the view on `center` with its frame on whole points.
void editorCenterView(platform::View& view, QPointF center) {
    // Rounded to whole points; for example, centre x 50 and width 31 give a left edge of 34.5,
    // which rounds to 35.
    const QSizeF size = view.frame().size();
    view.setFrame(QRectF(std::round(center.x() - size.width() / 2),
                         std::round(center.y() - size.height() / 2), size.width(), size.height()));
}

// Fills `rect` white. On whole pixels the fill goes in bands on this thread: one as tall as the
// editor is otherwise shared out to the paint engine's worker threads at every key.
void editorFillWhite(QPainter& painter, const QRectF& rect) {
    // Tolerance for floating-point error when checking that the rect covers whole device pixels.
    constexpr qreal kWholeSlack = 1e-6;
    const auto placed = platform::devicePlacement(painter, rect);
    // Pixel fill only when the placement is known, its phase is zero and its pixel size equals the
    // rect times the scale. For example, 100×40 at scale 2 must map to 200×80 pixels.
    if (placed && placed->phase.isNull() &&
        std::abs(placed->pixels.width() - rect.width() * placed->scale) < kWholeSlack &&
        std::abs(placed->pixels.height() - rect.height() * placed->scale) < kWholeSlack) {
        platform::fillPixels(painter, QRect(placed->origin, placed->pixels), Qt::white);
    } else {
        painter.fillRect(rect, Qt::white);
    }
}

}  // namespace

// setUp needs shared_from_this, which the constructor cannot use, so make is the only path that
// leaves an editor fully set up.
std::shared_ptr<ZVMessageEditor> ZVMessageEditor::make(
    const std::shared_ptr<Conversation>& conversation, const std::shared_ptr<RowMetrics>& cells) {
    auto editor = std::make_shared<ZVMessageEditor>(conversation, cells);
    editor->setUp();
    return editor;
}

// The conversation and row metrics are kept weakly and locked on each use, so the editor never
// keeps them alive.
ZVMessageEditor::ZVMessageEditor(const std::shared_ptr<Conversation>& conversation,
                                 const std::shared_ptr<RowMetrics>& cells)
    : conversation_(conversation), cells_(cells) {}

ZVMessageEditor::~ZVMessageEditor() {
    if (emoticonPicker_) {
        emoticonPicker_->hide();
    }
    // The picker's table is a subview of this editor: it goes before the editor does.
    autoCompletePicker_.reset();
}

void ZVMessageEditor::setUp() {
    const auto self = std::static_pointer_cast<ZVMessageEditor>(shared_from_this());
    // No suggestions show yet (see updateBackground()).
    setBackgroundColor(Qt::white);

    sendButton_ = ZVBranding::createPlainButtonWithTitle(kSendTitle);
    // Its last inset follows the row metrics' screen-edge spacing rather than kButtonInset.
    sendButton_->setContentEdgeInsets(
        {kButtonInset, kButtonInset, kButtonInset, screenEdgeSpacing()});
    sendButton_->sizeToFit();
    // Starts disabled and hidden; updateSendButton fades it in once the editor has focus or
    // something to send.
    sendButton_->setEnabled(false);
    sendButton_->setHidden(true);
    cancelButton_ = ZVBranding::createPlainButtonWithTitle(kCancelTitle);
    cancelButton_->setContentEdgeInsets({kButtonInset, kButtonInset, kButtonInset, kButtonInset});
    cancelButton_->sizeToFit();
    cancelButton_->setHidden(true);
    fileButton_ = ZVBranding::buttonWithImage(kFileButtonImage);
    fileButton_->setFrame(fileButton_->frame().adjusted(-kFileButtonGrowth, -kFileButtonGrowth,
                                                        kFileButtonGrowth, kFileButtonGrowth));
    const std::weak_ptr<ZVMessageEditor> weak = self;
    cancelButton_->addTarget(platform::Control::TouchUpInside, [weak](platform::Control&) {
        if (const auto editor = weak.lock()) {
            editor->cancelPressed();
        }
    });
    sendButton_->addTarget(platform::Control::TouchUpInside, [weak](platform::Control& sender) {
        const auto editor = weak.lock();
        // The press is ignored unless it came from this send button while it is enabled.
        if (editor && &sender == editor->sendButton_.get() && editor->sendButton_->isEnabled()) {
            editor->handleSend();
        }
    });
    fileButton_->addTarget(platform::Control::TouchUpInside, [weak](platform::Control&) {
        if (const auto editor = weak.lock()) {
            editor->fileButtonPressed();
        }
    });

    editor_ = View::make<ZVTextView>(QRectF(0, 0, kInitialTextWidth, kInitialTextHeight));
    editor_->setFont(ZVTextStyles::fontForStyle(kTextStyle));
    // Clear: drawRect paints the white beneath, and a second fill under the text would cost a
    // pass over the whole text area at every key.
    editor_->setBackgroundColor(Qt::transparent);
    editor_->setTextContainerInset(kTextContainerInset);
    editor_->setScrollEnabled(false);
    // Both delegates are aliasing pointers that share ownership of the editor.
    editor_->setDelegate(std::shared_ptr<platform::TextViewDelegate>(self, this));
    editor_->setPasteboardDelegate(std::shared_ptr<ZVTextViewPasteboardDelegate>(self, this));

    placeholder_ = makeLabel(kPlaceholderText, kPlaceholderStyle);
    placeholder_->setUserInteractionEnabled(false);
    filesView_ = View::make<ZVPendingFilesView>();
    filesView_->setBackgroundColor(Qt::white);
    filesView_->setSeparator(true);
    filesView_->setHidden(true);

    for (const std::shared_ptr<View>& view :
         {std::static_pointer_cast<View>(filesView_), std::static_pointer_cast<View>(editor_),
          std::static_pointer_cast<View>(placeholder_), std::static_pointer_cast<View>(sendButton_),
          std::static_pointer_cast<View>(cancelButton_),
          std::static_pointer_cast<View>(fileButton_)}) {
        addSubview(view);
    }

    // The picker is handed this editor and the text view; the destructor releases it before the
    // rest.
    autoCompletePicker_ = std::make_unique<ZVAutoCompletePicker>(self, editor_);
    autoCompletePicker_->addItemType(
        '@', true,
        [weak](const QString& word) {
            // Mentions: the conversation's members matching the typed word, each wrapped in a
            // QVariant. The list is empty once the conversation is gone.
            QVariantList found;
            const auto editor = weak.lock();
            const auto conversation = editor ? editor->conversation() : nullptr;
            if (!conversation) {
                return found;
            }
            for (const auto& member :
                 conversation->sortedMembers()->membersMatchingString(word, true)) {
                found << QVariant::fromValue(member);
            }
            return found;
        },
        ZVArrayCellGroup::CellClass::of<ZVSmallMemberCell>(u"ZVSmallMemberCell"_s),
        kEditorMentionRowHeight);
    // Slash commands come from the fixed list in slashCommandsWithString.
    autoCompletePicker_->addItemType(
        '/', false, [](const QString& word) { return slashCommandsWithString(word); },
        ZVArrayCellGroup::CellClass::of<ZVAutoCompletePickerCell>(u"ZVAutoCompletePickerCell"_s),
        kEditorCommandRowHeight);

    const auto conversation = conversation_.lock();
    // A draft shown again is no typing: the others hear of it once the user changes it.
    reportsTyping_ = false;
    // A null draft is shown as empty text.
    setText(conversation && !conversation->pendingMessage().isNull()
                ? conversation->pendingMessage()
                : QString(u""_s));
    reportsTyping_ = true;
    updateFiles();
    // The initial subject, taken the same way as in updateSubject, so a conversation without
    // e-mail subjects leaves subject_ null.
    if (conversation && conversation->hasEmailSubject()) {
        const QString current = conversation->subject();
        subject_ = current.isNull() ? u""_s : current;
        originalSubject_ = subject_;
    }

    // The text typed last must reach the disk before the process may be ended.
    auto& center = platform::NotificationCenter::defaultCenter();
    resignObservation_ =
        center.addObserverForName(platform::Application::kWillResignActiveNotification,
                                  [weak](const platform::Notification&) {
                                      if (const auto editor = weak.lock()) {
                                          editor->storePendingMessage(true);
                                      }
                                  });
    terminateObservation_ = center.addObserverForName(
        platform::Application::kWillTerminateNotification, [weak](const platform::Notification&) {
            if (const auto editor = weak.lock()) {
                editor->storePendingMessage(true);
            }
        });
}

qreal ZVMessageEditor::screenEdgeSpacing() const {
    const auto cells = cells_.lock();
    // Without row metrics, the spacing falls back to kButtonInset.
    return cells ? cells->screenEdgeSpacing() : kButtonInset;
}

// --- text ---

QString ZVMessageEditor::text() const {
    return editor_->text();
}

void ZVMessageEditor::setText(const QString& text) {
    // Scrolling is set before the text view gets text taller than kMaxTextHeight. handleTextChange
    // asks again, but the measurement is cached by then.
    updateScrolling(text);
    editor_->setText(text);
    handleTextChange();
}

void ZVMessageEditor::handleTextChange() {
    const QString text = editor_->text();
    updateScrolling(text);
    updateSendButton(text);
    updateHeight(text);
    setNeedsDisplay();
    // The reported status is whether something could be sent. reportsTyping_ is false while setUp
    // restores the draft, so a restored draft is not reported.
    if (const auto conversation = conversation_.lock(); conversation && reportsTyping_) {
        conversation->setWritingStatus(sendButton_->isEnabled(), 0);
    }
    // A key that brings no trigger near the caret, with no suggestions held, leaves them as they
    // are: no refresh is due (one already due still comes).
    if (autoCompletePicker_->mayChange()) {
        scheduleSuggestions();
    }
}

// Measures the text's laid-out height at the text view's usable width. It caches the last text,
// width and height; a null measuredText_ means nothing is cached yet.
qreal ZVMessageEditor::heightForText(const QString& text) const {
    const platform::EdgeInsets inset = editor_->textContainerInset();
    const qreal width = editor_->bounds().width() - inset.horizontal() -
                        2 * platform::TextView::kLineFragmentPadding;
    if (width == measuredWidth_ && text == measuredText_ && !measuredText_.isNull()) {
        return measuredHeight_;
    }
    // A final newline starts a line that is empty until typed in; an empty text still shows one.
    QString measured = text;
    // For example, "hi\n" is measured as "hi\n.", two lines, and "" as ".", one line.
    if (measured.isEmpty() || measured.endsWith(u'\n')) {
        measured += u'.';
    }
    platform::TextLook look;
    look.font = platform::resolveFont(editor_->font());
    const QSizeF box(std::max<qreal>(width, 1), kMeasureBoxHeight);
    // Lines are laid out from the top: when the start of a long text already overflows the box,
    // the lines that fit are those of the whole text.
    QSizeF size;
    bool overflows = false;
    if (overflowed_ && overflowed_->width == width && overflowed_->font == look.font &&
        measured.startsWith(overflowed_->start)) {
        // Typing past the start that overflowed: the same starts are measured, the same overflow.
        size = overflowed_->size;
        overflows = true;
    }
    // Prefixes of 512, 1024, 2048 … units are measured until one overflows the box or the prefix
    // reaches the text's length. For a 1500-unit text, 512 and 1024 are tried; if neither
    // overflows, the whole text is measured.
    for (qsizetype prefix = kEditorMeasurePrefix; !overflows && prefix < measured.size();
         prefix *= 2) {
        const QStringView start = leftAtGraphemeBoundary(measured, prefix);
        int fitted = 0;
        size = platform::TextFrame::suggestedSize(platform::StyledText(start.toString(), look), box,
                                                  &fitted);
        // Fewer characters fitted than the start holds means the box is already full, so the
        // start's size is the text's size.
        overflows = fitted < start.size();
        if (overflows) {
            // The first prefix + 1 units are recorded, so a later text that begins with them and
            // has the same width and font reuses this size.
            overflowed_ = OverflowedStart{measured.left(prefix + 1), look.font, width, size};
        }
    }
    if (!overflows) {
        size = platform::TextFrame::suggestedSize(platform::StyledText(measured, look), box);
    }
    measuredText_ = text;
    measuredWidth_ = width;
    // For example, a text height of 37.2 becomes 38; the top and bottom insets are added, rounded
    // up again, and kMeasureExtra is added.
    measuredHeight_ =
        std::ceil(std::ceil(size.height()) + inset.top + inset.bottom) + kMeasureExtra;
    return measuredHeight_;
}

void ZVMessageEditor::updateScrolling(const QString& text) {
    // The text scrolls only beyond kMaxTextHeight, the same cap requestedHeight puts on the text's
    // share.
    editor_->setScrollEnabled(heightForText(text) > kMaxTextHeight);
}

bool ZVMessageEditor::textViewShouldChangeText(platform::TextView& /*view*/,
                                               platform::TextRange range,
                                               const QString& replacement) {
    // Builds the text as it will be after the edit, so scrolling is switched before the change
    // lands. The edit itself is always allowed.
    QString next = editor_->text();
    next.replace(range.location, range.length, replacement);
    updateScrolling(next);
    return true;
}

void ZVMessageEditor::textViewDidChange(platform::TextView& /*view*/) {
    handleTextChange();
    // Typing pauses: the text goes to the store, so that a killed process keeps it.
    const std::weak_ptr<ZVMessageEditor> weak =
        std::static_pointer_cast<ZVMessageEditor>(shared_from_this());
    // The pending store is replaced on each change; storePendingMessage cancels whichever one is
    // still due.
    storeTimer_ = platform::Scheduler::main().after(kStorePause, [weak] {
        if (const auto editor = weak.lock()) {
            editor->storePendingMessage(true);
        }
    });
}

void ZVMessageEditor::textViewDidChangeSelection(platform::TextView& /*view*/) {
    scheduleSuggestions();
}

void ZVMessageEditor::textViewDidBeginEditing(platform::TextView& /*view*/) {
    // A non-null subject_ means the conversation has a subject row, which shows while editing.
    if (!subject_.isNull()) {
        setSubjectVisible(true);
    }
    updateSendButton();
    scheduleSuggestions();
}

void ZVMessageEditor::textViewDidEndEditing(platform::TextView& /*view*/) {
    // The file button is shown again each time editing ends.
    fileButton_->setHidden(false);
    if (isSubjectVisible()) {
        scheduleHideSubject();
    }
    storePendingMessage(true);
    updateSendButton();
}

void ZVMessageEditor::storePendingMessage(bool save) {
    // This store covers the one the typing pause would have made.
    storeTimer_.cancel();
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return;
    }
    const QString typed = editor_->text();
    // The draft is set only when it differs, so an unchanged one does not reach setPendingMessage.
    if (conversation->pendingMessage() != (typed.isEmpty() ? QString() : typed)) {
        conversation->setPendingMessage(typed);
    }
    if (save) {
        // A save writes the session's context; without a session, only the in-memory draft is set.
        if (const auto session = conversation->repositorySession()) {
            session->saveContext();
        }
    }
}

// --- suggestions ---

void ZVMessageEditor::scheduleSuggestions() {
    const std::weak_ptr<ZVMessageEditor> weak =
        std::static_pointer_cast<ZVMessageEditor>(shared_from_this());
    // Each call replaces suggestionTimer_; after kDeferDelay, a still-living editor refreshes the
    // list.
    suggestionTimer_ = platform::Scheduler::main().after(kDeferDelay, [weak] {
        if (const auto editor = weak.lock()) {
            editor->showMentionPicker();
        }
    });
}

void ZVMessageEditor::showMentionPicker() {
    // The list is updated first, so that updateBackground and updateHeight read its new table and
    // height.
    autoCompletePicker_->update();
    updateBackground();
    updateHeight();
    setNeedsLayout();
    setNeedsDisplay();
}

// Builds the command rows as pairs of command and hint. An empty word gives all seven commands as
// plain strings. Otherwise, only commands where rangeOfPrefixString finds the word are listed,
// with that range highlighted.
QVariantList ZVMessageEditor::slashCommandsWithString(const QString& text) {
    static const std::vector<std::pair<QString, QString>> commands{
        {u"/add"_s, u"email"_s},      {u"/remove"_s, u"email"_s},
        {u"/pin"_s, u"message"_s},    {u"/bug"_s, u"message"_s},
        {u"/task"_s, u"message"_s},   {u"/taskto"_s, u"@user message"_s},
        {u"/leave"_s, QString(u""_s)}};
    QVariantList found;
    for (const auto& [command, hint] : commands) {
        if (text.isEmpty()) {
            found << QVariant(QVariantList{command, hint});
            continue;
        }
        const StringRange range = rangeOfPrefixString(command, text);
        if (range.found()) {
            found << QVariant(QVariantList{
                QVariant::fromValue(attributedStringHighlightingRange(command, range)), hint});
        }
    }
    return found;
}

// --- Send ---

bool ZVMessageEditor::hasSomethingToSend(const QString& text) const {
    // White space alone, with no files and no attached e-mail, gives nothing to send.
    return editorHasVisibleText(text) || filesView_->containsFiles() || messageView_ != nullptr;
}

void ZVMessageEditor::updateSendButton() {
    updateSendButton(editor_->text());
}

void ZVMessageEditor::updateSendButton(const QString& text) {
    const bool enabled = hasSomethingToSend(text);
    // The same state again would lay the button's title out anew.
    if (sendButton_->isEnabled() != enabled) {
        sendButton_->setEnabled(enabled);
    }
    // Shown while the text view has focus, even with nothing to send, and otherwise only when
    // sending is possible.
    const bool shown = editor_->isFirstResponder() || enabled;
    if (shown != sendShown_) {
        sendShown_ = shown;
        // The fade starts from the opposite alpha on a visible button. Hiding happens only at the
        // end of a fade-out, and only if the button has not been shown again meanwhile.
        sendButton_->setHidden(false);
        sendButton_->setAlpha(shown ? 0 : 1);
        const std::weak_ptr<ZVMessageEditor> weak =
            std::static_pointer_cast<ZVMessageEditor>(shared_from_this());
        platform::ViewAnimation::animate(
            kSendFadeDuration,
            [weak, shown] {
                if (const auto editor = weak.lock()) {
                    editor->sendButton_->setAlpha(shown ? 1 : 0);
                }
            },
            [weak](bool) {
                // A later change may have shown it again meanwhile.
                if (const auto editor = weak.lock(); editor && !editor->sendShown_) {
                    editor->sendButton_->setHidden(true);
                }
            });
        setNeedsLayout();
    }
    // The placeholder shows only over an empty or white-space text with no attached e-mail.
    placeholder_->setHidden(editorHasVisibleText(text) || messageView_ != nullptr);
}

void ZVMessageEditor::handleSend() {
    // The enabled state is worked out again, so a stale button cannot send.
    updateSendButton();
    if (!sendButton_->isEnabled()) {
        return;
    }
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return;
    }
    if (messageView_) {
        // An attached e-mail is forwarded instead of any text, and cancelPressed then restores the
        // text view.
        conversation->forwardMessage(messageView_->message());
        cancelPressed();
        return;
    }
    // Sent whole or not at all: a file that cannot go shows why on its card, and everything
    // stays.
    if (filesView_->showLostFile()) {
        return;
    }
    const QString text = editor_->text();
    // Copies of the text and files are taken before anything is cleared.
    const std::vector<std::shared_ptr<File>> files = filesView_->files();
    // Cleared before the post, so that the save that stores the message stores the empty draft:
    // a process ended next must not find the sent text back here.
    conversation->clearPendingMessage();
    conversation->postMessage(text, subject(), files);
    // Sent, the subject is no longer the user's own edit: it follows the conversation again.
    originalSubject_ = subjectField_ ? subjectField_->text() : subject_;
    // Clears the editor through the same path as typing, which also updates the send button,
    // height and typing status.
    setText(u""_s);
    // A store still due from typing is dropped; the cleared draft is already on the conversation.
    storeTimer_.cancel();
    updateFiles();
    updateHeight();
}

void ZVMessageEditor::cancelPressed() {
    // Undoes attachEmail: the e-mail view is dropped, and the text view and file button return.
    cancelButton_->setHidden(true);
    if (messageView_) {
        messageView_->removeFromSuperview();
        messageView_.reset();
    }
    fileButton_->setEnabled(true);
    editor_->setHidden(false);
    // Back to what was there before the e-mail came: the files wait again.
    filesView_->setHidden(!filesView_->containsFiles());
    setNeedsDisplay();
    setNeedsLayout();
    updateSendButton();
    updateHeight();
}

// --- height and layout ---

qreal ZVMessageEditor::requestedHeight() const {
    return requestedHeight(editor_->text());
}

qreal ZVMessageEditor::requestedHeight(const QString& text) const {
    // The text's share is capped at kMaxTextHeight plus a margin above and below. The subject row
    // and e-mail view are added, the total is raised to at least the send button's height, then
    // the files view and list height are added.
    qreal height = std::min(heightForText(text), kMaxTextHeight) + 2 * kTextMargin;
    if (subjectLabel_) {
        height += subjectLabel_->frame().height() + kSubjectRowExtra;
    }
    if (messageView_) {
        height += messageView_->frame().height();
    }
    height = std::max(height, sendButton_->frame().height());
    if (!filesView_->isHidden()) {
        height += filesView_->frame().height();
    }
    return height + autoCompletePicker_->tableHeight();
}

void ZVMessageEditor::updateHeight() {
    updateHeight(editor_->text());
}

void ZVMessageEditor::updateHeight(const QString& text) {
    // The owner is told only when the wanted height differs from the current bounds.
    if (requestedHeight(text) != bounds().height()) {
        changeValueForKey(kRequestedHeightKey);
    }
}

void ZVMessageEditor::updateBackground() {
    // Transparent while the list shows, so the list's area is not painted white; drawRect fills
    // white only below it.
    const QColor background = autoCompletePicker_->tableView() ? Qt::transparent : Qt::white;
    if (backgroundColor() != background) {
        setBackgroundColor(background);
    }
}

void ZVMessageEditor::setFrame(const QRectF& frame) {
    View::setFrame(frame);
    // Lays out at once rather than waiting, so the subviews match the new frame before the next
    // draw.
    layoutSubviews();
    setNeedsDisplay();
}

// Carves the bounds in order: the list at the top, files then the e-mail view from the bottom, the
// file button at the left, the shown buttons at the right, then margins, the subject row and
// finally the text view. The placeholder is centred on the text view's frame.
void ZVMessageEditor::layoutSubviews() {
    View::layoutSubviews();
    updateBackground();
    QRectF r = bounds();
    if (const auto table = autoCompletePicker_->tableView()) {
        const qreal listHeight = autoCompletePicker_->tableHeight();
        // The list starts one point down, leaving room for the line drawRect puts at the top. For
        // example, with a list height of 85, the table spans y 1 to 85 and the rest starts at 85.
        r.setTop(r.top() + kEditorMinListHeight);
        table->setFrame(QRectF(r.left(), r.top(), r.width(), listHeight - kEditorMinListHeight));
        r.setTop(r.top() + listHeight - kEditorMinListHeight);
    }
    if (!filesView_->isHidden()) {
        const qreal height = ZVPendingFilesView::kHeight;
        filesView_->setFrame(QRectF(r.left(), r.bottom() - height, r.width(), height));
        r.setBottom(r.bottom() - height);
    }
    if (messageView_) {
        const qreal height = messageView_->frame().height();
        messageView_->setFrame(QRectF(r.left(), r.bottom() - height, r.width(), height));
        r.setBottom(r.bottom() - height);
    }
    if (fileButton_->isHidden()) {
        r.setLeft(r.left() + kButtonInset);
    } else {
        const QSizeF size = fileButton_->frame().size();
        editorCenterView(*fileButton_,
                         QPointF(r.left() + size.width() / 2, r.bottom() - size.height() / 2));
        r.setLeft(r.left() + size.width());
    }
    // The send and cancel buttons share the file button's vertical centre, even when the file
    // button is hidden.
    const qreal buttonY = fileButton_->frame().center().y();
    for (const auto& button : {sendButton_, cancelButton_}) {
        // The send button goes by sendShown_, not by being hidden. During a fade-out, it no longer
        // takes width from the text.
        const bool shown = button == sendButton_ ? sendShown_ : !button->isHidden();
        if (!shown) {
            continue;
        }
        const qreal width = button->frame().width();
        editorCenterView(*button, QPointF(r.right() - width / 2, buttonY));
        r.setRight(r.right() - width);
    }
    r.adjust(0, kTextMargin, 0, -kTextMargin);
    if (subjectLabel_ && subjectField_) {
        r.setTop(r.top() + kSubjectTopGap);
        const qreal height = subjectLabel_->frame().height();
        const QRectF row = QRectF(r.left(), r.top(), r.width(), height)
                               .adjusted(kSubjectSideInset, 0, -kSubjectSideInset, 0);
        subjectLabel_->setFrame(
            QRectF(row.left(), row.top(), subjectLabel_->frame().width(), height));
        subjectField_->setFrame(QRectF(subjectLabel_->frame().right(), row.top(),
                                       row.right() - subjectLabel_->frame().right(), height));
        r.setTop(r.top() + height + kSubjectBottomGap);
    }
    const QRectF textFrame = r.adjusted(kTextSideInset, 0, -kTextSideInset, 0);
    // The frame is set only when it differs.
    if (editor_->frame() != textFrame) {
        editor_->setFrame(textFrame);
    }
    const QSizeF placeholderSize = placeholder_->frame().size();
    placeholder_->setFrame(QRectF(textFrame.left() + kPlaceholderIndent,
                                  std::round(textFrame.center().y() - placeholderSize.height() / 2),
                                  placeholderSize.width(), placeholderSize.height()));
}

QRectF ZVMessageEditor::textBox() const {
    // The text area between the file button (or kButtonInset) and the send button (or the right
    // edge), over the text view's height, inset slightly.
    const qreal left = fileButton_->isHidden() ? kButtonInset : fileButton_->frame().right();
    const qreal right = sendShown_ ? sendButton_->frame().left() : bounds().right();
    return QRectF(left, editor_->frame().top(), right - left, editor_->frame().height())
        .adjusted(kEditorTextBoxInsetX, kEditorTextBoxInsetY, -kEditorTextBoxInsetX,
                  -kEditorTextBoxInsetY);
}

void ZVMessageEditor::drawRect(QPainter& painter, const QRectF& /*rect*/) {
    const qreal listHeight = autoCompletePicker_->tableHeight();
    // Everything below the suggestion list.
    const QRectF below = bounds().adjusted(0, listHeight, 0, 0);
    // Without a list above, the background is already this white.
    if (listHeight > 0 || backgroundColor() != QColor(Qt::white)) {
        editorFillWhite(painter, below);
    }
    // The separator goes along the area below the list.
    drawSeparator(painter, below, true, false);
    // The top line shows only for a list taller than the one-point gap.
    if (listHeight > kEditorMinListHeight) {
        drawHorizontalLine(painter, bounds().top(), bounds().left(), bounds().right());
    }
    if (subjectField_) {
        const qreal y =
            subjectField_->frame().top() + subjectField_->frame().height() + kSubjectBottomGap;
        // Its half below the text area's top stays under the text, as under an opaque one.
        painter.save();
        painter.setClipRect(QRectF(bounds().left(), bounds().top(), bounds().width(),
                                   editor_->frame().top() - bounds().top()),
                            Qt::IntersectClip);
        // The line under the subject row, clipped so that only the part above the text view's top
        // is drawn.
        drawHorizontalLine(painter, std::round(y), textBox().left(), textBox().right(), true);
        painter.restore();
    }
}

platform::View* ZVMessageEditor::hitTest(QPointF point, const platform::TouchEvent* event) {
    platform::View* hit = View::hitTest(point, event);
    // A touch on the editor's own background hits nothing, so only its subviews take touches.
    return hit == this ? nullptr : hit;
}

bool ZVMessageEditor::becomeFirstResponder() {
    return editor_->becomeFirstResponder();
}

bool ZVMessageEditor::composerHasFocus() const {
    return editor_->isFirstResponder() || (subjectField_ && subjectField_->isFirstResponder());
}

bool ZVMessageEditor::resignFirstResponder() {
    // The subject field gives up focus first, then the text view; the result is the text view's.
    if (subjectField_ && subjectField_->isFirstResponder()) {
        subjectField_->resignFirstResponder();
    }
    return editor_->resignFirstResponder();
}

std::shared_ptr<platform::Label> ZVMessageEditor::makeLabel(const QString& text, int style) {
    auto label = platform::View::make<platform::Label>();
    ZVTextStyles::styleLabel(*label, style);
    label->setText(text);
    label->sizeToFit();
    const QRectF frame = label->frame();
    // The size is rounded up to whole points; for example, 40.3 × 17.1 becomes 41 × 18.
    label->setFrame(
        QRectF(frame.topLeft(), QSizeF(std::ceil(frame.width()), std::ceil(frame.height()))));
    return label;
}
