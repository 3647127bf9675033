/*
 * Manages what the editor carries besides typed text: the conversation's pending files, the file
 * button's action menu with an emoticon entry, the emoticon picker that writes back into the text,
 * and pasting or quoting clipboard messages. pasteMessage takes one of three paths. Long text
 * copied from outside any conversation becomes a pending file. An HTML e-mail found in a signed-in
 * session replaces the text view with a ZVClipboardMessageView until it is cancelled or sent.
 * Anything else goes into the text view, either quoted or as is. Pending files live on the
 * conversation, and updateFiles rebuilds the view from them each time.
 */
#include "MessageEditor/ZVMessageEditor.h"

#include "MessageEditor/ZVClipboardMessage.h"
#include "MessageEditor/ZVClipboardMessageView.h"
#include "MessageEditor/ZVEmoticonPicker.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "files/pickers/ZVFileNotAttachedAlert.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/standins/input/Pasteboard.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVActionMenuButton.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/tables/ZVTextView.h"

using namespace Qt::Literals::StringLiterals;

// --- files ---

void ZVMessageEditor::updateFiles() {
    // Rebuilt from the conversation's list on every call, so the view never keeps a file that the
    // conversation has dropped. With the conversation gone, the view stays empty.
    filesView_->removeAllFiles();
    if (const auto conversation = conversation_.lock()) {
        for (const auto& file : conversation->pendingFiles()) {
            filesView_->addFile(file);
        }
    }
    // An attached e-mail (messageView_) hides the files even when some are pending. cancelPressed
    // shows them again.
    filesView_->setHidden(!filesView_->containsFiles() || messageView_ != nullptr);
    updateHeight();
    updateSendButton();
    setNeedsLayout();
}

// Hides the files view whatever it holds, unlike updateFiles, which decides from its contents. It
// then refreshes the send button, height and drawing.
void ZVMessageEditor::filesChanged() {
    filesView_->setHidden(true);
    updateSendButton();
    updateHeight();
    setNeedsDisplay();
    setNeedsLayout();
}

void ZVMessageEditor::fileButtonPressed() {
    const auto conversation = conversation_.lock();
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    if (!session) {
        return;
    }
    // Callbacks hold the editor weakly, so a picker or menu that outlives it finds nothing and
    // does nothing.
    const std::weak_ptr<ZVMessageEditor> weak =
        std::static_pointer_cast<ZVMessageEditor>(shared_from_this());
    // The session's attachment menu is the file picker's, an action menu.
    auto menu = std::static_pointer_cast<ZVActionMenu>(session->pickFileWithCompletion(
        [weak](std::shared_ptr<File> file) {
            const auto editor = weak.lock();
            const auto target = editor ? editor->conversation() : nullptr;
            // A missing file is dropped, and so is a file chosen after the editor or its
            // conversation has gone.
            if (!target || !file) {
                return;
            }
            target->addPendingFile(file);
            editor->updateFiles();
        },
        false, &ZVFileNotAttachedAlert::show));
    // When the session returns no menu, a bare one is made so that the emoticon option still
    // shows.
    if (!menu) {
        menu = ZVActionMenu::make();
    }
    menu->addOption(kEmoticonOption, kEmoticonTitle)->setAction([weak] {
        if (const auto editor = weak.lock()) {
            editor->showEmoticons();
        }
    });
    menu->setPointAtView(fileButton_);
    menu->setKeyboardSetting(ZVAlertView::kKeepKeyboard);
    menu->show();
}

void ZVMessageEditor::showEmoticons() {
    const auto conversation = conversation_.lock();
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    // Old emoticon pictures are used only when there is a session whose profile sets
    // OldEmoticonsFlag. Without a session or profile, the picker gets false.
    const bool ownPictures = session && session->profile() &&
                             session->profile()->isClientFlagSet(ZVUserProfile::OldEmoticonsFlag);
    // A picker that is already shown is hidden before the new one takes its place, so at most one
    // is ever up.
    if (emoticonPicker_) {
        emoticonPicker_->hide();
    }
    // The aliasing pointer shares ownership of the editor while pointing at its ZVTextInjecting
    // side, which is how the picker reaches injectText.
    auto picker = View::make<ZVEmoticonPicker>(
        std::shared_ptr<ZVTextInjecting>(
            std::static_pointer_cast<ZVMessageEditor>(shared_from_this()), this),
        ownPictures);
    emoticonPicker_ = View::make<ZVAlertView>();
    emoticonPicker_->setViews({picker});
    emoticonPicker_->setPointAtView(fileButton_);
    emoticonPicker_->setKeyboardSetting(ZVAlertView::kKeepKeyboard);
    emoticonPicker_->show();
}

void ZVMessageEditor::injectText(const QString& text) {
    // A null text only closes the picker. An empty, non-null text replaces the selection with
    // nothing, which deletes any selected characters.
    if (!text.isNull()) {
        editor_->replace(editor_->selectedRange(), text);
    }
    if (emoticonPicker_) {
        // Moved out first, so emoticonPicker_ is already empty while hide runs.
        const auto shown = std::move(emoticonPicker_);
        shown->hide();
    }
    // Runs even when no text was inserted, so the draft on the conversation always matches the
    // editor afterwards.
    storePendingMessage();
}

// --- pasting and quoting ---

void ZVMessageEditor::paste() {
    // A paste from the menu or keyboard is never a quote, so the subject is left alone.
    pasteMessage(ZVClipboardMessage::fromClipboard(), false);
}

void ZVMessageEditor::textViewDidPaste(ZVTextView& /*textView*/) {
    paste();
}

