/*
 * Tests the flat editor that changes an already-sent message in place. The tests cover how it is
 * filled from the message, that a commit writes only the changed fields, how pasted messages bring
 * files, mention suggestions, the file button's emoticon pop-up, a failed photo pick, Done on a
 * pin board with a file that can no longer be sent, and Command+Return. The fixture builds on
 * SidePagesTest, which supplies the conversation, the messages, the session and the emulated
 * service. dirty() reads a message's bitmask of uncommitted fields. storedNumbers() collects the
 * message numbers of every store request the emulator received, so a test can check which messages
 * were actually sent to the service.
 */
#include "tests/MessageFlow/pages/side/SidePagesTestSupport.h"

#include "MessageEditor/ZVAutoCompletePicker.h"
#include "MessageEditor/ZVClipboardMessage.h"
#include "MessageEditor/ZVEmoticonPicker.h"
#include "MessageEditor/ZVFlatMessageEditor.h"
#include "MessageEditor/ZVPendingFilesView.h"
#include "MessageEditor/ZVSmallMemberCell.h"
#include "MessageFlow/pages/side/ZVMessageBoardViewController.h"
#include "MessageFlow/pages/side/ZVPinsViewController.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVDataRepository.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controllers/WindowControllers.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/standins/input/FakeKeyboard.h"
#include "platform/ui/standins/input/Keyboard.h"
#include "platform/ui/text/AttributedText.h"
#include "tests/files/FailedPickSupport.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVActionMenuButton.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/tables/ZVTextView.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace sidetest {
namespace {

// The emulator path that receives edited messages for the test conversation; storedNumbers() and
// waitForAnswered read requests from it.
const QString kStorePath = u"message/store/"_s + displaytest::kConversationId;

class FlatMessageEditor : public SidePagesTest {
protected:
    // uncommittedFields holds one bit per Field, so field n is tested with mask 1 << n; for
    // example, field 3 checks the bit with value 8.
    static bool dirty(const Message& message, Message::Field field) {
        return (message.uncommittedFields() & (1u << field)) != 0;
    }
    // Using a set means several requests for the same number count once, and the comparison
    // ignores the order of arrival.
    std::set<qint64> storedNumbers() const {
        std::set<qint64> numbers;
        for (const auto& request : emulator.requests(kStorePath)) {
            numbers.insert(request.body.value(u"message_nr"_s).toInteger());
        }
        return numbers;
    }
};

// The editor shows the message as the user wrote it: its quotes, its own subject, its files, and
// the pin colour for a pin.
TEST_F(FlatMessageEditor, IsFilledWithTheMessageAsWritten) {
    // The topic is set so a subject equal to it can be recognised as no subject of its own.
    applyConversation({{u"topic"_s, u"Launch"_s}});
    // The body holds quote markup that the editor shows as a "> one" line. The message has two
    // files, is marked as the user's own through self, and carries the pin tag that gives the pin
    // colour.
    const auto quoted = messageWithFiles(
        1, u"text"_s, uR"(<q><ql zvp="&gt; ">one</ql></q><br/>reply)"_s, 2, false,
        {{u"account_id"_s, self}, {u"subject"_s, u"Budget"_s}, {u"tags"_s, QJsonArray{u"pin"_s}}});
    const auto editor = ZVFlatMessageEditor::make(quoted);
    EXPECT_EQ(editor->text(), u"> one\nreply"_s);
    ASSERT_TRUE(editor->subject());
    EXPECT_EQ(editor->subject()->text(), u"Budget"_s);
    EXPECT_EQ(editor->files().size(), 2u);
    EXPECT_EQ(editor->backgroundColor(), platform::resolveColor(ZVColors::pin()));

    // A subject that only repeats the topic is none of its own: no row.
    const auto plain = ownMessage(2, u"Hello"_s, {{u"subject"_s, u"Launch"_s}});
    const auto bare = ZVFlatMessageEditor::make(plain);
    EXPECT_FALSE(bare->subject());
    EXPECT_EQ(bare->backgroundColor(), QColor(Qt::white));
}

// Only what changed is edited, and a message stored since it was sent takes the edit as stored;
// one that cannot be found again takes none.
TEST_F(FlatMessageEditor, CommitsOnlyWhatChanged) {
    applyConversation({{u"topic"_s, u"Launch"_s}});
    // subject is the message's starting subject (null means none). newText and newSubject are what
    // the test types. body and subjectEdit are the expected outcome, and subjectEdit holds the
    // subject value a commit should store.
    struct Case {
        const char* name;
        QString subject;
        QString newText;
        std::optional<QString> newSubject;
        bool body;
        std::optional<QString> subjectEdit;
    };
    const Case cases[] = {
        {"text changed", {}, u"New plan"_s, {}, true, {}},
        {"nothing changed", {}, u"Old plan"_s, {}, false, {}},
        {"subject unchanged", u"Budget"_s, u"Old plan"_s, u"Budget"_s, false, {}},
        {"subject changed", u"Budget"_s, u"Old plan"_s, u"Costs"_s, false, u"Costs"_s},
        {"subject emptied", u"Budget"_s, u"Old plan"_s, u""_s, false, u""_s},
    };
    std::set<qint64> edited;
    // Pre-incremented, so the cases use numbers 11 to 15; number 11 is the "text changed" case
    // whose request body is checked at the end.
    qint64 nr = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject fields;
        if (!c.subject.isNull()) {
            fields.insert(u"subject"_s, c.subject);
        }
        const auto message = ownMessage(++nr, u"Old plan"_s, fields);
        const auto editor = ZVFlatMessageEditor::make(message);
        // The subject row exists exactly when the message already had a subject.
        EXPECT_EQ(editor->subject() != nullptr, !c.subject.isNull());
        editor->textView()->setText(c.newText);
        if (c.newSubject) {
            editor->subject()->setText(*c.newSubject);
        }
        editor->commitEdit();
        EXPECT_EQ(dirty(*message, Message::FieldBody), c.body);
        EXPECT_EQ(dirty(*message, Message::FieldSubject), c.subjectEdit.has_value());
        if (c.subjectEdit) {
            EXPECT_EQ(message->subject(), *c.subjectEdit);
        }
        // Only cases that really changed something should reach the service; the set is compared
        // with the requests later.
        if (c.body || c.subjectEdit) {
            edited.insert(nr);
        }
    }

