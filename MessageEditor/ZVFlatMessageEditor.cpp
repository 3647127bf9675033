/*
 * Builds and runs an in-place message editor. build() makes the file button, the text view (with
 * this object as its text and pasteboard delegate) and the files strip, then creates the
 * autocomplete picker over them. fill() loads a message's text, subject and files and records them
 * as the baseline that commitEdit() compares against. Text and caret changes reach the picker
 * through a short timer, and layoutSubviews() stacks the subject row at the top, the
 * button-and-files strip at the bottom, the suggestion table above that strip and the text view in
 * what is left. Attachments, long pastes and mentions all go through conversation(): the edited
 * message's, or else the new message's.
 */
#include "MessageEditor/ZVFlatMessageEditor.h"

#include "MessageEditor/ZVAutoCompletePicker.h"
#include "MessageEditor/ZVClipboardMessage.h"
#include "MessageEditor/ZVEmoticonPicker.h"
#include "MessageEditor/ZVSmallMemberCell.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/markup/ZVMessageStripper.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "files/pickers/ZVFileNotAttachedAlert.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/standins/input/Pasteboard.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVActionMenuButton.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"

#include <QtGui/QPainter>

#include <cmath>

namespace {

// A file as an edit compares it: the same attachment at the same address.
QString flatEditorFileKey(const File& file) {
    // Joins both parts with a newline, so two files match only when both the attachment id and the
    // URL match; the same attachment at a new URL counts as a change.
    return file.attachmentId() + QLatin1Char('\n') + file.fileUrl();
}

// Keys come in strip order and null entries are skipped, so the list comparison in commitEdit()
// also treats a reordering of the same files as a change.
QStringList flatEditorFileKeys(const std::vector<std::shared_ptr<File>>& files) {
    QStringList keys;
    for (const auto& file : files) {
        if (file) {
            keys.append(flatEditorFileKey(*file));
        }
    }
    return keys;
}

}  // namespace

std::shared_ptr<ZVFlatMessageEditor> ZVFlatMessageEditor::make(
    const std::shared_ptr<Message>& message) {
    // build() must run only after make_shared, because it calls shared_from_this() to hand weak
    // and aliasing references of this object to its controls and the picker.
    auto editor = std::make_shared<ZVFlatMessageEditor>();
    editor->build();
    if (message) {
        editor->fill(message);
    }
    return editor;
}

std::shared_ptr<ZVFlatMessageEditor> ZVFlatMessageEditor::makeForNewMessage(
    const std::shared_ptr<Conversation>& conversation) {
    auto editor = make();
    // A plain make() without a message never registers the '@' type; only this path and fill() do,
    // so only these editors offer member suggestions.
    editor->newMessageConversation_ = conversation;
    editor->addMentionSuggestions();
    return editor;
}

ZVFlatMessageEditor::ZVFlatMessageEditor() = default;

std::shared_ptr<Conversation> ZVFlatMessageEditor::conversation() const {
    // A live edited message wins; the new message's conversation is used only when there is none,
    // and the result is null when both are gone.
    if (const auto message = message_.lock()) {
        return message->conversation();
    }
    return newMessageConversation_.lock();
}

ZVFlatMessageEditor::~ZVFlatMessageEditor() {
    // Detaches this object from the text view, which textView() lets others hold, so no change or
    // selection callback reaches it after destruction.
    if (editor_) {
        editor_->setDelegate({});
    }
}

