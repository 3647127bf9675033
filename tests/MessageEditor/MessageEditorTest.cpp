/*
 * Drives the message editor through a fixture that opens it on a conversation, presses keys in a
 * window, steps a scheduler and records requests at a service emulator, then checks what the
 * editor shows and what reaches the service. Every test calls openEditor before it touches the
 * editor. Sends are read back as JSON bodies through nthStore and counted with
 * emulator.requestCount on storePath. Timed behaviour, such as the Send fade, the draft store
 * pause and card animations, is driven by advancing the scheduler. settle and settleRequests let
 * queued work and requests finish before an assertion, and table-driven tests wrap each row in
 * SCOPED_TRACE so a failure names its case.
 */
#include "tests/MessageEditor/MessageEditorTestSupport.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/model/ConversationWriters.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/DataUtils.h"
#include "tests/files/FailedPickSupport.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/alerts/ZVAlertButton.h"
#include "toolkit/richtext/ZVRichText.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QUrl>

#include <algorithm>
#include <functional>

namespace {

using namespace Qt::Literals::StringLiterals;
using namespace editortest;

TEST_F(MessageEditorTest, SendPostsWhatShowsOnceAndEmptiesTheEditor) {
    openEditor();
    // The editor must hold the focus before typing, or the key events go nowhere.
    ASSERT_TRUE(editor->becomeFirstResponder());
    type(u"Hello *there*"_s);
    // Any non-blank text enables Send; the later checks show it disabled again once the send has
    // emptied the editor.
    EXPECT_TRUE(editor->sendButton()->isEnabled());
    controlReturn();

    const QJsonObject body = nthStore(1);
    // The markup goes as typed; the queue encodes it.
    EXPECT_EQ(body.value(u"message"_s).toString(), u"Hello *there*"_s);
    EXPECT_EQ(editor->text(), u""_s);
    EXPECT_FALSE(editor->sendButton()->isEnabled());
    // The stored draft is cleared by the send, so a later editor on this conversation opens empty
    // instead of showing the sent text.
    EXPECT_TRUE(conversation->pendingMessage().isNull());

    // A second send with nothing to send posts nothing: the next message is the second store.
    controlReturn();
    editor->handleSend();
    type(u"Again"_s);
    controlReturn();
    EXPECT_EQ(nthStore(2).value(u"message"_s).toString(), u"Again"_s);
    EXPECT_EQ(emulator.requestCount(storePath()), 2);
}

// Send with a picked file that can no longer go (its bytes gone from the device) sends nothing:
// the tap opens that file's card, as a tap on the file does, with the reason and "Remove file",
// and the text and every file stay. Once it is removed there, Send sends the rest.
TEST_F(MessageEditorTest, SendWithALostFileShowsWhyAndKeepsEverything) {
    // withFileThatGoes adds a healthy file before the lost one, so that after the lost file is
    // removed Send still has something to post.
    struct Case {
        const char* name;
        QString text;
        bool withFileThatGoes;
    };
    const Case cases[] = {
        {"the lost file alone", u""_s, false},
        {"text, a file that goes, then the lost one", u"See both"_s, true},
    };
    openEditor();
    const auto card = [] { return ZVAlertViewManager::alertViewManager().currentAlertView(); };
    // Waited after the card appears, so its label frame is measured once its animation is over.
    constexpr double kPastCardAnimation = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null in the lone-file case; the end of each round uses this to tell whether
        // anything is left to send.
        std::shared_ptr<File> goes;
        if (c.withFileThatGoes) {
            goes = session->fileWithData("the notes", u"notes.txt"_s);
            ASSERT_TRUE(goes);
            conversation->addPendingFile(goes);
        }
        // A picture picked and shown, whose bytes then went from the device before it could go.
        const QString path = zvtest::makeTempDir(u"picked"_s) + u"/gone.png"_s;
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(zvtest::gradientImageBytes(600, 400));
        }
        std::shared_ptr<File> lost;
        // Upload::Later keeps the pick from uploading, so the file is still only local when its
        // bytes are deleted below.
        session->fileWithLocalUrl(
            QUrl::fromLocalFile(path), [&](std::shared_ptr<File> file) { lost = std::move(file); },
            [](const ZVErrorPtr&) { ADD_FAILURE() << "the pick failed"; },
            ZVRepositorySession::Upload::Later);
        // The pick reports back through its callback; runUntil steps the scheduler until that
        // callback has set lost.
        ASSERT_TRUE(scheduler().runUntil([&] { return lost != nullptr; }));
        // Deleting the copy and the source and clearing the URL together is what makes isLost
        // true, while previewUrl still points at a picture.
        QFile::remove(QUrl(lost->fileUrl()).toLocalFile());
        QFile::remove(path);
        lost->setFileUrl(QString());
        conversation->addPendingFile(lost);
        ASSERT_TRUE(lost->isLost());
        ASSERT_FALSE(lost->previewUrl().isNull()) << "shown by its picture";
        // Rebuilds the files view from the conversation's pending files, so the view and the
        // conversation list the same files.
        editor->updateFiles();
        editor->setText(c.text);
        // Send has faded in.
        scheduler().advance(ZVMessageEditor::kSendFadeDuration);
        settle();
        const std::vector<std::shared_ptr<File>> picked = conversation->pendingFiles();
        ASSERT_EQ(editor->filesView()->files(), picked);
        ASSERT_TRUE(editor->isSendShown() && editor->sendButton()->isEnabled());