    // Sent while the service stored it: the stored message (number 30) takes the edit.
    const auto stored = ownMessage(30, u"Draft"_s);
    const auto sent = ownMessage(31, u"Draft"_s);
    // Message 31 records that the service stored it as 30, so the commit goes to message 30 and
    // the editor switches to that message.
    sent->setActualMessageNr(30);
    auto editor = ZVFlatMessageEditor::make(sent);
    editor->textView()->setText(u"Final"_s);
    editor->commitEdit();
    EXPECT_TRUE(dirty(*stored, Message::FieldBody));
    EXPECT_FALSE(dirty(*sent, Message::FieldBody));
    EXPECT_EQ(editor->message(), stored);
    edited.insert(30);

    // Stored under a number this device cannot find: nothing is edited.
    const auto lost = ownMessage(32, u"Draft"_s);
    // No message 99 exists on this device, so the editor drops its message and marks nothing.
    lost->setActualMessageNr(99);
    editor = ZVFlatMessageEditor::make(lost);
    editor->textView()->setText(u"Final"_s);
    editor->commitEdit();
    EXPECT_FALSE(editor->message());
    EXPECT_EQ(lost->uncommittedFields(), 0u);

    // Every edit reaches the service, and only those.
    ASSERT_TRUE(waitForAnswered(kStorePath, int(edited.size())));
    EXPECT_EQ(storedNumbers(), edited);
    for (const auto& request : emulator.requests(kStorePath)) {
        if (request.body.value(u"message_nr"_s).toInteger() == 11) {
            EXPECT_EQ(request.body.value(u"message"_s).toString(), u"New plan"_s);
        }
    }
}