void ZVFlatMessageEditor::build() {
    const auto self = std::static_pointer_cast<ZVFlatMessageEditor>(shared_from_this());
    fileButton_ = platform::Button::make(platform::Button::Type::Custom);
    const QImage image = platform::Images::named(kFileButtonImage);
    fileButton_->setImage(image, platform::Button::Normal);
    const QSizeF imageSize = platform::Images::pointSize(image);
    // Grows the image rect by kFileButtonGrowth on each side, then shifts it back to the origin: a
    // 24x24 image gives a 34x34 frame at (0,0), a larger touch target; layoutSubviews() later
    // moves it into the bottom strip.
    fileButton_->setFrame(
        QRectF(QPointF(), imageSize)
            .adjusted(-kFileButtonGrowth, -kFileButtonGrowth, kFileButtonGrowth, kFileButtonGrowth)
            .translated(kFileButtonGrowth, kFileButtonGrowth));
    // Captured weakly so the button's action does not keep the editor alive.
    const std::weak_ptr<ZVFlatMessageEditor> weak = self;
    fileButton_->addTarget(platform::Control::TouchUpInside, [weak](platform::Control&) {
        if (const auto editor = weak.lock()) {
            editor->openFile();
        }
    });

    // The initial size is only a placeholder until layoutSubviews() sets the real frame.
    editor_ = platform::View::make<ZVTextView>(QRectF(0, 0, kInitialTextWidth, kInitialTextHeight));
    // The aliasing constructor shares ownership with self while pointing at the delegate base of
    // this object.
    editor_->setDelegate(std::shared_ptr<platform::TextViewDelegate>(self, self.get()));
    editor_->setPasteboardDelegate(std::shared_ptr<ZVTextViewPasteboardDelegate>(self, self.get()));
    editor_->setFont(ZVTextStyles::fontForStyle(kTextStyle));
    editor_->setTextContainerInset(platform::EdgeInsets{kTextInsetY, 0, kTextInsetY, 0});
    editor_->setScrollEnabled(true);

    filesView_ = platform::View::make<ZVPendingFilesView>();
    filesView_->setSeparator(true);

    addSubview(editor_);
    addSubview(fileButton_);
    addSubview(filesView_);
    setBackgroundColor(Qt::white);
    // Must come last: the picker is given this view as the superview for its table and the text
    // view it watches.
    autoCompletePicker_ = std::make_unique<ZVAutoCompletePicker>(self, editor_);
}

void ZVFlatMessageEditor::fill(const std::shared_ptr<Message>& message) {
    message_ = message;
    setBackgroundColor(message->isPinned() ? platform::resolveColor(ZVColors::pin())
                                           : QColor(Qt::white));
    // Quotes stay: the user edits the message as it stands.
    originalText_ = ZVMessageStripper::extractPlainTextWithMarkup(message->message(), false);
    editor_->setText(originalText_);
    const auto model = ZVRichMessageRepresentation::of(message);
    // Without a distinct subject the row stays absent, subject_ stays null and commitEdit() sends
    // no subject edit.
    if (model && model->hasDistinctSubject()) {
        setSubjectVisible(true);
    }
    if (model) {
        // Taken through the two-argument addFile, so these files keep their conversation and
        // message numbers and are never marked as editor files that forgetUntakenFiles() would
        // delete.
        for (const auto& file : model->files().value_or(Message::Files{})) {
            addFile(file, false);
        }
    }
    // The baseline is taken after the files are added, so committing an untouched editor finds
    // equal keys and sends no body edit.
    originalFiles_ = flatEditorFileKeys(filesView_->files());
    addMentionSuggestions();
    setNeedsLayout();
}

void ZVFlatMessageEditor::addMentionSuggestions() {
    const std::weak_ptr<ZVFlatMessageEditor> weak =
        std::static_pointer_cast<ZVFlatMessageEditor>(shared_from_this());
    autoCompletePicker_->addItemType(
        '@', true,
        [weak](const QString& word) {
            QVariantList found;
            // The editor and conversation are looked up anew at every lookup; either one gone
            // yields an empty list and so no rows.
            const auto editor = weak.lock();
            const auto conversation = editor ? editor->conversation() : nullptr;
            if (!conversation) {
                return found;
            }
            // The user is never offered to mention themselves.
            for (const auto& member :
                 conversation->sortedMembers()->membersMatchingString(word, false)) {
                found << QVariant::fromValue(member);
            }
            return found;
        },
        ZVArrayCellGroup::CellClass::of<ZVSmallMemberCell>(QStringLiteral("ZVSmallMemberCell")),
        kMemberRowHeight);
}

std::vector<std::shared_ptr<File>> ZVFlatMessageEditor::files() const {
    return filesView_->files();
}

QString ZVFlatMessageEditor::text() const {
    return editor_->text();
}

// --- commit ---