        tap(*editor->sendButton());
        ASSERT_TRUE(card());
        // The lost file's URL was cleared, so an empty URL finds its view; the card points at that
        // view as a tap on the file would.
        EXPECT_EQ(card()->pointAtView(), editor->filesView()->fileViewByUrl(QString()));
        scheduler().advance(kPastCardAnimation);
        // Its own view may show no more than its picture: the card says why, whole.
        ASSERT_TRUE(card()->textLabel());
        EXPECT_FALSE(card()->textLabel()->isHidden());
        EXPECT_EQ(card()->textLabel()->attributedText().string(), lost->failureReason());
        EXPECT_TRUE(card()->bounds().contains(card()->textLabel()->frame()));
        std::shared_ptr<platform::View> remove;
        // The card's buttons are found by title; if several carried "Remove file", the last one
        // found would be used.
        for (const auto& view : card()->views()) {
            if (const auto* button = dynamic_cast<ZVAlertButton*>(view.get());
                button && button->title() == u"Remove file"_s) {
                remove = view;
            }
        }
        // Nothing posted (a post queues its message at once), nothing taken away.
        const auto queue = conversation->messageQueue(false);
        // No queue may exist yet when nothing was ever posted; either way it must hold no message.
        EXPECT_TRUE(!queue || queue->count() == 0);
        EXPECT_EQ(editor->text(), c.text);
        EXPECT_EQ(editor->filesView()->files(), picked);
        EXPECT_EQ(conversation->pendingFiles(), picked);

        ASSERT_TRUE(remove);
        tap(*remove);
        settle();
        EXPECT_FALSE(card());
        // Exactly one file fewer: only the lost file went, and the healthy one stays attached.
        EXPECT_EQ(conversation->pendingFiles().size(), picked.size() - 1);
        tap(*editor->sendButton());
        // With empty text and no other file nothing is left, so Send is disabled and the round
        // ends here.
        if (!goes) {
            EXPECT_FALSE(editor->sendButton()->isEnabled()) << "nothing left to send";
            continue;
        }
        EXPECT_FALSE(card());
        // Index 1 holds the second case's post because the first case posts nothing.
        const QJsonObject body = nthStore(1);
        EXPECT_EQ(body.value(u"message"_s).toString(), c.text);
        // One attachment: the healthy file alone, with the lost one gone.
        EXPECT_EQ(body.value(u"attachments"_s).toArray().size(), 1);
        EXPECT_TRUE(editor->text().isEmpty());
        EXPECT_TRUE(conversation->pendingFiles().empty());
    }
}

TEST_F(MessageEditorTest, OnlyTextThatIsNotBlankEnablesSendAndHidesThePlaceholder) {
    struct Case {
        QString text;
        bool sendable;
    };
    // The no-break space counts as blank just like spaces, tabs and newlines; a single visible
    // character among blanks, such as " a " or "\n.", is enough.
    const std::vector<Case> cases{
        {u""_s, false},       {u"   "_s, false}, {u"\n\n \t\n"_s, false},
        {u"\u00a0"_s, false}, {u" a "_s, true},  {u"\n."_s, true},
    };
    openEditor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        editor->setText(c.text);
        EXPECT_EQ(editor->sendButton()->isEnabled(), c.sendable);
        // The placeholder hides exactly when Send is enabled, so blank text still shows the
        // placeholder.
        EXPECT_EQ(editor->placeholder()->isHidden(), c.sendable);
        // Unfocused, Send shows only when there is something to send.
        EXPECT_EQ(editor->isSendShown(), c.sendable);
    }
    // With the focus it shows, still disabled.
    editor->setText(u"  "_s);
    // With the focus Send shows even though the text is blank, yet it stays disabled.
    ASSERT_TRUE(editor->becomeFirstResponder());
    EXPECT_TRUE(editor->isSendShown());
    EXPECT_FALSE(editor->sendButton()->isEnabled());
}

TEST_F(MessageEditorTest, LongPlainPastesBecomeFilesThatNeverOverwriteEachOther) {
    struct Case {
        QString pasted;
        bool asFile;
        const char* why;
    };
    // The emoji lies outside the basic plane, so it takes two UTF-16 units.
    const QString emoji = u"\U0001F600"_s;
    // The limit is counted in UTF-16 units: 4096 'x' stay as text, 4097 become a file, and 4095
    // 'x' plus the emoji make 4097 units and also become a file.
    const std::vector<Case> cases{
        {QString(4096, u'x'), false, "exactly at the limit"},
        {QString(4097, u'x'), true, "one over"},
        // 4096 characters, 4097 UTF-16 units.
        {QString(4095, u'x') + emoji, true, "an emoji across the limit counts two units"},
    };
    openEditor();
    // Every file pasted uploads, the ones cleared away again too.
    std::vector<std::shared_ptr<File>> uploads;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The text, the draft and the files view are reset so that each case's paste starts from
        // an empty composer.
        editor->setText(u""_s);
        conversation->clearPendingMessage();
        editor->updateFiles();
        platform::Pasteboard::general()->setString(c.pasted);
        editor->paste();
        EXPECT_EQ(editor->text(), c.asFile ? u""_s : c.pasted);
        ASSERT_EQ(conversation->pendingFiles().size(), c.asFile ? 1u : 0u);
        if (c.asFile) {
            // Each pasted file is kept so that the end of the test can wait for its upload even
            // after it has been cleared away.
            uploads.push_back(conversation->pendingFiles()[0]);
            EXPECT_EQ(conversation->pendingFiles()[0]->fileName(), u"Copied text.txt"_s);
            EXPECT_FALSE(editor->filesView()->isHidden());
            EXPECT_TRUE(editor->sendButton()->isEnabled());
        }
    }

    // Two long pastes of the same text: two files on disk, both waiting to go.
    const QString text = QString(5000, u'y');
    platform::Pasteboard::general()->setString(text);
    editor->paste();
    editor->paste();
    const auto& files = conversation->pendingFiles();
    // Three files: the one left by the last case, then the two new pastes at indices 1 and 2.
    ASSERT_EQ(files.size(), 3u);
    // Distinct URLs show that the second file of the same text was written beside the first and
    // did not overwrite it.
    EXPECT_NE(files[1]->fileUrl(), files[2]->fileUrl());
    EXPECT_EQ(editor->filesView()->subviews().size(), 3u);
    for (const auto& file : {files[1], files[2]}) {
        QFile written(QUrl(file->fileUrl()).toLocalFile());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Each file holds the pasted text as UTF-8, byte for byte.
        EXPECT_EQ(written.readAll(), text.toUtf8());
    }
    // The test ends with no upload under way: one still going would hold its file and session.
    uploads.insert(uploads.end(), files.begin(), files.end());
    // runUntil steps the scheduler until every kept file reports OnService.
    EXPECT_TRUE(scheduler().runUntil([&] {
        return std::all_of(uploads.begin(), uploads.end(), [](const auto& file) {
            return file->status() == File::Status::OnService;
        });
    }));
}