// A pasted message brings its files; pasted as a quote it brings its words alone. A picked file
// without a conversation joins the edited message's.
TEST_F(FlatMessageEditor, PastedQuotesBringNoFiles) {
    const auto source = messageWithFiles(1, u"text"_s, u"See these"_s, 2, false);
    const auto target = ownMessage(2, u"Mine"_s);
    // The clipboard copy takes the source's two files with it.
    ZVClipboardMessage copied(source);
    ASSERT_EQ(copied.files().size(), 2u);

    auto editor = ZVFlatMessageEditor::make(target);
    // Passing true pastes the message as a quote: only its text arrives, as a "> " line.
    editor->pasteMessage(copied, true);
    EXPECT_TRUE(editor->files().empty());
    EXPECT_TRUE(editor->text().contains(u"> See these"_s));

    editor = ZVFlatMessageEditor::make(target);
    editor->pasteMessage(copied, false);
    EXPECT_EQ(editor->files().size(), 2u);

    const auto loose = session_->fileWithData("notes", u"notes.txt"_s);
    ASSERT_TRUE(loose);
    // The file gets a null conversation, so addFile must give it the edited message's
    // conversation.
    loose->setConversationId(QString());
    editor->addFile(loose);
    EXPECT_EQ(loose->conversationId(), displaytest::kConversationId);
}

// "@" offers the conversation's members but never the user; there are no "/" commands here. The
// suggestions follow the text a moment after it changes.
TEST_F(FlatMessageEditor, MentionsLeaveOutTheUser) {
    const auto message = ownMessage(1, u"Mine"_s);
    const auto editor = ZVFlatMessageEditor::make(message);
    // The editor needs a window to become first responder, and the suggestion table is shown
    // inside that window.
    window = platform::Window::make();
    root = platform::View::make(window->bounds());
    window->setRootView(root);
    editor->setFrame(QRectF(0, 200, kPhoneWidth, 300));
    root->addSubview(editor);
    const auto text = editor->textView();
    // typeText puts the caret at the end of the text and calls the editor's change handler
    // directly, which is where suggestions are scheduled.
    const auto typeText = [&](const QString& typed) {
        ASSERT_TRUE(editor->becomeFirstResponder());
        text->setText(typed);
        text->setSelectedRange({int(typed.size()), 0});
        editor->textViewDidChange(*text);
    };

    typeText(u"Hi @"_s);
    // No table appears right after the change; it appears only once kSuggestionDelay has passed.
    EXPECT_FALSE(editor->autoCompletePicker()->tableView());
    scheduler().advance(ZVFlatMessageEditor::kSuggestionDelay);
    ASSERT_TRUE(editor->autoCompletePicker()->tableView());
    QStringList offered;
    for (const QVariant& item : editor->autoCompletePicker()->items()) {
        offered.append(item.value<std::shared_ptr<ZVMember>>()->accountId());
    }
    offered.sort();
    // Only the other two members are offered; the user's own account is left out.
    EXPECT_EQ(offered, (QStringList{displaytest::kFox, displaytest::kOwl}));

    // A "/" produces no table at all, because this editor has no commands.
    typeText(u"/"_s);
    scheduler().advance(ZVFlatMessageEditor::kSuggestionDelay);
    EXPECT_FALSE(editor->autoCompletePicker()->tableView());
}