void ZVMessageEditor::copyText(const QString& text) {
    platform::Pasteboard::general()->setString(text);
}

void ZVMessageEditor::handleControlEnter(ZVTextView& /*textView*/) {
    handleSend();
}

void ZVMessageEditor::handleUpArrow(ZVTextView& /*textView*/) {
    // Acts only on an empty editor with a callback set; with text present, the arrow does nothing
    // here.
    if (onEditMessage() && editor_->text().isEmpty()) {
        onEditMessage()();
    }
}

// Finds the real message behind a clipboard entry. The own session is asked first, then every
// other repository session. The first session that knows the conversation decides the result, even
// when it has no message with that number. Returns nullptr when no session knows the conversation.
std::shared_ptr<Message> ZVMessageEditor::clipboardEmail(const ZVClipboardMessage& message) const {
    const auto own = conversation_.lock();
    const auto ownSession = own ? own->repositorySession() : nullptr;
    // The message may come from any signed-in account; this one's is asked first.
    std::vector<std::shared_ptr<ZVRepositorySession>> sessions;
    if (ownSession) {
        sessions.push_back(ownSession);
    }
    for (const auto& apiSession : ZVApi::api().sessions()) {
        // Sessions that are not repository sessions cannot look up conversations and are skipped.
        // The own session is not added a second time.
        auto session = std::dynamic_pointer_cast<ZVRepositorySession>(apiSession);
        if (session && session != ownSession) {
            sessions.push_back(std::move(session));
        }
    }
    for (const auto& session : sessions) {
        if (const auto source = session->conversationFromId(message.conversationId())) {
            return source->messageByNumber(message.messageNr(), true);
        }
    }
    return nullptr;
}

// Replaces any earlier attached e-mail, then hides the text view and files, disables the file
// button and shows cancel. Send will then forward this message (see handleSend).
void ZVMessageEditor::attachEmail(const std::shared_ptr<Message>& message) {
    if (messageView_) {
        messageView_->removeFromSuperview();
    }
    messageView_ = View::make<ZVClipboardMessageView>(message);
    addSubview(messageView_);
    cancelButton_->setHidden(false);
    filesView_->setHidden(true);
    fileButton_->setEnabled(false);
    editor_->setHidden(true);
    updateSendButton();
    setNeedsLayout();
    setNeedsDisplay();
    updateHeight();
}

void ZVMessageEditor::pasteMessage(const std::shared_ptr<ZVClipboardMessage>& message, bool quote) {
    const auto conversation = conversation_.lock();
    if (!message || !conversation) {
        return;
    }
    // Only text copied from outside a conversation (no conversation id) is turned into a file. A
    // long quote of a real message still goes into the text.
    if (message->conversationId().isEmpty() && message->message().size() > kMaxPastedTextLength) {
        const auto session = conversation->repositorySession();
        const auto file =
            session ? session->fileWithData(message->message().toUtf8(), kCopiedTextName) : nullptr;
        if (!file) {
            ZVLogError(u"ZVMessageEditor::pasteMessage: no file for the copied text");
            return;
        }
        // The pasted text itself is not inserted: the file replaces it.
        conversation->addPendingFile(file);
        updateFiles();
        return;
    }
    // Only a quote with a subject, into a conversation that has e-mail subjects, changes the
    // subject. Every "%@" in kForwardSubjectFormat becomes the message's subject.
    if (quote && !message->subject().isEmpty() && conversation->hasEmailSubject()) {
        subject_ = QString(kForwardSubjectFormat).replace(u"%@"_s, message->subject());
        if (subjectField_) {
            subjectField_->setText(subject_);
        }
    }
    // A message number of 0 skips the lookup, and the entry is pasted as text.
    if (message->messageNr() != 0) {
        const auto source = clipboardEmail(*message);
        // Only HTML e-mails are attached whole. Any other message that is found falls through to
        // be pasted as text.
        if (source && source->isOfType(Message::TypeHtmlEmail)) {
            attachEmail(source);
            return;
        }
    }
    const platform::TextRange selection = editor_->selectedRange();
    if (quote) {
        // The caret is put back where the selection started, so what is typed next goes before the
        // quote. On an empty editor, a newline goes in first to keep that line apart from the
        // quote.
        if (editor_->text().isEmpty()) {
            editor_->replace(selection, u"\n"_s);
        }
        editor_->replace(editor_->selectedRange(), message->quotedText());
        editor_->setSelectedRange({selection.location, 0});
        editor_->becomeFirstResponder();
    } else {
        editor_->replace(selection, message->message());
    }
    // Files are copied only from another conversation's message. The same files pasted within
    // their own conversation are not added again as pending.
    if (!message->files().empty() && message->conversationId() != conversation->conversationId()) {
        for (const auto& file : message->files()) {
            conversation->addPendingFile(file);
        }
        updateFiles();
    }
    setNeedsLayout();
    setNeedsDisplay();
}

// Appends a quote of the message to the end of the current text. For current text "hi", the result
// is "hi", a newline, then the quote. An empty editor gets the quote alone. A null message does
// nothing.
void ZVMessageEditor::quoteMessage(const std::shared_ptr<Message>& message, const QString& text) {
    if (!message) {
        return;
    }
    const ZVClipboardMessage quoted(message, text);
    const QString current = editor_->text();
    setText(current + (current.isEmpty() ? u""_s : u"\n"_s) + quoted.quotedText());
    storePendingMessage();
    // What the user types next follows the quote, as after a forward's paste.
    editor_->setSelectedRange({static_cast<int>(editor_->text().size()), 0});
    editor_->becomeFirstResponder();
}