TEST_F(MessageEditorTest, ASubjectRowShowsWhileFocusedInAnEmailConversation) {
    // The true flag gives a conversation that carries an e-mail subject, which the next assertion
    // checks.
    conversationId = addConversation(u"Mail thread"_s, true);
    conversation = session->conversationFromId(conversationId);
    ASSERT_TRUE(conversation && conversation->hasEmailSubject());
    openEditor();
    EXPECT_FALSE(editor->isSubjectVisible());
    // Measured with an empty, unfocused editor; the height after resigning is compared against it.
    const qreal unfocused = editor->requestedHeight();

    ASSERT_TRUE(editor->becomeFirstResponder());
    // Focus alone brings the subject row in, and the requested height grows to make room for it.
    ASSERT_TRUE(editor->isSubjectVisible());
    EXPECT_GT(editor->requestedHeight(), unfocused);

    // A forwarded message's subject is taken as "FWD: ".
    editor->pasteMessage(
        std::make_shared<ZVClipboardMessage>(u"body"_s, u"Budget"_s, ZVClipboardMessage::Files{},
                                             QString(), otherId),
        true);
    EXPECT_EQ(editor->subjectField()->text(), u"FWD: Budget"_s);
    EXPECT_EQ(editor->subject(), u"FWD: Budget"_s);
    // Emptied so that the later height check compares an empty editor with this empty one.
    editor->setText(u""_s);

    // The focus moves to the subject field: the row stays; it leaves both: the row goes.
    tap(*editor->subjectField());
    settle();
    ASSERT_TRUE(editor->subjectField()->isFirstResponder());
    EXPECT_TRUE(editor->isSubjectVisible());
    // Once the field is emptied by keys, subject() falls back to "No subject" although the field
    // shows nothing.
    clearByKeys();
    EXPECT_EQ(editor->subjectField()->text(), u""_s);
    EXPECT_EQ(editor->subject(), u"No subject"_s);
    // Resigning from the subject field leaves both fields, so the row goes and the height returns
    // to its unfocused value.
    ASSERT_TRUE(editor->resignComposer());
    settle();
    EXPECT_FALSE(editor->isSubjectVisible());
    EXPECT_EQ(editor->requestedHeight(), unfocused);

    // A cleared subject is posted as "No subject".
    ASSERT_TRUE(editor->becomeFirstResponder());
    type(u"hello"_s);
    tap(*editor->subjectField());
    clearByKeys();
    // The focus is taken back to the text view so the keyboard send acts on the message text.
    tap(*editor->textView());
    ASSERT_TRUE(editor->textView()->isFirstResponder());
    controlReturn();
    const QJsonObject body = nthStore(1);
    EXPECT_EQ(body.value(u"subject"_s).toString(), u"No subject"_s);
}

// A subject the user types survives the conversation's subject changing under it until it is
// sent; an untouched one, and the sent one, follow the conversation.
TEST_F(MessageEditorTest, ATypedSubjectIsKeptUntilSent) {
    conversationId = addConversation(u"Mail thread"_s, true);
    conversation = session->conversationFromId(conversationId);
    // The subject field takes its text from the conversation's mail, here the one numbered 1 with
    // subject "First".
    ASSERT_TRUE(mail(1, u"First"_s, false));
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    ASSERT_TRUE(editor->isSubjectVisible());
    EXPECT_EQ(editor->subjectField()->text(), u"First"_s);

    // Untouched, it follows.
    ASSERT_TRUE(mail(2, u"Second"_s, false));
    // updateSubject is called by hand after each change to the mail; these checks do not rely on
    // anything calling it by itself.
    editor->updateSubject();
    EXPECT_EQ(editor->subjectField()->text(), u"Second"_s);

    ASSERT_TRUE(editor->subjectField()->becomeFirstResponder());
    // End moves the caret past "Second", so the typed words append to it.
    window->sendKey({Qt::Key_End, Qt::NoModifier, QString()});
    type(u" and mine"_s);
    ASSERT_TRUE(mail(3, u"Third"_s, false));
    editor->updateSubject();
    EXPECT_EQ(editor->subjectField()->text(), u"Second and mine"_s);

    // Still kept while the user writes the message, and sent as typed.
    ASSERT_TRUE(editor->becomeFirstResponder());
    type(u"hello"_s);
    editor->updateSubject();
    EXPECT_EQ(editor->subjectField()->text(), u"Second and mine"_s);
    controlReturn();
    EXPECT_EQ(nthStore(1).value(u"subject"_s).toString(), u"Second and mine"_s);

    // The typed subject is kept until the sent message stops pending; only after that does the
    // subject follow the conversation again.
    ASSERT_TRUE(settleRequests([&] {
        const auto& list = conversation->messages()->messages();
        return !list.empty() && !list.back()->isPending();
    }));
    // A higher number than the earlier mail, so it becomes the conversation's latest subject.
    ASSERT_TRUE(mail(10, u"Fourth"_s, false));
    editor->updateSubject();
    EXPECT_EQ(editor->subject(), u"Fourth"_s);
}

// A refused typing notice is told to nobody: typing goes on with no alert and every key arrives.
// An alert that does come unasked (a failed request's) takes no key from the composer either.
TEST_F(MessageEditorTest, TypingThroughARefusedNoticeKeepsEveryKey) {
    const QString notices = u"conversation/show_activity/"_s + conversationId;
    // Every typing notice for this conversation is answered with an error by the emulator.
    emulator.injectFault(notices, zvemu::Fault::withStatus(430, u"refused"_s), 100);
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    type(u"H"_s);
    // Until the refusal is back and handled: nothing but the long poll out.
    ASSERT_TRUE(settleRequests([&] {
        // The wait ends once at least one notice has been answered and the long poll is all that
        // remains pending.
        const auto pending = api().requestsWithTag(0, nullptr);
        return emulator.requestCount(notices) >= 1 &&
               std::all_of(pending.begin(), pending.end(), [](const auto& request) {
                   return request->tag() == ZVApiRequest::TagLongPoll;
               });
    }));
    type(u"ello harbour"_s);
    settle();
    // No alert came up for the refused notice, and no key typed after it was lost.
    EXPECT_FALSE(ZVAlertView::alertViewShowing());
    EXPECT_EQ(editor->text(), u"Hello harbour"_s);

    // An unrelated error alert is raised on purpose, to check that it takes no key from the
    // composer.
    ZVAlertView::showError(ZVError(u"Test"_s, 7, QJsonObject{}));
    settle();
    ASSERT_TRUE(ZVAlertView::alertViewShowing());
    type(u"!"_s);
    EXPECT_EQ(editor->text(), u"Hello harbour!"_s);
    // The alert is cleared so that it does not carry over into the next test.
    ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
}