std::shared_ptr<Message> ZVFlatMessageEditor::commitTarget() {
    auto message = message_.lock();
    // A missing message, or one with no actual message number, is returned as it stands.
    if (!message || message->actualMessageNr() == 0) {
        return message;
    }
    // Posted from here and stored by the service since: the stored message takes the edit.
    std::shared_ptr<Message> stored;
    const auto conversation = message->conversation();
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    // Any missing link (conversation, session, owner, stored message) leaves the result null, and
    // message_ is replaced with it so message() reports the same target.
    if (const auto owner =
            session ? session->conversationFromId(message->conversationId()) : nullptr) {
        stored = owner->messageByNumber(message->actualMessageNr());
    }
    message_ = stored;
    return stored;
}

bool ZVFlatMessageEditor::commitEdit() {
    // Checked before anything is written, so a refused commit leaves the message untouched.
    if (showLostFile()) {
        return false;
    }
    const auto message = commitTarget();
    if (!message) {
        // With no target the commit reports success although nothing is written, so the host can
        // still close the editor.
        return true;
    }
    const auto edited = files();
    // An unchanged body is no edit: everyone would see the message marked edited.
    if (text() != originalText_ || flatEditorFileKeys(edited) != originalFiles_) {
        message->editBody(text(), edited);
    }
    if (subject_ && subject_->text() != message->subject()) {
        message->editSubject(subject_->text());
    }
    return true;
}

// --- files ---

void ZVFlatMessageEditor::addFile(const std::shared_ptr<File>& file) {
    if (!file) {
        return;
    }
    const auto owner = conversation();
    // Only a file with no conversation id takes the editor's, and only when the editor has a
    // conversation.
    if (file->conversationId().isEmpty() && owner) {
        file->setConversationId(owner->conversationId());
    }
    // The editor's alone until Done takes it: the composer, which waits with the conversation's
    // files of no message, never shows it, not even after the client ended with the editor open.
    if (file->messageNr() == 0) {
        // Files already numbered keep their number and are never treated as the editor's own.
        file->setMessageNr(File::kEditorFileNr);
    }
    addFile(file, true);
}

void ZVFlatMessageEditor::forgetUntakenFiles() {
    for (const auto& file : filesView_->files()) {
        // Only files still carrying the editor marker are deleted; files that came with the
        // message or with a pasted message stay.
        if (file->messageNr() == File::kEditorFileNr) {
            file->deleteFile();
        }
    }
}

void ZVFlatMessageEditor::addFile(const std::shared_ptr<File>& file, bool update) {
    filesView_->addFile(file);
    // With update set the strip is laid out and redrawn at once; callers adding several files pass
    // false and lay out once at the end.
    if (update) {
        setNeedsLayout();
        layoutIfNeeded();
        setNeedsDisplay();
    }
}

void ZVFlatMessageEditor::filesChanged() {
    // Hiding the empty strip also changes bottomStripHeight(), so the separator line is redrawn.
    filesView_->setHidden(!filesView_->containsFiles());
    setNeedsLayout();
    setNeedsDisplay();
}

void ZVFlatMessageEditor::openFile() {
    const auto conversation = this->conversation();
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    if (!session) {
        return;
    }
    const std::weak_ptr<ZVFlatMessageEditor> weak =
        std::static_pointer_cast<ZVFlatMessageEditor>(shared_from_this());
    // The returned handle is kept in attachmentMenu_ so the menu lives on, then viewed as an
    // action menu to add the emoticon option; a null cast ends here without showing anything.
    attachmentMenu_ = session->pickFileWithCompletion(
        [weak](std::shared_ptr<File> file) {
            if (const auto editor = weak.lock()) {
                editor->addFile(file);
            }
        },
        false, &ZVFileNotAttachedAlert::show);
    const auto menu = std::static_pointer_cast<ZVActionMenu>(attachmentMenu_);
    if (!menu) {
        return;
    }
    // True only when there is a profile and the flag is set on it.
    const bool ownPictures =
        session->profile() && session->profile()->isClientFlagSet(ZVUserProfile::OldEmoticonsFlag);
    const auto emoticons = menu->addOption(kEmoticonOption, kEmoticonTitle);
    emoticons->setAction([weak, ownPictures] {
        const auto editor = weak.lock();
        if (!editor) {
            return;
        }
        // The popup is stored in emoticonPicker_ so that injectText() can hide it once the picker
        // sends a choice.
        auto popup = ZVAlertView::make(QString(), QString(), {}, QString(), {});
        popup->setViews({platform::View::make<ZVEmoticonPicker>(
            std::shared_ptr<ZVTextInjecting>(editor, editor.get()), ownPictures)});
        popup->setPointAtView(editor->fileButton_);
        popup->setKeyboardSetting(ZVAlertView::kKeepKeyboard);
        editor->emoticonPicker_ = popup;
        popup->show();
    });
    menu->setPointAtView(fileButton_);
    menu->setKeyboardSetting(ZVAlertView::kKeepKeyboard);
    menu->show();
}