// The file button's menu, reached by a tap on the button, also offers the emoticons: the
// account's older set shows the application's pictures, otherwise emoji. An inserted emoticon
// closes the pop-up.
TEST_F(FlatMessageEditor, TheFileMenuOffersEmoticons) {
    const auto message = ownMessage(1, u"Mine"_s);
    const auto editor = ZVFlatMessageEditor::make(message);
    window = platform::Window::make();
    root = platform::View::make(window->bounds());
    window->setRootView(root);
    editor->setFrame(QRectF(0, 200, kPhoneWidth, 300));
    root->addSubview(editor);
    // The alert manager presents the file menu and the pop-up on this window.
    ZVAlertViewManager::alertViewManager().setKeyWindow(window);

    for (const bool oldSet : {false, true}) {
        SCOPED_TRACE(oldSet ? "older set" : "emoji");
        // The flag is switched on each pass, so one editor shows both picture sets.
        session_->profile()->setClientFlag(QString(ZVUserProfile::OldEmoticonsFlag), oldSet);
        window->updateNow();
        const QPointF at =
            editor->fileButton()->convertPointTo(editor->fileButton()->bounds().center(), nullptr);
        window->sendTouch(1, platform::TouchPhase::Began, at);
        window->sendTouch(1, platform::TouchPhase::Ended, at);
        const auto menu = std::dynamic_pointer_cast<ZVActionMenu>(
            ZVAlertViewManager::alertViewManager().currentAlertView());
        ASSERT_TRUE(menu);
        std::shared_ptr<ZVActionMenuButton> emoticons;
        for (const auto& action : menu->actions()) {
            if (action->title() == ZVFlatMessageEditor::kEmoticonTitle) {
                emoticons = std::dynamic_pointer_cast<ZVActionMenuButton>(action);
            }
        }
        ASSERT_TRUE(emoticons);
        // The menu has come out in full.
        scheduler().advance(1);
        window->updateNow();
        const QPointF option = emoticons->convertPointTo(emoticons->bounds().center(), nullptr);
        window->sendTouch(1, platform::TouchPhase::Began, option);
        window->sendTouch(1, platform::TouchPhase::Ended, option);
        scheduler().advance(1);
        const auto popup = editor->emoticonPicker();
        ASSERT_TRUE(popup);
        EXPECT_EQ(ZVAlertViewManager::alertViewManager().currentAlertView(), popup);
        std::shared_ptr<ZVEmoticonPicker> picker;
        for (const auto& view : popup->views()) {
            // Keeps the first ZVEmoticonPicker found among the pop-up's views.
            picker = picker ? picker : std::dynamic_pointer_cast<ZVEmoticonPicker>(view);
        }
        ASSERT_TRUE(picker);
        const auto& first = *picker->buttons().at(0);
        // The older set shows images with empty titles, while emoji show as titles with no image.
        EXPECT_EQ(first.currentImage().isNull(), !oldSet);
        EXPECT_EQ(first.currentTitle().isEmpty(), oldSet);

        editor->textView()->setText(u"Mine"_s);
        editor->textView()->setSelectedRange({4, 0});
        // The text is inserted at the caret, which sits at 4, the end of "Mine". Inserting it also
        // closes the pop-up.
        editor->injectText(u" :)"_s);
        EXPECT_EQ(editor->text(), u"Mine :)"_s);
        EXPECT_FALSE(editor->emoticonPicker());
        EXPECT_NE(ZVAlertViewManager::alertViewManager().currentAlertView(), popup);
        // Clears the pop-up so the next pass starts with no alert showing.
        ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
    }
}

// A photo picked from the file menu whose copy cannot be made attaches nothing: the user is told
// why, and the edited text stays.
TEST_F(FlatMessageEditor, APickWhoseCopyCannotBeMadeShowsWhyAndAttachesNothing) {
    const auto editor = ZVFlatMessageEditor::make(ownMessage(1, u"Mine"_s));
    // On a screen, which the picker is presented over.
    const auto screen = platform::ViewController::make();
    window = platform::Window::make();
    window->setRootViewController(screen);
    editor->setFrame(QRectF(0, 200, kPhoneWidth, 300));
    screen->view()->addSubview(editor);
    ZVAlertViewManager::alertViewManager().setKeyWindow(window);
    picktest::UncopiedPhoto photo(session_->sessionId());
    // Text is typed before the pick, so the test can show the failure leaves it untouched.
    editor->textView()->setText(u"Mine, edited"_s);

    window->updateNow();
    const QPointF at =
        editor->fileButton()->convertPointTo(editor->fileButton()->bounds().center(), nullptr);
    window->sendTouch(1, platform::TouchPhase::Began, at);
    window->sendTouch(1, platform::TouchPhase::Ended, at);
    photo.takeFromMenu(*window);
    picktest::expectPhotoNotAttached();
    EXPECT_TRUE(editor->files().empty());
    EXPECT_EQ(editor->text(), u"Mine, edited"_s);
    ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
}