TEST_F(MessageEditorTest, AForwardedEmailShowsAsACardThatSendForwardsAndCancelTakesBack) {
    const auto email = mail(3, u"Quarterly report"_s);
    ASSERT_TRUE(email);
    // As an HTML e-mail, the message is forwarded as a card when it is pasted as a message.
    email->setMessageType(Message::TypeHtmlEmail);
    openEditor();
    editor->setText(u"kept"_s);
    // The height with one line of text; the card must add exactly its own height to this.
    const qreal before = editor->requestedHeight();

    // Read back from the pasteboard it has no number: it pastes as text.
    ZVClipboardMessage(email).copyToClipboard();
    editor->setText(u""_s);
    editor->paste();
    EXPECT_FALSE(editor->messageView());
    EXPECT_EQ(editor->text(), u"plain form"_s);
    editor->setText(u"kept"_s);

    // Pasted as a message rather than read back from the pasteboard, the e-mail keeps its number
    // and shows as a card.
    editor->pasteMessage(std::make_shared<ZVClipboardMessage>(email), true);
    ASSERT_TRUE(editor->messageView());
    EXPECT_EQ(editor->messageView()->message()->messageNr(), 3);
    EXPECT_TRUE(editor->textView()->isHidden());
    EXPECT_FALSE(editor->cancelButton()->isHidden());
    // While a card is shown, files cannot be added and Send is enabled although the hidden text
    // view holds text.
    EXPECT_FALSE(editor->fileButton()->isEnabled());
    EXPECT_TRUE(editor->sendButton()->isEnabled());
    EXPECT_TRUE(editor->placeholder()->isHidden());
    EXPECT_EQ(editor->requestedHeight(), before + editor->messageView()->frame().height());

    // Cancel: the text and the buttons as they were.
    editor->cancelPressed();
    EXPECT_FALSE(editor->messageView());
    EXPECT_FALSE(editor->textView()->isHidden());
    EXPECT_TRUE(editor->cancelButton()->isHidden());
    EXPECT_TRUE(editor->fileButton()->isEnabled());
    EXPECT_EQ(editor->text(), u"kept"_s);
    EXPECT_EQ(editor->requestedHeight(), before);

    // Send forwards the e-mail itself, and leaves the typed text alone.
    editor->pasteMessage(std::make_shared<ZVClipboardMessage>(email), true);
    editor->handleSend();
    const QJsonObject body = nthStore(1);
    // The store names the conversation and the number of the forwarded message rather than
    // carrying its body.
    EXPECT_EQ(body.value(u"fwd_conversation_id"_s).toString(), conversationId);
    EXPECT_EQ(body.value(u"fwd_message_nr"_s).toInteger(), 3);
    EXPECT_FALSE(editor->messageView());
    EXPECT_EQ(editor->text(), u"kept"_s);
}