// --- text ---

void ZVFlatMessageEditor::injectText(const QString& text) {
    // A null text inserts nothing but still closes the emoticon popup; otherwise it replaces the
    // selection, which inserts at the caret when the selection is empty.
    if (!text.isNull()) {
        editor_->replace(editor_->selectedRange(), text);
    }
    if (emoticonPicker_) {
        ZVAlertViewManager::alertViewManager().hideAlertView(*emoticonPicker_);
        emoticonPicker_.reset();
    }
}

void ZVFlatMessageEditor::copyText(const QString& text) {
    platform::Pasteboard::general()->setString(text);
}

void ZVFlatMessageEditor::paste() {
    if (const auto copied = ZVClipboardMessage::fromClipboard()) {
        pasteMessage(*copied, false);
    }
}

void ZVFlatMessageEditor::pasteMessage(const ZVClipboardMessage& copied, bool quote) {
    const auto conversation = this->conversation();
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    // Only text from outside any conversation becomes a file: 5000 external characters arrive as
    // the UTF-8 file kCopiedTextName, while 5000 characters copied within a conversation, or
    // exactly 4096 from outside, are inserted as text.
    if (copied.conversationId().isEmpty() && copied.message().size() > kLongPasteLength) {
        if (const auto file =
                session ? session->fileWithData(copied.message().toUtf8(), kCopiedTextName)
                        : nullptr) {
            addFile(file);
        } else {
            // Without a session or a file the paste is logged and dropped; the text is not
            // inserted instead.
            ZVLogError(u"ZVFlatMessageEditor::pasteMessage: no file for the copied text");
        }
        return;
    }
    if (quote) {
        // A quote carries words only; the files stay with the quoted message.
        injectText(copied.quotedText());
    } else {
        injectText(copied.message());
        for (const auto& file : copied.files()) {
            // The copied files join without their own layout; one layout follows below.
            addFile(file, false);
        }
    }
    setNeedsLayout();
    layoutIfNeeded();
    setNeedsDisplay();
}

void ZVFlatMessageEditor::scheduleAutoComplete() {
    // Held by the editor: it dies with it.
    suggestionTimer_ =
        platform::Scheduler::main().after(kSuggestionDelay, [this] { updateAutoComplete(); });
}

void ZVFlatMessageEditor::updateAutoComplete() {
    autoCompletePicker_->update();
    // The picker may have added, resized or removed its table, so the editor lays out again.
    setNeedsLayout();
}

// --- subject ---

void ZVFlatMessageEditor::setSubjectVisible(bool visible) {
    // Does nothing when the row is already in the asked state.
    if (visible == (subject_ != nullptr)) {
        return;
    }
    if (visible) {
        subjectLabel_ = platform::View::make<platform::Label>();
        subjectLabel_->setFont(ZVTextStyles::fontForStyle(kSubjectStyle));
        subjectLabel_->setText(kSubjectLabel);
        subject_ = platform::View::make<platform::TextField>();
        subject_->setFont(subjectLabel_->font());
        const auto message = message_.lock();
        const auto model = message ? ZVRichMessageRepresentation::of(message) : nullptr;
        // A message without a distinct subject starts the field empty, showing the placeholder.
        subject_->setText(model && model->hasDistinctSubject() ? message->subject() : QString());
        subject_->setPlaceholder(kSubjectPlaceholder);
        subjectLabel_->sizeToFit();
        const QRectF frame = subjectLabel_->frame();
        // Rounds the label size up to whole points, since its width offsets the field in layout:
        // 61.3 becomes 62.
        subjectLabel_->setFrame(
            QRectF(frame.topLeft(), QSizeF(std::ceil(frame.width()), std::ceil(frame.height()))));
        addSubview(subjectLabel_);
        addSubview(subject_);
    } else {
        // Removing the row drops both views, so subject() turns null, commitEdit() skips the
        // subject and whatever was typed there is lost.
        subjectLabel_->removeFromSuperview();
        subject_->removeFromSuperview();
        subjectLabel_.reset();
        subject_.reset();
    }
    setNeedsLayout();
}