// Done on a board whose editor shows a file that can no longer go (its copy and its source gone)
// says why, as the composer's Send does: the file's card opens, nothing is posted or edited, and
// the text and the files stay in the open editor.
TEST_F(FlatMessageEditor, DoneWithALostFileShowsWhyAndKeepsEverything) {
    applyConversation({{u"can_post"_s, true}});
    const auto mine = pin(1, u"Old pin"_s, 100);
    const auto keyboard = platform::Keyboard::shared();
    // The shared keyboard is replaced by a fake for this test and put back at the end.
    platform::Keyboard::setShared(std::make_shared<platform::FakeKeyboard>());
    const auto board = ZVMessageBoardViewController::make(
        conversation(), 2, [](const std::weak_ptr<ZVMessageBoard>& shown) {
            return std::make_unique<ZVPinsViewController>(shown);
        });
    const auto navigation = std::make_shared<platform::NavigationController>(board);
    window = platform::Window::make();
    window->setRootViewController(navigation);
    ZVAlertViewManager::alertViewManager().setKeyWindow(window);
    window->updateNow();
    // Finds the first bar item the predicate accepts and taps its centre; if no item matches, the
    // test fails.
    const auto tapItem = [&](const std::function<bool(const platform::BarButtonItem&)>& which) {
        window->updateNow();
        auto& bar = navigation->navigationBar();
        for (const auto& [item, frame] : bar.itemFrames()) {
            if (item && which(*item)) {
                const QPointF at = bar.convertPointTo(frame.center(), nullptr);
                window->sendTouch(1, platform::TouchPhase::Began, at);
                window->sendTouch(1, platform::TouchPhase::Ended, at);
                return;
            }
        }
        ADD_FAILURE() << "no such bar item";
    };
    const auto card = [] { return ZVAlertViewManager::alertViewManager().currentAlertView(); };
    // One scheduler unit is enough for the board's and the alert's animations here.
    constexpr double kPastAnimations = 1;

    // The first entry taps the board's New button; the second opens the existing pin for editing.
    const std::function<void()> opens[] = {
        [&] { tapItem([&](const auto& item) { return &item == board->newButton().get(); }); },
        [&] { board->editMessage(mine); },
    };
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "an edited pin" : "a new pin");
        opens[edit ? 1 : 0]();
        scheduler().advance(kPastAnimations);
        const auto editor = board->editor();
        ASSERT_TRUE(editor);
        editor->textView()->setText(u"With a picture"_s);
        // A file with only a name and message number 0 has neither a copy nor a source, and
        // isLost() confirms this before Done.
        auto lost = session_->repository()->createObjectOfClass<File>(QString(File::kEntityName));
        lost->setFileName(u"gone.png"_s);
        lost->setMessageNr(0);
        editor->addFile(lost);
        ASSERT_TRUE(lost->isLost());
        const auto files = editor->files();

        tapItem([](const auto& item) { return item.title() == u"Done"_s; });
        ASSERT_TRUE(card()) << "Done says why";
        // The card points at the editor's file view that is found under an empty URL, the one
        // showing the lost file.
        EXPECT_EQ(card()->pointAtView(), editor->filesView()->fileViewByUrl(QString()));
        scheduler().advance(kPastAnimations);
        ASSERT_TRUE(card()->textLabel());
        // The card's text is the file's own failureReason().
        EXPECT_EQ(card()->textLabel()->attributedText().string(), lost->failureReason());
        EXPECT_EQ(board->editor(), editor);
        EXPECT_TRUE(board->isEditing());
        EXPECT_EQ(editor->text(), u"With a picture"_s);
        EXPECT_EQ(editor->files(), files);
        const auto queue = conversation()->messageQueue(false);
        // The queue may not exist at all, and that also counts as nothing posted.
        EXPECT_TRUE(!queue || queue->count() == 0) << "nothing posted";
        EXPECT_EQ(mine->uncommittedFields(), 0u) << "nothing edited";
        EXPECT_EQ(mine->message(), u"<msg>Old pin</msg>"_s);

        ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
        // Closing the edit makes the next pass open a new editor rather than reuse this one.
        board->cancelEdit();
        scheduler().advance(kPastAnimations);
        ASSERT_FALSE(board->editor());
    }
    platform::Keyboard::setShared(keyboard);
}

// Command+Return sends nothing from this editor, and the editor offers no quoting of its own.
TEST_F(FlatMessageEditor, CommandReturnIsInert) {
    const auto message = ownMessage(1, u"Mine"_s);
    const auto editor = ZVFlatMessageEditor::make(message);
    // This sends Command+Return straight to the text view; the message and the text must stay
    // exactly as they were.
    editor->textView()->controlEnter();
    EXPECT_FALSE(editor->quoteAvailable());
    EXPECT_EQ(message->uncommittedFields(), 0u);
    EXPECT_EQ(editor->text(), u"Mine"_s);
}

}  // namespace
}  // namespace sidetest