TEST_F(MessageEditorTest, SlashCommandsAreSuggestedInTheirOrderOnlyAtTheStart) {
    struct Case {
        QString word;
        QStringList commands;
    };
    // Matching ignores case ("TASKT" finds only /taskto) and matches from the start of the command
    // ("re" finds /remove alone); the list keeps its own fixed order, and an empty word lists
    // every command.
    const std::vector<Case> cases{
        {u""_s,
         {u"/add"_s, u"/remove"_s, u"/pin"_s, u"/bug"_s, u"/task"_s, u"/taskto"_s, u"/leave"_s}},
        {u"ta"_s, {u"/task"_s, u"/taskto"_s}},
        {u"TASKT"_s, {u"/taskto"_s}},
        {u"re"_s, {u"/remove"_s}},
        {u"x"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        QStringList found;
        // Each entry is a list whose first element is the command, either as highlighted styled
        // text or as a plain string.
        for (const QVariant& pair : ZVMessageEditor::slashCommandsWithString(c.word)) {
            const QVariant command = pair.toList().at(0);
            if (command.metaType() == QMetaType::fromType<platform::AttributedString>()) {
                const auto styled = command.value<platform::AttributedString>();
                found << styled.string();
                // The typed letters are highlighted, after the slash.
                const QString background(platform::TextAttribute::BackgroundColor);
                // The highlight covers positions 1 to the word's length and no others: for "ta" in
                // "/task", positions 1 and 2 share one background, while the slash at 0 and the
                // 's' at 3 differ from them.
                EXPECT_NE(styled.attribute(background, 1), styled.attribute(background, 0));
                EXPECT_EQ(styled.attribute(background, c.word.size()),
                          styled.attribute(background, 1));
                EXPECT_NE(styled.attribute(background, c.word.size() + 1),
                          styled.attribute(background, 1));
            } else {
                found << command.toString();
            }
        }
        EXPECT_EQ(found, c.commands);
    }

    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    const qreal plain = editor->requestedHeight();
    type(u"/ta"_s);
    settle();
    EXPECT_EQ(editor->autoCompletePicker().items().size(), 2);
    // Each suggestion row adds 25 to the requested height, so two suggestions add 50.
    EXPECT_EQ(editor->requestedHeight(), plain + 2 * 25);
    ASSERT_TRUE(editor->autoCompletePicker().tableView());
    // A table bottom equal to tableHeight means the table starts at the top of its own frame.
    EXPECT_EQ(editor->autoCompletePicker().tableView()->frame().bottom(),
              editor->autoCompletePicker().tableHeight());

    // Not after other text.
    editor->setText(u"see /ta"_s);
    settle();
    EXPECT_FALSE(editor->autoCompletePicker().tableView());
    EXPECT_EQ(editor->requestedHeight(), plain);
}

TEST_F(MessageEditorTest, AnAtSignSuggestsTheMembersTheUserIncluded) {
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    type(u"hi @"_s);
    settle();
    QStringList ids;
    for (const QVariant& item : editor->autoCompletePicker().items()) {
        // Each suggestion item holds a member, read back here by its account id.
        ids << item.value<std::shared_ptr<ZVMember>>()->accountId();
    }
    EXPECT_TRUE(ids.contains(account(kEditorAnna))) << ids.join(u',').toStdString();
    // 42 per row up to kMaxVisibleRows: three members would give 126, and any number over the cap
    // gives 42 times the cap.
    EXPECT_EQ(editor->autoCompletePicker().tableHeight(),
              42 * std::min<qsizetype>(ids.size(), ZVAutoCompletePicker::kMaxVisibleRows));
}

TEST_F(MessageEditorTest, SuggestionsFollowTheLastKeyEvenWhenItBringsNoTrigger) {
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    const qreal plain = editor->requestedHeight();
    // A trigger typed and taken back before the suggestions came: none come.
    type(u"hi @"_s);
    // The backspace comes before settle, so the suggestions for "@" are already out of date when
    // they arrive and must not be shown.
    window->sendKey({Qt::Key_Backspace, Qt::NoModifier, QString()});
    settle();
    EXPECT_FALSE(editor->autoCompletePicker().tableView());
    EXPECT_EQ(editor->requestedHeight(), plain);

    // Shown suggestions go with a blank after the mention.
    type(u"@"_s);
    settle();
    ASSERT_TRUE(editor->autoCompletePicker().tableView());
    // A blank after the mention closes the suggestions and restores the plain height.
    type(u" "_s);
    settle();
    EXPECT_FALSE(editor->autoCompletePicker().tableView());
    EXPECT_EQ(editor->requestedHeight(), plain);
}

// The editor is white beneath its text either as its own background (no list above) or by its
// drawing; both must show the same pixels, and a list must not stand on the white background.
TEST_F(MessageEditorTest, TheEditorDrawsTheSameWhiteWithOrWithoutItsOwnBackground) {
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    // Takes a snapshot at scale 2 with the background made transparent, so only the editor's own
    // drawing shows, then puts the background back.
    const auto drawnByItself = [this] {
        const QColor background = editor->backgroundColor();
        editor->setBackgroundColor(Qt::transparent);
        const QImage image = editor->snapshot(2);
        editor->setBackgroundColor(background);
        return image;
    };
    type(u"Hello"_s);
    settle();
    EXPECT_EQ(editor->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(editor->snapshot(2), drawnByItself());

    type(u" @"_s);
    settle();
    ASSERT_TRUE(editor->autoCompletePicker().tableView());
    // With a suggestion list above, the editor's own background is fully transparent.
    EXPECT_EQ(editor->backgroundColor().alpha(), 0);

    type(u" "_s);
    settle();
    ASSERT_FALSE(editor->autoCompletePicker().tableView());
    EXPECT_EQ(editor->backgroundColor(), QColor(Qt::white));
    // Once the list has gone, the white background comes back and both ways of drawing match
    // again.
    EXPECT_EQ(editor->snapshot(2), drawnByItself());
}

TEST_F(MessageEditorTest, TheTextGrowsTheEditorUpToItsLimitAndThenScrolls) {
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    type(u"first"_s);
    qreal last = editor->requestedHeight();
    EXPECT_FALSE(editor->textView()->isScrollEnabled());
    // Each pass adds a line until the text view starts scrolling; the guard fails the test if
    // thirty lines never make it scroll.
    int lines = 1;
    while (!editor->textView()->isScrollEnabled()) {
        ASSERT_LT(lines, 30) << "the text never scrolls";
        type(u"\nline"_s);
        ++lines;
        const qreal now = editor->requestedHeight();
        if (!editor->textView()->isScrollEnabled()) {
            // Every line grows the editor until the text scrolls; the line that turns scrolling on
            // may leave the height at the cap.
            EXPECT_GT(now, last) << "line " << lines;
        }
        // The cap is the text limit plus one margin above and one below.
        EXPECT_LE(now, ZVMessageEditor::kMaxTextHeight + 2 * ZVMessageEditor::kTextMargin);
        last = now;
    }
    EXPECT_GT(editor->heightForText(editor->text()), ZVMessageEditor::kMaxTextHeight);
    EXPECT_EQ(editor->requestedHeight(),
              ZVMessageEditor::kMaxTextHeight + 2 * ZVMessageEditor::kTextMargin);
    // The host gave it that height.
    EXPECT_EQ(editor->frame().height(), editor->requestedHeight());
    // A further line past the cap leaves the requested height unchanged.
    type(u"\nmore"_s);
    EXPECT_EQ(editor->requestedHeight(),
              ZVMessageEditor::kMaxTextHeight + 2 * ZVMessageEditor::kTextMargin);
}

TEST_F(MessageEditorTest, AFinalNewlineMeasuresOneLineTaller) {
    openEditor();
    const qreal one = editor->heightForText(u"abc"_s);
    const qreal two = editor->heightForText(u"abc\ndef"_s);
    ASSERT_GT(two, one);
    // A final newline opens a new, empty line, so "abc\n" measures the same as two full lines.
    EXPECT_EQ(editor->heightForText(u"abc\n"_s), two);
    // An empty editor is as tall as one line.
    EXPECT_EQ(editor->heightForText(u""_s), one);
    // A long text is measured from its start: the result is that of the whole text laid out.
    const auto wholeMeasure = [&](const QString& text) {
        const auto view = editor->textView();
        platform::TextLook look;
        look.font = platform::resolveFont(view->font());
        const QSizeF size = platform::TextFrame::suggestedSize(
            platform::StyledText(text, look),
            QSizeF(view->bounds().width() - view->textContainerInset().horizontal() -
                       2 * platform::TextView::kLineFragmentPadding,
                   ZVMessageEditor::kMeasureBoxHeight));
        return std::ceil(std::ceil(size.height()) + view->textContainerInset().vertical()) +
               ZVMessageEditor::kMeasureExtra;
    };
    const QString words = u"the figures for the quarter "_s;
    // Long, newline-heavy, unbroken and zero-width-led texts, each well past the height cap, must
    // all measure as if laid out whole.
    for (const QString& text :
         {words.repeated(200), QString(700, u'\n') + words, QString(3000, u'w'),
          u"a\n"_s.repeated(5) + words.repeated(100), words.repeated(20) + u"\n"_s,
          u"\n"_s.repeated(4) + words.repeated(30),
          // A start that takes no room: the lines come after it.
          QString(600, QChar(0x200B)) + words.repeated(30)}) {
        EXPECT_EQ(editor->heightForText(text), wholeMeasure(text)) << text.size();
        EXPECT_GT(editor->heightForText(text), ZVMessageEditor::kMaxTextHeight) << text.size();
    }
    // The measure agrees with the text area's own layout.
    // Up to the measuring box: a wrapped line, a final newline.
    for (const QString& text : {u"abc"_s, u"abc\ndef"_s, QString(60, u'w'), u"abc\n"_s}) {
        editor->setText(text);
        // After subtracting kMeasureExtra, the measure stays within one point of the text view's
        // own fitted height.
        EXPECT_NEAR(editor->heightForText(text) - ZVMessageEditor::kMeasureExtra,
                    editor->textView()->sizeThatFits(editor->textView()->bounds().size()).height(),
                    1.0)
            << text.size();
    }
}

TEST_F(MessageEditorTest, TypingIsReportedOncePerChangeOfState) {
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    // The typing-notice path; each request's body tells whether the user is writing.
    const QString path = u"conversation/show_activity/"_s + conversationId;
    type(u"abc"_s);
    ASSERT_TRUE(settleRequests([&] { return emulator.requestCount(path) >= 1; }));
    // Blanks after the text change nothing; removing all of it ends the typing.
    type(u"  "_s);
    editor->setText(u""_s);
    ASSERT_TRUE(settleRequests([&] { return emulator.requestCount(path) >= 2; }));
    type(u"x"_s);
    ASSERT_TRUE(settleRequests([&] { return emulator.requestCount(path) >= 3; }));
    QList<bool> reported;
    for (const auto& request : emulator.requests(path)) {
        reported << request.body.value(u"is_writing"_s).toBool();
    }
    // Exactly one notice per change of state: writing, stopped, writing again.
    EXPECT_EQ(reported, (QList<bool>{true, false, true}));

    // A draft shown again in a new editor is no typing until it changes.
    closeEditor();
    // The writers state is reset so the reopened editor starts from not writing.
    conversation->resetWriters();
    conversation->setPendingMessage(u"a draft"_s);
    openEditor();
    EXPECT_EQ(editor->text(), u"a draft"_s);
    // Showing a stored draft counts as no typing until a key changes it.
    EXPECT_FALSE(conversation->writers()->isWriting());
    ASSERT_TRUE(editor->becomeFirstResponder());
    type(u"!"_s);
    EXPECT_TRUE(conversation->writers()->isWriting());
}

TEST_F(MessageEditorTest, UnsentTextOutlivesTheEditorAndAKilledProcess) {
    struct Case {
        const char* why;
        std::function<void(MessageEditorTest&)> beforeKill;
    };
    // Each case reaches the point where the draft is stored in its own way: by waiting out
    // kStorePause, by the application resigning active, or by it terminating.
    const std::vector<Case> cases{
        {"typing paused",
         [](MessageEditorTest& test) { test.scheduler().advance(ZVMessageEditor::kStorePause); }},
        {"the application resigned active",
         [](MessageEditorTest&) { platform::Application::shared().resignActive(); }},
        {"the application quit",
         [](MessageEditorTest&) { platform::Application::shared().terminate(); }}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A different draft per round, so a draft left over from an earlier round cannot pass for
        // this one.
        const QString draft = u"draft %1"_s.arg(++round);
        openEditor();
        ASSERT_TRUE(editor->becomeFirstResponder());
        type(draft);
        // The next editor of a living process starts with it.
        if (round == 1) {
            auto second = ZVMessageEditor::make(conversation, nullptr);
            // In the first round the draft is not stored yet, so a second editor made now opens
            // empty.
            EXPECT_EQ(second->text(), u""_s) << "stored only once typing pauses";
        }
        c.beforeKill(*this);
        closeEditor();
        conversation.reset();
        // The conversation and the session are released before the quit so that nothing from the
        // old process is kept.
        session.reset();
        quit();
        launch();
        ASSERT_TRUE(scheduler().runUntil([&] { return sessionOf(kEditorAnna) != nullptr; }));
        session = sessionOf(kEditorAnna);
        conversation = session->conversationFromId(conversationId);
        ASSERT_TRUE(conversation);
        // After launch the window, the alert manager and the keyboard are set up again for the new
        // session.
        window->setRootView(root);
        ZVAlertViewManager::alertViewManager().setKeyWindow(window);
        platform::Keyboard::setShared(std::make_shared<platform::FakeKeyboard>());
        openEditor();
        EXPECT_EQ(editor->text(), draft);
        EXPECT_TRUE(editor->sendButton()->isEnabled());
        // The draft is cleared and saved so that the next round starts with an empty editor.
        conversation->clearPendingMessage();
        session->saveContext();
    }
}

TEST_F(MessageEditorTest, TheUpArrowEditsTheLastMessageOnlyFromAnEmptyEditor) {
    openEditor();
    int runs = 0;
    editor->setOnEditMessage([&runs] { ++runs; });
    ASSERT_TRUE(editor->becomeFirstResponder());
    // From an empty editor the Up key runs the edit callback once.
    window->sendKey({Qt::Key_Up, Qt::NoModifier, QString()});
    EXPECT_EQ(runs, 1);
    type(u"words"_s);
    window->sendKey({Qt::Key_Up, Qt::NoModifier, QString()});
    // With text present neither the Up key nor a direct handleUpArrow runs the callback again.
    editor->handleUpArrow(*editor->textView());
    EXPECT_EQ(runs, 1);
}

TEST_F(MessageEditorTest, AQuoteGoesBelowTheTextOrBelowAnEmptyFirstLine) {
    const auto quoted = mail(4, u"Re"_s, false);
    ASSERT_TRUE(quoted);
    const QString block = ZVClipboardMessage(quoted, u"one\ntwo"_s).quotedText();
    // Every quoted line is prefixed with "> ".
    ASSERT_TRUE(block.contains(u"> one\n> two"_s)) << block.toStdString();
    openEditor();

    // Pasted as a quote into an empty editor: the caret on an empty first line above it.
    editor->pasteMessage(std::make_shared<ZVClipboardMessage>(quoted, u"one\ntwo"_s), true);
    // An empty editor gets an empty first line above the quote, with the caret at position 0 so
    // the reply is typed above it.
    EXPECT_EQ(editor->text(), u"\n"_s + block);
    EXPECT_EQ(editor->textView()->selectedRange().location, 0);
    EXPECT_TRUE(editor->textView()->isFirstResponder());

    // The quote action appends below what is there, and keeps it for the conversation.
    editor->setText(u"mine"_s);
    editor->quoteMessage(quoted, u"one\ntwo"_s);
    EXPECT_EQ(editor->text(), u"mine\n"_s + block);
    // Quoting also stores the new text as the conversation's draft.
    EXPECT_EQ(conversation->pendingMessage(), u"mine\n"_s + block);
}

TEST_F(MessageEditorTest, CopiedFilesAreAttachedOnlyFromAnotherConversation) {
    openEditor();
    const auto file = session->fileWithData("notes", u"notes.txt"_s);
    ASSERT_TRUE(file);
    struct Case {
        QString from;
        std::size_t attached;
    };
    // Copied from this same conversation the file is not attached again; copied from the other
    // conversation it is attached once.
    for (const Case& c : {Case{conversationId, 0}, Case{otherId, 1}}) {
        SCOPED_TRACE(c.from.toStdString());
        editor->pasteMessage(
            std::make_shared<ZVClipboardMessage>(
                u"see"_s, QString(), ZVClipboardMessage::Files{file}, QString(), c.from),
            false);
        EXPECT_EQ(conversation->pendingFiles().size(), c.attached);
        EXPECT_EQ(editor->filesView()->containsFiles(), c.attached > 0);
    }
    // The text is pasted in both cases, so it appears twice.
    EXPECT_EQ(editor->text(), u"seesee"_s);
    // Waits for the attached file's upload so that none is still running when the test ends.
    scheduler().runUntil([&] { return file->status() == File::Status::OnService; });
}

// A pick or a hand-off reads its source as it is at that moment: picked again after it changed,
// the file's copy, the composer's picture and the bytes at the service are the new ones.
TEST_F(MessageEditorTest, EachPickSendsTheSourceAsItIsThen) {
    using Upload = ZVRepositorySession::Upload;
    struct Case {
        const char* name;
        bool fromLibrary;
        // A handed file is read at once and uploaded once its conversation is picked.
        Upload upload;
        QByteArray first;
        QByteArray second;
    };
    // Each case writes the same path twice with different bytes: a library picture replaced by
    // another, a handed document rewritten, and an empty file given 193 bytes.
    const Case cases[] = {
        {"a library picture overwritten by another of its name", true, Upload::Now,
         zvtest::gradientImageBytes(120, 80), zvtest::gradientImageBytes(90, 140)},
        {"a handed document rewritten", false, Upload::Later, "first draft",
         "second draft, a longer one"},
        {"a handed empty file written to 193 bytes", false, Upload::Later, "",
         QByteArray(193, 'z')},
    };
    const QString library = platform::PhotoLibrary::shared().directory();
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The library is emptied and made again so that each case picks only its own picture.
        QDir(library).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(library));
        const QString folder = c.fromLibrary ? library : zvtest::makeTempDir(u"handed"_s);
        const QString path = folder + u"/same.png"_s;
        for (const QByteArray& bytes : {c.first, c.second}) {
            const QString text = u"pick %1"_s.arg(++round);
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
            out.close();

            // Picked from the library through kFromLibrary, or handed over by its path, each time
            // after the bytes were written.
            const auto file = pick(c.fromLibrary ? kFromLibrary : path, c.upload);
            ASSERT_TRUE(file);
            // The hash is of the bytes just written, not of those from the earlier pick.
            EXPECT_EQ(file->fileSha256(), sha256(bytes));
            // The composer draws the copy made for the upload.
            QFile copy(QUrl(file->fileUrl()).toLocalFile());
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_TRUE(copy.readAll() == bytes);
            conversation->addPendingFile(file);
            editor->updateFiles();
            type(text);
            // The number that the next stored message will get, used to fetch the file stored with
            // it.
            const std::int64_t next = lastStored() + 1;
            // Tapped where it is drawn, once it has faded in.
            scheduler().advance(ZVMessageEditor::kSendFadeDuration * 2);
            tap(*editor->sendButton());
            // The bytes stored at the service for that message equal this round's bytes, in size
            // and in content.
            const QByteArray stored = storedFileOf(next, text);
            EXPECT_EQ(stored.size(), bytes.size());
            EXPECT_TRUE(stored == bytes);
        }
    }
}