// --- view ---

void ZVFlatMessageEditor::setBackgroundColor(const QColor& color) {
    platform::View::setBackgroundColor(color);
    // The parts may not exist yet when this runs before build() has created them.
    if (editor_) {
        editor_->setBackgroundColor(color);
    }
    if (filesView_) {
        filesView_->setBackgroundColor(color);
    }
}

bool ZVFlatMessageEditor::becomeFirstResponder() {
    return editor_->becomeFirstResponder();
}

void ZVFlatMessageEditor::setFrame(const QRectF& frame) {
    platform::View::setFrame(frame);
    // Lays out at once instead of waiting for the next layout pass.
    layoutSubviews();
}

qreal ZVFlatMessageEditor::bottomStripHeight() const {
    const qreal button = fileButton_->frame().height();
    return filesView_->containsFiles() ? std::max(button, ZVPendingFilesView::kHeight) : button;
}

void ZVFlatMessageEditor::layoutSubviews() {
    // Nothing can be placed before build() has run.
    if (!editor_) {
        return;
    }
    QRectF r = bounds();
    if (subject_) {
        r.setTop(r.top() + kSubjectTop);
        const qreal height = subjectLabel_->frame().height();
        const QRectF strip(r.left() + kMarginX, r.top(), r.width() - 2 * kMarginX, height);
        const qreal labelWidth = subjectLabel_->frame().width();
        subjectLabel_->setFrame(QRectF(strip.left(), strip.top(), labelWidth, height));
        subject_->setFrame(QRectF(strip.left() + labelWidth, strip.top(),
                                  std::max<qreal>(0, strip.width() - labelWidth), height));
        r.setTop(r.top() + height + kSubjectBottom);
    }
    const bool showFiles = filesView_->containsFiles();
    filesView_->setHidden(!showFiles);
    const qreal button = fileButton_->frame().width();
    const qreal stripHeight =
        showFiles ? ZVPendingFilesView::kHeight : fileButton_->frame().height();
    // The bottom strip sits at the foot of what remains: the files height when files show, else
    // the button's height.
    QRectF strip(r.left(), r.bottom() - stripHeight, r.width(), stripHeight);
    r.setBottom(strip.top());
    const QSizeF buttonSize = fileButton_->frame().size();
    fileButton_->setFrame(QRectF(strip.left(),
                                 strip.top() + (strip.height() - buttonSize.height()) / 2,
                                 buttonSize.width(), buttonSize.height()));
    if (showFiles) {
        filesView_->setFrame(QRectF(strip.left() + button + kFilesGap, strip.top(),
                                    std::max<qreal>(0, strip.width() - button - kFilesGap),
                                    strip.height()));
    }
    // The table spans the full width just above the strip, and the text view takes what is left
    // less its margins: with bounds 200 high, no subject, no files, a 34-point button and a
    // 120-point table, the table runs from 46 to 166 and the text view from 5 to 41.
    if (const auto table = autoCompletePicker_->tableView()) {
        const qreal height = autoCompletePicker_->tableHeight();
        table->setFrame(QRectF(r.left(), r.bottom() - height, r.width(), height));
        r.setBottom(r.bottom() - height);
    }
    editor_->setFrame(r.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY));
}

void ZVFlatMessageEditor::drawRect(QPainter& painter, const QRectF& rect) {
    platform::View::drawRect(painter, rect);
    // A one-point light grey line just above the bottom strip: with bounds 200 high and a 34-point
    // strip it sits at y 165.
    const qreal y = bounds().height() - bottomStripHeight() - 1;
    painter.fillRect(QRectF(0, y, bounds().width(), 1),
                     QColor::fromRgbF(kLineWhite, kLineWhite, kLineWhite, 1));
}