TEST_F(MessageEditorTest, TheFileMenuOffersEmoticonsThatTypeTheirMarkup) {
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    // The account's older set shows the application's pictures, otherwise emoji.
    for (const bool oldSet : {false, true}) {
        SCOPED_TRACE(oldSet ? "older set" : "emoji");
        // The client flag switches the account between the older picture set and emoji.
        session->profile()->setClientFlag(QString(ZVUserProfile::OldEmoticonsFlag), oldSet);
        editor->setText(u""_s);
        editor->fileButtonPressed();
        window->updateNow();
        std::shared_ptr<ZVActionMenu> shown;
        std::shared_ptr<ZVActionMenuButton> option;
        // The open menu is found among the window's subviews by its "Emoticons" action.
        for (const auto& view : window->subviews()) {
            const auto menu = std::dynamic_pointer_cast<ZVActionMenu>(view);
            if (!menu) {
                continue;
            }
            for (const auto& action : menu->actions()) {
                if (action->title() == u"Emoticons"_s) {
                    shown = menu;
                    option = std::dynamic_pointer_cast<ZVActionMenuButton>(action);
                }
            }
        }
        ASSERT_TRUE(option);
        option->action()();
        shown->hide();
        ASSERT_TRUE(editor->emoticonPicker());
        std::shared_ptr<ZVEmoticonPicker> picker;
        for (const auto& view : editor->emoticonPicker()->views()) {
            // Keeps the first emoticon picker found among the picker's views.
            picker = picker ? picker : std::dynamic_pointer_cast<ZVEmoticonPicker>(view);
        }
        ASSERT_TRUE(picker);
        const auto& first = *picker->buttons().at(0);
        // The older set shows pictures and no titles; emoji show a title and no picture.
        EXPECT_EQ(first.currentImage().isNull(), !oldSet);
        EXPECT_EQ(first.currentTitle().isEmpty(), oldSet);
        picker->emoticonPicked(first);
        // Picking types the emoticon's markup, closes the picker and stores the text as the draft.
        EXPECT_EQ(editor->text(),
                  ZVMarkupEncoder::markupForEmoticon(ZVEmoticonPicker::emoticons()[0]));
        EXPECT_FALSE(editor->emoticonPicker());
        EXPECT_EQ(conversation->pendingMessage(), editor->text());
    }
}

// A photo picked from the file menu whose copy cannot be made attaches nothing: the user is told
// why, and what was typed stays.
TEST_F(MessageEditorTest, APickWhoseCopyCannotBeMadeShowsWhyAndAttachesNothing) {
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    picktest::UncopiedPhoto photo(session->sessionId());
    type(u"see the photo"_s);
    tap(*editor->fileButton());
    // The photo is taken through the file menu while its copy cannot be made.
    photo.takeFromMenu(*window);
    picktest::expectPhotoNotAttached();
    EXPECT_TRUE(conversation->pendingFiles().empty());
    EXPECT_EQ(editor->text(), u"see the photo"_s);
    EXPECT_EQ(conversation->pendingMessage(), u"see the photo"_s);
}

TEST_F(MessageEditorTest, TheRowsLieBetweenTheButtonsWithTheSubjectAboveTheText) {
    conversationId = addConversation(u"Mail layout"_s, true);
    conversation = session->conversationFromId(conversationId);
    openEditor();
    ASSERT_TRUE(editor->becomeFirstResponder());
    type(u"Hello"_s);
    scheduler().advance(ZVMessageEditor::kSendFadeDuration);
    window->updateNow();
    ASSERT_TRUE(editor->isSubjectVisible());

    const QRectF bounds = editor->bounds();
    const QRectF file = editor->fileButton()->frame();
    const QRectF send = editor->sendButton()->frame();
    const QRectF text = editor->textView()->frame();
    const QRectF label = editor->subjectLabel()->frame();
    const QRectF field = editor->subjectField()->frame();
    EXPECT_EQ(editor->frame().height(), editor->requestedHeight());
    // The button's picture, grown by 5 on every side.
    EXPECT_FALSE(editor->fileButton()->currentImage().isNull());
    // The file button's frame is its picture grown by kFileButtonGrowth on each side, so it is
    // more than twice that growth tall.
    EXPECT_GE(file.height(), 2 * ZVMessageEditor::kFileButtonGrowth + 1);
    EXPECT_DOUBLE_EQ(file.left(), 0);
    EXPECT_LE(send.bottom(), bounds.bottom());
    EXPECT_NEAR(file.bottom(), bounds.bottom(), 1);
    EXPECT_NEAR(send.right(), bounds.right(), 1);
    // Send sits at the right edge, level with the file button at the bottom left, and the text and
    // subject rows lie between them.
    EXPECT_NEAR(send.center().y(), file.center().y(), 1);
    EXPECT_GE(text.left(), file.right());
    EXPECT_LE(text.right(), send.left());
    EXPECT_GE(label.left(), file.right());
    // The subject field starts where its label ends and ends before Send, all above the text.
    EXPECT_DOUBLE_EQ(field.left(), label.right());
    EXPECT_LE(field.right(), send.left());
    EXPECT_LT(field.bottom(), text.top());
    EXPECT_NEAR(text.bottom(), bounds.bottom() - ZVMessageEditor::kTextMargin, 1);
    EXPECT_TRUE(editor->placeholder()->isHidden());

    // The top edge carries the separator over a white editor.
    const QImage image = window->render();
    const qreal scale = window->scale();
    // One point just under the top edge, on the separator, and one inside the editor, both
    // converted to window coordinates and then scaled to image pixels.
    const QPointF top = editor->convertPointTo(QPointF(bounds.center().x(), 0.5), nullptr);
    const QPointF inside = editor->convertPointTo(QPointF(1, bounds.height() / 2), nullptr);
    EXPECT_NE(image.pixelColor((top * scale).toPoint()), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor((inside * scale).toPoint()), QColor(Qt::white));
    QDir().mkpath(u"snapshots"_s);
    // The editor's area is cut from the window image and saved under snapshots/.
    image
        .copy(
            QRectF(editor->convertRectTo(bounds, nullptr).topLeft() * scale, bounds.size() * scale)
                .toRect())
        .save(u"snapshots/composer-subject-375.png"_s);
}

TEST_F(MessageEditorTest, TheConversationScreensComposerIsThisEditor) {
    ASSERT_TRUE(ZVConversationComposer::hasFactory());
    // The composer factory must be set up and must build this editor.
    const auto composer = ZVConversationComposer::make(conversation, nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVMessageEditor>(composer));
    root->addSubview(composer);
    // focusComposer gives the composer the focus and resignComposer takes it away, as
    // composerHasFocus reports.
    EXPECT_TRUE(composer->focusComposer());
    EXPECT_TRUE(composer->composerHasFocus());
    EXPECT_TRUE(composer->resignComposer());
    EXPECT_FALSE(composer->composerHasFocus());
    composer->removeFromSuperview();
}

}  // namespace
