#include "tests/MessageEditor/MessageEditorTestSupport.h"

#include "MessageEditor/ZVFlatMessageEditor.h"
#include "MessageFlow/screen/ZVConversationViewController.h"
#include "MessageFlow/screen/actions/ZVConversationMessageActions.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/model/ZVMarkupServices.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "app/shell/ZVDesktopDriver.h"
#include "app/shell/ZVGlobals.h"
#include "platform/foundation/Paths.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "tests/emulator/EmulatorJson.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QProcess>
#include <QtGui/QImage>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using namespace Qt::Literals::StringLiterals;
using namespace editortest;

// What the parent tells the child.
const char* const kChildRoot = "ZV_UNSENT_CHILD_ROOT";
const char* const kChildUrl = "ZV_UNSENT_CHILD_URL";
const char* const kChildHorizon = "ZV_UNSENT_CHILD_HORIZON";
const char* const kChildConversation = "ZV_UNSENT_CHILD_CONVERSATION";
const char* const kChildState = "ZV_UNSENT_CHILD_STATE";
const char* const kChildSource = "ZV_UNSENT_CHILD_SOURCE";
const char* const kChildText = "ZV_UNSENT_CHILD_TEXT";
const char* const kChildEdited = "ZV_UNSENT_CHILD_EDITED";
// The child's word that the state stands, saved as the client saves it; it then waits to be
// ended.
const QByteArray kReady = "UNSENT-STATE-READY";
// The child's words on the way there: its edit's store request is out; the record of another
// member's edit has reached it.
const QByteArray kEditOut = "UNSENT-EDIT-OUT";
const QByteArray kRecordSeen = "UNSENT-RECORD-SEEN";
// The child waits, after saying this, for a line from the parent before it resynchronises.
const QByteArray kResyncNext = "UNSENT-RESYNC-NEXT";
// How long a call the child made may take to reach the emulator.
constexpr qint64 kHoldArrivalMs = 30000;
// What another member made of the message while the user's edit was out.
const QString kOtherMembersWords = u"Ben's words for it"_s;
// What the user left in the composer beside a refused edit.
const QString kKeptDraft = u"a draft kept aside"_s;

// What the user left when the client ended.
enum class State {
    Draft,          // a file picked into the composer, with a text
    DraftReset,     // the same, then "Reset local data" tapped, ended once put back
    SentCopying,    // sent from the composer while a large file's copy is written
    SentUploading,  // sent from the composer while its file uploads
    Edit,           // an edit of a stored message that adds a file, saved while it uploads
    EditOpen,       // a file picked into an edit whose Done was never tapped
    // Edits of a stored message's text, Done tapped:
    EditDone,           // the moment Done was tapped
    EditNoService,      // while the service never gets the store request
    EditOut,            // while the store request is out, unanswered
    EditOutSaved,       // the same, then a follow-up message saved at once
    EditRefusedOver,    // another member's record while it was out, then refused
    EditUploadRefused,  // with a file whose upload the service refused once
    EditRefused,        // refused
    EditRevertedOut,    // while it is out, Done again back to the words the service had
    EditUploadHeld,     // with a file the service took but whose upload's answer it holds
    // The same, then the account's data resynchronised ("Reset data"):
    EditResyncWaiting,  // with a file already up, the service never getting the store request
    EditResyncOut,      // while the store request is out, unanswered
    EditResyncFailed,   // failed: the upload of its new file refused
    EditResyncRefused,  // refused, its new picture up
    EditInResync,       // waiting, ended while the new store waits for the service's first answer
    // Waiting, an older message's, which the new store's first records leave out; ended before
    // the new store could load it:
    EditResyncOlder,
    EditResyncDeleted,  // the same, the message deleted at the service meanwhile
    // Refused, with a draft beside it, then "Reset local data" tapped in the settings; ended as
    // the reset's new store is made, before anything else is saved.
    EditRefusedResetAtNewStore,
};

// The new store gets the edited message only by a load.
bool needsLoad(State state) {
    return state == State::EditResyncOlder || state == State::EditResyncDeleted;
}

bool resyncs(State state) {
    return state == State::EditResyncWaiting || state == State::EditResyncOut ||
           state == State::EditResyncFailed || state == State::EditResyncRefused ||
           state == State::EditInResync || needsLoad(state);
}

bool isEdit(State state) {
    return state != State::Draft && state != State::DraftReset && state != State::SentCopying &&
           state != State::SentUploading;
}
bool picksFile(State state) {
    return !isEdit(state) || state == State::Edit || state == State::EditOpen ||
           state == State::EditUploadRefused || state == State::EditUploadHeld ||
           state == State::EditResyncWaiting || state == State::EditResyncFailed ||
           state == State::EditResyncRefused;
}

// The child: the client started on the parent's files and service, left in a state and ended
// there by the parent (SIGKILL, or SIGTERM as closing the window does).
class UnsentWorkChild : public MessageEditorTest {
protected:
    void SetUp() override {
        const QString folder = qEnvironmentVariable(kChildRoot);
        if (folder.isEmpty()) {
            GTEST_SKIP() << "the child process of UnsentWorkEndsTest";
        }
        isChild_ = true;
        ShellTest::SetUp();
        platform::Paths::setRoot(folder);
        platform::Keyboard::setShared(std::make_shared<platform::FakeKeyboard>());
        delegate_ = std::make_shared<ZVAppDelegate>(ZVAppDelegate::Options{false});
        api().setCustomBaseURL(qEnvironmentVariable(kChildUrl));
        shelltest::app().setDelegate(delegate_);
        shelltest::app().launch();
        ASSERT_TRUE(scheduler().runUntil([&] { return sessionOf(kEditorAnna) != nullptr; }));
        session = sessionOf(kEditorAnna);
        const qint64 horizon = qEnvironmentVariable(kChildHorizon).toLongLong();
        ASSERT_TRUE(scheduler().runUntil([&] { return session->eventHorizon() >= horizon; }));
        conversationId = qEnvironmentVariable(kChildConversation);
        conversation = session->conversationFromId(conversationId);
        ASSERT_TRUE(conversation);
        ZVAlertViewManager::alertViewManager().setKeyWindow(window);
        window->setRootView(root);
    }
    // Never reached by a child, which is ended; a skipped one has nothing to undo.
    void TearDown() override {
        if (isChild_) {
            MessageEditorTest::TearDown();
        }
    }

    bool isChild_ = false;
};

// The conversation's page open in the child's window, the message's editor open on it: Done is
// where the bar draws it.
struct EditScreen {
    std::shared_ptr<ZVConversationViewController> screen;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<platform::Window> window = platform::Window::make();
};

TEST_F(UnsentWorkChild, LeavesTheStateAndWaitsToBeEnded) {
    ZVDesktopDriver driver;
    driver.handleTerminationSignal();
    const auto state = State(qEnvironmentVariable(kChildState).toInt());
    const QString text = qEnvironmentVariable(kChildText);
    // The refused or held upload is the one Done starts: the pick leaves it for later.
    const auto upload = state == State::EditUploadRefused || state == State::EditResyncFailed ||
                                state == State::EditUploadHeld
                            ? ZVRepositorySession::Upload::Later
                            : ZVRepositorySession::Upload::Now;
    const auto file = picksFile(state) ? pick(qEnvironmentVariable(kChildSource), upload) : nullptr;
    ASSERT_TRUE(file || !picksFile(state));
    const auto say = [](const QByteArray& word) {
        std::printf("\n%s\n", word.constData());
        std::fflush(stdout);
    };
    EditScreen page;
    std::shared_ptr<Message> message;
    if (state == State::EditOpen) {
        message = session->messageFromKey(conversationId,
                                          qEnvironmentVariable(kChildEdited).toLongLong());
        ASSERT_TRUE(message);
        message->setConversation(conversation);
        const auto flat = ZVFlatMessageEditor::make(message);
        flat->textView()->setText(text);
        flat->addFile(file);
    } else if (isEdit(state)) {
        conversation->loadMessages();
        ASSERT_TRUE(settleRequests([&] { return !conversation->isLoading(); }));
        message = conversation->messageByNumber(qEnvironmentVariable(kChildEdited).toLongLong());
        ASSERT_TRUE(message);
        page.screen = ZVConversationViewController::make(conversation, 0);
        page.navigation = std::make_shared<platform::NavigationController>(page.screen);
        page.window->setRootViewController(page.navigation);
        page.window->updateNow();
        const auto done = [&](const QString& words) {
            page.screen->editMessage(message);
            scheduler().advance(ZVConversationMessageActions::kEditorDuration + 0.1);
            const auto flat = ZVConversationMessageActions::editor(*page.screen);
            ASSERT_TRUE(flat);
            flat->textView()->setText(words);
            if (file) {
                flat->addFile(file);
            }
            page.window->updateNow();
            bool tapped = false;
            auto& bar = page.navigation->navigationBar();
            for (const auto& [item, frame] : bar.itemFrames()) {
                if (item && item->title() == u"Done"_s) {
                    const QPointF at = bar.convertPointTo(frame.center(), nullptr);
                    page.window->sendTouch(1, platform::TouchPhase::Began, at);
                    page.window->sendTouch(1, platform::TouchPhase::Ended, at);
                    tapped = true;
                    break;
                }
            }
            ASSERT_TRUE(tapped) << "no Done in the bar";
            ASSERT_FALSE(page.screen->isEditing());
            EXPECT_EQ(message->editState(), Message::EditState::Pending);
        };
        const QString original = ZVMarkupServices::plainTextWithMarkup(message->message(), false);
        done(text);
        if (state == State::EditRevertedOut) {
            // Back to the words the service has while the first edit is out, unanswered.
            ASSERT_TRUE(settleRequests([] {
                return std::ranges::any_of(ZVApi::api().pendingRequests(), [](const auto& r) {
                    return r->method().startsWith(u"message/store/"_s);
                });
            }));
            done(original);
            say(kEditOut);
            // The service stores the first edit and the stream tells of it: the row keeps the
            // user's last words.
            ASSERT_TRUE(settleRequests([&] { return message->serviceMessage().contains(text); }));
            EXPECT_EQ(ZVMarkupServices::plainTextWithMarkup(message->message(), false), original);
        }
    } else {
        openEditor();
        ASSERT_TRUE(editor->becomeFirstResponder());
        type(text);
        // Typing paused: the text is saved as the user left it.
        scheduler().advance(ZVMessageEditor::kStorePause);
        conversation->addPendingFile(file);
        editor->updateFiles();
        if (state != State::Draft && state != State::DraftReset) {
            // Tapped where it is drawn, once it has faded in.
            scheduler().advance(ZVMessageEditor::kSendFadeDuration * 2);
            tap(*editor->sendButton());
            ASSERT_EQ(editor->text(), QString());
        }
    }
    // The edit's store request is on its way to the service.
    const auto storeOut = [] {
        return std::ranges::any_of(ZVApi::api().pendingRequests(), [](const auto& request) {
            return request->method().startsWith(u"message/store/"_s);
        });
    };
    switch (state) {
        case State::Draft:
        case State::DraftReset:
        case State::EditOpen:
        case State::Edit:
            // The network lost the upload: the file waits, local, for whatever comes next.
            ASSERT_TRUE(
                scheduler().runUntil([&] { return file->status() == File::Status::LocalIdle; }));
            if (state != State::Edit) {
                session->saveContext();
            }
            break;
        case State::EditNoService:
        case State::EditResyncWaiting:
        case State::EditInResync:
        case State::EditResyncOlder:
        case State::EditResyncDeleted:
            // Tried, and the network lost it: the edit waits, pending.
            ASSERT_TRUE(settleRequests(storeOut));
            ASSERT_TRUE(settleRequests([&] { return !storeOut(); }));
            EXPECT_EQ(message->editState(), Message::EditState::Pending);
            break;
        case State::EditOut:
        case State::EditResyncOut:
            ASSERT_TRUE(settleRequests(storeOut));
            break;
        case State::EditOutSaved:
            ASSERT_TRUE(settleRequests(storeOut));
            // Saved at once, with everything else the store holds.
            conversation->postMessage(u"%1, and more"_s.arg(text), QString(), {});
            break;
        case State::EditRefusedOver:
            ASSERT_TRUE(settleRequests(storeOut));
            say(kEditOut);
            ASSERT_TRUE(settleRequests(
                [&] { return message->serviceMessage().contains(kOtherMembersWords); }));
            EXPECT_TRUE(message->message().contains(text)) << "the row keeps the user's words";
            say(kRecordSeen);
            [[fallthrough]];
        case State::EditRefused:
        case State::EditRefusedResetAtNewStore:
        case State::EditResyncRefused:
            // Failed, with why, never pending for ever.
            ASSERT_TRUE(
                settleRequests([&] { return message->editState() == Message::EditState::Failed; }));
            break;
        case State::EditUploadHeld:
            // Out, and held: the parent ends the child once the service has it.
            ASSERT_TRUE(
                scheduler().runUntil([&] { return file->status() == File::Status::Uploading; }));
            EXPECT_EQ(message->editState(), Message::EditState::Pending);
            break;
        case State::EditUploadRefused:
        case State::EditResyncFailed:
            // The upload's answer comes in real time, however loaded the machine.
            ASSERT_TRUE(scheduler().runUntil(
                [&] { return message->editState() == Message::EditState::Failed; }, 60000));
            break;
        default:
            break;
    }
    if (state == State::EditRefusedResetAtNewStore) {
        conversation->setPendingMessage(kKeptDraft);
        session->saveContext();
        // The reset makes the account's new session, with its new store, before it saves
        // anything else: the client ends right there.
        const auto before = session;
        const platform::Observation ending =
            ZVApi::api().observe(QString(ZVApi::SessionsKey), [before](const QString&) {
                const auto again = ZVApi::api().sessions().value(before->sessionId());
                if (again && again != before) {
                    ::kill(::getpid(), SIGKILL);
                }
            });
        message.reset();
        conversation.reset();
        session.reset();
        tapResetLocalData();
        scheduler().advance(1);
        ADD_FAILURE() << "the reset made no new session";
        std::fflush(stdout);
        ::_exit(1);
    }
    if (state == State::DraftReset) {
        // The composer's words and file are kept aside and put back into the new store.
        const auto before = session;
        conversation.reset();
        session.reset();
        tapResetLocalData();
        ASSERT_TRUE(scheduler().runUntil([&] {
            session = sessionOf(kEditorAnna);
            return session && session != before;
        }));
        ASSERT_TRUE(settleRequests([&] {
            return session->eventHorizon() >= 1 &&
                   !session->arrayForKey(QString(ZVRepositorySession::kUnsentWorkSetting));
        }));
        conversation = session->conversationFromId(conversationId);
        ASSERT_TRUE(conversation);
        EXPECT_EQ(conversation->pendingMessage(), text);
        EXPECT_EQ(conversation->pendingFiles().size(), 1U);
    }
    if (resyncs(state)) {
        if (state == State::EditResyncWaiting) {
            EXPECT_EQ(file->status(), File::Status::OnService);
        }
        if (state == State::EditInResync || needsLoad(state)) {
            say(kResyncNext);
            std::getchar();
        }
        // As "Reset data" in the settings does.
        const auto before = session;
        message.reset();
        conversation.reset();
        before->endSession(ZVApiSession::EndReason::Resync);
        ASSERT_TRUE(scheduler().runUntil([&] {
            session = sessionOf(kEditorAnna);
            return session && session != before;
        }));
        if (state == State::EditInResync) {
            // Ended before the new store has anything: the service holds its first answer.
            ASSERT_TRUE(settleRequests([&] { return ZVApi::api().isPolling(session); }));
        } else if (needsLoad(state)) {
            // The first records are in; the message is not among them, and its loads fail.
            ASSERT_TRUE(settleRequests([&] { return session->eventHorizon() >= 1; }));
        } else {
            // Put back into the new store once the message has come.
            ASSERT_TRUE(settleRequests([&] {
                return session->eventHorizon() >= 1 &&
                       !session->arrayForKey(QString(ZVRepositorySession::kUnsentWorkSetting));
            }));
        }
        if (state == State::EditResyncOut) {
            // The put-back edit goes at once, the service taking it this time: ended only once
            // its answer is in. Ended while it is out, the next start could not tell that the
            // service had acted on it, and would send it again.
            ASSERT_TRUE(settleRequests([&] { return session->editedMessages().empty(); }));
        }
        if (state == State::EditResyncRefused) {
            // Shown at once with its picture, from a copy the new store has.
            conversation = session->conversationFromId(conversationId);
            ASSERT_TRUE(conversation);
            const auto kept = conversation->messageByNumber(
                qEnvironmentVariable(kChildEdited).toLongLong(), true);
            ASSERT_TRUE(kept);
            const auto files = kept->representation()->files().value_or(Message::Files());
            ASSERT_EQ(files.size(), 1U);
            EXPECT_FALSE(files.front()->previewSize().isEmpty());
            const QUrl preview(files.front()->previewUrl());
            EXPECT_TRUE(!preview.isLocalFile() || QFileInfo(preview.toLocalFile()).isFile())
                << preview.toString().toStdString();
            ASSERT_FALSE(HasFailure());
        }
    }
    say(kReady);
    scheduler().runUntil([] { return shelltest::app().isTerminated(); }, 60000);
    ASSERT_TRUE(shelltest::app().isTerminated()) << "never ended";
    // As the client's process does once its window closed.
    std::fflush(stdout);
    ::_exit(0);
}

class UnsentWorkEndsTest : public MessageEditorTest {
protected:
    // Runs each row's round, killed and then closed, with its number and its text: the row's name
    // and the number. A fatal failure ends the rounds.
    template <class Row, std::size_t N, class Run>
    void eachEnd(const Row (&rows)[N], const Run& run) {
        int round = 0;
        for (const Row& row : rows) {
            for (const int signal : {SIGKILL, SIGTERM}) {
                SCOPED_TRACE(std::string(row.name) + (signal == SIGKILL ? ", killed" : ", closed"));
                ++round;
                run(row, signal, round, u"%1 (%2)"_s.arg(QString::fromUtf8(row.name)).arg(round));
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }

    static QByteArray picture(int width, int height) {
        return zvtest::gradientImageBytes(width, height);
    }

    // A message of the user's, stored and in the stream's records; its number, 0 when it was not.
    std::int64_t postToEdit(const QString& text) {
        conversation->postMessage(text, QString(), {});
        const bool stored = settleRequests([&] {
            const auto queue = conversation->messageQueue(false);
            return queue && queue->count() == 0;
        });
        return stored && waitForStreamEnd(session) ? lastStored() : 0;
    }

    // What the parent does while the child runs: on each word the child says on its way, and
    // once the state stands, before the child is ended.
    struct Steps {
        std::function<void(const QByteArray& word)> heard;
        std::function<void()> beforeEnd;
        std::function<void()> whileEnded;
        // At the next start, before the first answer of the service is awaited.
        std::function<void()> atStart;
    };

    // The client goes to a child process of this program, which leaves the state and is ended;
    // the client then starts again here.
    void runChildThenRestart(State state, const QString& source, const QString& text,
                             std::int64_t edited, int signal, const Steps& steps = {}) {
        const qint64 horizon = emulator.eventHorizon(account(kEditorAnna));
        closeEditor();
        conversation.reset();
        session.reset();
        quit();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildRoot, platform::Paths::root());
        environment.insert(kChildUrl, emulator.baseUrl());
        environment.insert(kChildHorizon, QString::number(horizon));
        environment.insert(kChildConversation, conversationId);
        environment.insert(kChildState, QString::number(int(state)));
        environment.insert(kChildSource, source);
        environment.insert(kChildText, text);
        environment.insert(kChildEdited, QString::number(edited));
        environment.insert("TMPDIR", zvtest::testRoot());
        child.setProcessEnvironment(environment);
        child.start(zvtest::executablePath(),
                    {u"--gtest_filter=UnsentWorkChild.LeavesTheStateAndWaitsToBeEnded"_s});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray said;
        QList<QByteArray> acted;
        while (!said.contains(kReady) && child.waitForReadyRead(60000)) {
            said += child.readAllStandardOutput();
            for (const QByteArray& word : {kEditOut, kRecordSeen, kResyncNext}) {
                if (said.contains(word) && !acted.contains(word) && steps.heard) {
                    acted.append(word);
                    steps.heard(word);
                    if (word == kResyncNext) {
                        child.write("\n");
                        child.waitForBytesWritten(60000);
                    }
                }
            }
        }
        // Signal 0: the child ends itself where its state says.
        if (signal != 0) {
            ASSERT_TRUE(said.contains(kReady)) << said.toStdString();
            if (steps.beforeEnd) {
                steps.beforeEnd();
            }
            ::kill(child.processId(), signal);
        }
        // One that ended itself may be finished already.
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(60000));
        said += child.readAllStandardOutput();
        if (signal == SIGKILL || signal == 0) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << said.toStdString();
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said.toStdString();
            EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
        }
        // The upload the child left waits no longer (whatever it stored, nothing names it), and
        // one that never began holds back none of the next process.
        emulator.clearFaults(u"file/upload"_s);
        emulator.clearFaults(u"message/store/"_s + conversationId);
        emulator.releaseHeld();
        if (steps.whileEnded) {
            steps.whileEnded();
        }
        launch();
        ASSERT_TRUE(scheduler().runUntil([&] { return sessionOf(kEditorAnna) != nullptr; }));
        session = sessionOf(kEditorAnna);
        if (steps.atStart) {
            steps.atStart();
        }
        ASSERT_TRUE(waitForStreamEnd(session));
        conversation = session->conversationFromId(conversationId);
        ASSERT_TRUE(conversation);
        window->setRootView(root);
        ZVAlertViewManager::alertViewManager().setKeyWindow(window);
        platform::Keyboard::setShared(std::make_shared<platform::FakeKeyboard>());
    }
};

// Whatever the user gave and the service had not stored yet survives an end of the client, killed
// or closed: at the next start it goes on and reaches the service once, whole, or shows why it
// cannot; the composer never holds a text already sent, and its Send never leaves a file out.
TEST_F(UnsentWorkEndsTest, WhatTheUserGaveSurvivesAnyEnd) {
    enum class Source { Library, Folder, ReducedPicture, LargeFile };
    struct Row {
        const char* name;
        State state;
        Source source;
        // The file's source and every copy go while the client is down.
        bool lostWhileEnded = false;
        // They go at the next start while its upload is out; the upload then fails.
        bool lostWhileUploading = false;
    };
    const Row rows[] = {
        {"a draft picked from the library", State::Draft, Source::Library},
        {"a draft picked from a folder", State::Draft, Source::Folder},
        {"a draft with a reduced picture", State::Draft, Source::ReducedPicture},
        {"a draft's file kept across Reset local data", State::DraftReset, Source::Folder},
        {"a draft's large file kept across Reset local data", State::DraftReset, Source::LargeFile},
        {"a new message waiting for its file's copy", State::SentCopying, Source::LargeFile},
        {"an edit waiting for its file", State::Edit, Source::Folder},
        {"an edit whose file is gone at the next start", State::Edit, Source::Folder, true},
        {"an edit whose file goes while the next start uploads it", State::Edit, Source::Folder,
         false, true},
        {"a file picked into an edit never done", State::EditOpen, Source::Folder},
        {"a sent message whose file still uploads", State::SentUploading, Source::Folder},
    };
    const QString library = platform::PhotoLibrary::shared().directory();
    eachEnd(rows, [&](const Row& row, int signal, int round, const QString& text) {
        // Each round's bytes are its own, so a file of an earlier round cannot pass.
        QByteArray bytes;
        QString name;
        switch (row.source) {
            case Source::Library:
            case Source::Folder:
                bytes = picture(120 + round, 80);
                name = u"picked-%1.png"_s.arg(round);
                break;
            case Source::ReducedPicture:
                bytes = picture(2000 + round, 1000);
                name = u"large-%1.png"_s.arg(round);
                break;
            case Source::LargeFile:
                // Above the size whose copy is written off the main thread.
                bytes = QByteArray(2 * 1024 * 1024 + round, 'x');
                bytes.replace(0, int(text.size()), text.toUtf8());
                name = u"large-%1.mp4"_s.arg(round);
                break;
        }
        QDir(library).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(library));
        const QString folder = zvtest::makeTempDir(u"picked-%1"_s.arg(round));
        const QString path = (row.source == Source::Library ? library : folder) + u'/' + name;
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
        out.close();

        std::int64_t edited = 0;
        if (row.state == State::Edit || row.state == State::EditOpen) {
            edited = postToEdit(u"to be edited %1"_s.arg(round));
            ASSERT_GT(edited, 0);
        }
        const std::int64_t before = lastStored();
        const int uploadsBefore = emulator.requestCount(u"file/upload"_s);
        // The child's upload never ends: the client ends while it is out, or, for what waits
        // in the composer or in an edit, after the network lost it.
        if (row.state == State::Draft || row.state == State::DraftReset ||
            row.state == State::Edit || row.state == State::EditOpen) {
            emulator.injectFault(u"file/upload"_s, zvemu::Fault::closeBeforeAnswer(), -1);
        } else {
            emulator.injectFault(u"file/upload"_s, zvemu::Fault::delayed(std::chrono::minutes(1)));
        }
        // Every copy of its bytes: the source, the upload copy, and the body of an upload
        // that a closing client left to carry on.
        const auto loseFile = [&] {
            QFile::remove(path);
            ZVFileTransfers::removeUploadFilesExcept(account(kEditorAnna), {});
            QDir(platform::Paths::cachesDirectory() + u'/' + account(kEditorAnna) +
                 u"/TempUploads"_s)
                .removeRecursively();
        };
        Steps steps;
        int uploadsAtStart = 0;
        if (row.lostWhileEnded) {
            steps.whileEnded = loseFile;
        } else if (row.lostWhileUploading) {
            // Whichever upload the start makes or carries on is held until the file has gone,
            // then fails: the upload finds the file missing before any other check does.
            steps.whileEnded = [&] {
                uploadsAtStart = emulator.requestCount(u"file/upload"_s);
                emulator.injectFault(u"file/upload"_s, zvemu::Fault::closeBeforeAnswer().after(
                                                           std::chrono::minutes(1)));
            };
            steps.atStart = [&] {
                ASSERT_TRUE(settleRequests(
                    [&] { return emulator.requestCount(u"file/upload"_s) > uploadsAtStart; }));
                loseFile();
                emulator.releaseHeld();
            };
        }
        runChildThenRestart(row.state, row.source == Source::Library ? kFromLibrary : path, text,
                            edited, signal, steps);
        ASSERT_TRUE(conversation);
        openEditor();
        if (row.lostWhileEnded || row.lostWhileUploading) {
            // Shown failed with the file's reason, never made and never pending for ever;
            // dropped, the message is the service's again.
            conversation->loadMessages();
            const auto message = conversation->messageByNumber(edited);
            ASSERT_TRUE(message);
            EXPECT_TRUE(
                settleRequests([&] { return message->editState() == Message::EditState::Failed; }));
            const auto files = message->representation()->files().value_or(Message::Files());
            ASSERT_EQ(files.size(), 1U);
            EXPECT_TRUE(files.front()->isLost());
            EXPECT_EQ(message->editFailureReason(), files.front()->failureReason());
            const auto serviceText = [&] {
                return emulator.messageRecord(conversationId, edited)
                    ->value(u"message"_s)
                    .toString();
            };
            EXPECT_FALSE(serviceText().contains(text));
            message->cancel();
            EXPECT_TRUE(settleRequests([&] {
                return message->editState() == Message::EditState::None &&
                       message->message() == serviceText();
            }));
            EXPECT_EQ(lastStored(), edited);
            closeEditor();
            return;
        }

        if (row.state == State::EditOpen) {
            // No edit, and nothing of it anywhere: the composer does not take the edit's file
            // for its own, the store and the uploads keep nothing of it.
            const auto unchanged = [&] {
                const auto record = emulator.messageRecord(conversationId, edited);
                return record && !record->value(u"message"_s).toString().contains(text) &&
                       record->value(u"attachments"_s).toArray().isEmpty();
            };
            EXPECT_TRUE(settleRequests(unchanged));
            EXPECT_EQ(lastStored(), edited);
            EXPECT_EQ(editor->text(), QString());
            EXPECT_TRUE(conversation->pendingFiles().empty());
            EXPECT_FALSE(editor->sendButton()->isEnabled());
            const auto left = session->repository()->fetchObjects<File>(
                QString(File::kEntityName), u"(conversation_id = $id) and (message_nr < 1)"_s,
                {{u"id"_s, conversationId}});
            EXPECT_TRUE(!left || left->empty());
            EXPECT_TRUE(QDir(platform::Paths::cachesDirectory() + u'/' + account(kEditorAnna) +
                             u"/Uploads"_s)
                            .entryList(QDir::Files)
                            .filter(name)
                            .isEmpty());
            closeEditor();
            return;
        }

        std::int64_t expectedNr = before + 1;
        if (row.state == State::Draft || row.state == State::DraftReset) {
            // Back in the composer, and sent with it by the composer's own Send.
            EXPECT_EQ(editor->text(), text);
            ASSERT_EQ(conversation->pendingFiles().size(), 1U);
            ASSERT_TRUE(editor->sendButton()->isEnabled());
            // Tapped where it is drawn, once it has faded in.
            scheduler().advance(ZVMessageEditor::kSendFadeDuration * 2);
            tap(*editor->sendButton());
        } else if (row.state == State::Edit) {
            expectedNr = edited;
        }
        const QByteArray stored = storedFileOf(expectedNr, text);
        if (row.source == Source::ReducedPicture) {
            // Sent reduced: its bytes lived only in the copy.
            const QImage image = QImage::fromData(stored);
            EXPECT_FALSE(image.isNull());
            EXPECT_LT(image.width(), 2000);
        } else {
            EXPECT_EQ(stored.size(), bytes.size());
            EXPECT_TRUE(stored == bytes);
        }
        EXPECT_GT(emulator.requestCount(u"file/upload"_s), uploadsBefore);
        // Stored once, and nothing of it left to send again.
        EXPECT_EQ(lastStored(), std::max(before + (row.state == State::Edit ? 0 : 1), edited));
        EXPECT_EQ(editor->text(), QString());
        EXPECT_TRUE(conversation->pendingFiles().empty());
        EXPECT_FALSE(editor->sendButton()->isEnabled());
        const auto queue = conversation->messageQueue(false);
        EXPECT_TRUE(!queue || queue->count() == 0);
        closeEditor();
    });
}

// An edit of a message's text is the user's words from Done until the service has them, whatever
// ends the client meanwhile: at the next start it goes, once the session answers, and the service
// stores the user's words; or it shows failed with a reason in words, over the user's words, and
// RESEND sends those or DELETE shows the service's message at once, with or without the network.
// A resynchronisation of the account's data keeps the edit and its new file aside and puts them
// back: the edit goes once, each file up once, also when the client ends during the
// resynchronisation. Nothing is left pending.
TEST_F(UnsentWorkEndsTest, AnEditIsTheUsersWordsUntilTheServiceHasThem) {
    struct Row {
        const char* name;
        State state;
    };
    const Row rows[] = {
        {"an edit ended as Done was tapped", State::EditDone},
        {"an edit the service never got", State::EditNoService},
        {"an edit out, unanswered", State::EditOut},
        {"an edit out, then a follow-up saved", State::EditOutSaved},
        {"an edit refused after another member's", State::EditRefusedOver},
        {"an edit whose upload was refused", State::EditUploadRefused},
        {"an edit refused, dropped without the network", State::EditRefused},
        {"an edit back to the original words while the first is out", State::EditRevertedOut},
        {"an edit whose file's upload the service held", State::EditUploadHeld},
        {"an edit waiting with its file up, then a resync", State::EditResyncWaiting},
        {"an edit out, unanswered, then a resync", State::EditResyncOut},
        {"an edit failed with a new file, then a resync", State::EditResyncFailed},
        {"an edit refused with a new picture, then a resync", State::EditResyncRefused},
        {"an edit waiting, ended during a resync", State::EditInResync},
        {"an edit of an older message, then a resync without it", State::EditResyncOlder},
        {"an edit of a message deleted meanwhile, then a resync", State::EditResyncDeleted},
    };
    const QString store = storePath();
    const QString sync = u"conversation/sync/"_s + conversationId;
    const auto plain = [](const QString& body) {
        return ZVMarkupServices::plainTextWithMarkup(body, false);
    };
    const auto serviceText = [&](std::int64_t nr) {
        const auto record = emulator.messageRecord(conversationId, nr);
        return record ? plain(record->value(u"message"_s).toString()) : QString();
    };
    eachEnd(rows, [&](const Row& row, int signal, int round, const QString& text) {
        const QString original = u"to be edited %1"_s.arg(round);
        const std::int64_t edited = postToEdit(original);
        ASSERT_GT(edited, 0);
        ASSERT_EQ(serviceText(edited), original);
        if (needsLoad(row.state)) {
            // Newer messages follow it.
            ASSERT_GT(postToEdit(u"after it %1"_s.arg(round)), edited);
        }
        const std::int64_t last = lastStored();

        QString path;
        QByteArray bytes;
        if (picksFile(row.state)) {
            bytes = picture(140 + round, 90);
            path = zvtest::makeTempDir(u"edit-%1"_s.arg(round)) + u"/edit-%1.png"_s.arg(round);
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(bytes), bytes.size());
        }
        const auto held = std::chrono::minutes(1);
        switch (row.state) {
            case State::EditDone:
                break;
            case State::EditNoService:
            case State::EditResyncWaiting:
            case State::EditInResync:
            case State::EditResyncOlder:
            case State::EditResyncDeleted:
                emulator.injectFault(store, zvemu::Fault::closeBeforeAnswer(), -1);
                break;
            case State::EditOut:
            case State::EditOutSaved:
            case State::EditResyncOut:
                emulator.injectFault(store, zvemu::Fault::closeBeforeAnswer().after(held));
                break;
            case State::EditRevertedOut:
                // Stored once the child has gone back to the service's words.
                emulator.injectFault(store, zvemu::Fault::delayed(held));
                break;
            case State::EditRefusedOver:
                emulator.injectFault(store,
                                     zvemu::Fault::withStatus(403, u"not_member"_s).after(held));
                break;
            case State::EditUploadHeld:
                emulator.injectFault(u"file/upload"_s, zvemu::Fault::answerHeld(held), -1);
                break;
            case State::EditUploadRefused:
            case State::EditResyncFailed:
                // Every upload of the child's, whichever starts it.
                emulator.injectFault(u"file/upload"_s, zvemu::Fault::withStatus(413), -1);
                break;
            default:
                emulator.injectFault(store, zvemu::Fault::withStatus(403));
                break;
        }
        const int uploadsBefore = emulator.requestCount(u"file/upload"_s);
        const int storesBefore = emulator.requestCount(store);
        Steps steps;
        // Another member edits the message while the user's edit is out; the service answers
        // the user's once the record has reached the client.
        steps.heard = [&](const QByteArray& word) {
            if (word == kEditOut && row.state == State::EditRevertedOut) {
                // The first edit acted on once it has arrived; whatever the child sends after it
                // is lost until the next start.
                QElapsedTimer waited;
                waited.start();
                while (emulator.requestCount(store) == storesBefore &&
                       waited.elapsed() < kHoldArrivalMs) {
                    std::this_thread::yield();
                }
                emulator.injectFault(store, zvemu::Fault::closeBeforeAnswer(), -1);
                emulator.releaseHeld();
            } else if (word == kEditOut) {
                ASSERT_TRUE(emulator.editMessageAs(conversationId, edited, account(kEditorBen),
                                                   kOtherMembersWords));
            } else if (word == kResyncNext && needsLoad(row.state)) {
                if (row.state == State::EditResyncDeleted) {
                    ASSERT_TRUE(emulator.deleteMessage(conversationId, edited));
                }
                // The new store's first answer holds the account's records but the message's, as
                // one that carries only the latest messages of a long conversation; the child
                // cannot load it.
                const QString anna = account(kEditorAnna);
                QList<QJsonObject> first;
                for (const QJsonObject& record : emulator.eventsAfter(anna, 0, false).records) {
                    if (record.value(u"conversation_id"_s) != conversationId ||
                        record.value(u"message_nr"_s).toInteger() != edited) {
                        first.append(record);
                    }
                }
                emulator.scriptAnswer(
                    u"account/poll"_s,
                    zvemu::Reply::ok({{u"stream"_s, zvemu::toArray(first)},
                                      {u"event_horizon"_s, emulator.eventHorizon(anna)},
                                      {u"sync_progress"_s, 1.0}}));
                emulator.injectFault(sync, zvemu::Fault::closeBeforeAnswer(), -1);
            } else if (word == kResyncNext) {
                // The new store's first answer never comes to the child.
                emulator.injectFault(u"account/poll"_s, zvemu::Fault::answerHeld(held));
            } else if (word == kRecordSeen) {
                // Released once it has arrived: a release before its arrival would not end it.
                QElapsedTimer waited;
                waited.start();
                while (emulator.requestCount(store) == storesBefore &&
                       waited.elapsed() < kHoldArrivalMs) {
                    std::this_thread::yield();
                }
                emulator.releaseHeld();
            }
        };
        if (row.state == State::EditUploadHeld) {
            // Ended once the service has the file, before its answer.
            steps.beforeEnd = [&] {
                QElapsedTimer waited;
                waited.start();
                while (emulator.requestCount(u"file/upload"_s) == uploadsBefore &&
                       waited.elapsed() < kHoldArrivalMs) {
                    std::this_thread::yield();
                }
            };
        }
        steps.whileEnded = [&] {
            emulator.clearFaults(sync);
            if (row.state == State::EditUploadHeld) {
                // The upload the ended client left, carried on at the start, fails; the one the
                // start makes once the service first answers takes the file up.
                emulator.injectFault(u"file/upload"_s, zvemu::Fault::withStatus(500));
                emulator.injectFault(u"account/poll"_s, zvemu::Fault::answerHeld(held));
            }
        };
        if (row.state == State::EditUploadHeld) {
            steps.atStart = [&] {
                const auto message = session->messageFromKey(conversationId, edited);
                ASSERT_TRUE(message);
                ASSERT_TRUE(scheduler().runUntil(
                    [&] { return message->editState() == Message::EditState::Failed; }, 60000));
                emulator.clearFaults(u"account/poll"_s);
                emulator.releaseHeld();
            };
        }
        runChildThenRestart(row.state, path, text, edited, signal, steps);
        ASSERT_TRUE(conversation);
        if (row.state == State::EditResyncDeleted) {
            // Dropped once the load shows the message gone: nothing sent, nothing kept.
            EXPECT_TRUE(settleRequests([&] {
                return !session->arrayForKey(QString(ZVRepositorySession::kUnsentWorkSetting));
            }));
            const auto answered = emulator.requests(store).mid(storesBefore);
            EXPECT_EQ(std::ranges::count(answered, 200, &zvemu::RecordedRequest::status), 0);
            EXPECT_TRUE(session->editedMessages().empty());
            EXPECT_EQ(serviceText(edited), QString());
            EXPECT_EQ(lastStored(), last);
            return;
        }
        const bool refused = row.state == State::EditRefusedOver ||
                             row.state == State::EditRefused ||
                             row.state == State::EditResyncRefused;
        const bool goesAtStart = !refused;
        // The words at the user's last Done.
        const QString words = row.state == State::EditRevertedOut ? original : text;
        if (goesAtStart) {
            // At the start, once the session answers, with no screen on the conversation.
            EXPECT_TRUE(settleRequests([&] {
                return serviceText(edited) == words && session->editedMessages().empty();
            })) << serviceText(edited).toStdString();
        }
        conversation->loadMessages();
        ASSERT_TRUE(settleRequests([&] { return !conversation->isLoading(); }));
        const auto message = conversation->messageByNumber(edited);
        ASSERT_TRUE(message);
        const auto settled = [&] {
            return message->editState() == Message::EditState::None && !message->needsSync() &&
                   serviceText(edited) == words && plain(message->message()) == words;
        };

        if (refused) {
            // Still failed after the restart, over the user's words, and saying why in words.
            EXPECT_EQ(message->editState(), Message::EditState::Failed);
            EXPECT_EQ(plain(message->message()), text);
            const QString reason = message->editFailureReason();
            EXPECT_FALSE(reason.isEmpty());
            EXPECT_FALSE(reason.contains(u'_')) << reason.toStdString();
            EXPECT_NE(serviceText(edited), text);
        }
        if (row.state == State::EditResyncRefused) {
            // Its picture shows as it did before the resync, and RESEND sends it.
            const auto files = message->representation()->files().value_or(Message::Files());
            ASSERT_EQ(files.size(), 1U);
            const QUrl preview(files.front()->previewUrl());
            ASSERT_FALSE(preview.isEmpty());
            if (preview.isLocalFile()) {
                EXPECT_TRUE(QImage(preview.toLocalFile()).size() == QImage::fromData(bytes).size())
                    << preview.toLocalFile().toStdString();
            } else {
                EXPECT_EQ(preview, QUrl(files.front()->fileUrl()));
            }
            message->resend();
            EXPECT_TRUE(settleRequests(settled)) << serviceText(edited).toStdString();
        } else if (row.state == State::EditRefusedOver) {
            EXPECT_EQ(serviceText(edited), kOtherMembersWords);
            EXPECT_EQ(plain(message->serviceMessage()), kOtherMembersWords);
            // RESEND sends the user's words, not the other member's.
            message->resend();
            EXPECT_TRUE(settleRequests(settled)) << serviceText(edited).toStdString();
        } else if (row.state == State::EditRefused) {
            // DELETE with the service gone: the service's message at once, nothing sent.
            emulator.injectFault(store, zvemu::Fault::closeBeforeAnswer(), -1);
            emulator.injectFault(sync, zvemu::Fault::closeBeforeAnswer(), -1);
            const int stores = emulator.requestCount(store);
            message->cancel();
            EXPECT_EQ(plain(message->message()), original);
            EXPECT_EQ(message->editState(), Message::EditState::None);
            EXPECT_FALSE(message->needsSync());
            emulator.clearFaults(store);
            emulator.clearFaults(sync);
            EXPECT_TRUE(settleRequests([&] { return plain(message->message()) == original; }));
            EXPECT_EQ(emulator.requestCount(store), stores);
            EXPECT_EQ(serviceText(edited), original);
        } else {
            // It went at the start, once the session answered.
            EXPECT_TRUE(settleRequests(settled)) << plain(message->message()).toStdString() << " / "
                                                 << serviceText(edited).toStdString();
        }
        if (row.state == State::EditRevertedOut) {
            // The first edit went once, the last words after it.
            QStringList sent;
            for (const auto& request : emulator.requests(store).mid(storesBefore)) {
                sent << request.body.value(u"message"_s).toString();
            }
            ASSERT_FALSE(sent.isEmpty());
            EXPECT_EQ(sent.first(), text);
            EXPECT_EQ(sent.last(), original);
            EXPECT_EQ(sent.count(text), 1) << sent.join(u" / "_s).toStdString();
        }
        if (resyncs(row.state)) {
            // Stored once: the request the resynchronisation cut off never acted.
            const auto answered = emulator.requests(store).mid(storesBefore);
            EXPECT_EQ(std::ranges::count(answered, 200, &zvemu::RecordedRequest::status), 1);
            EXPECT_FALSE(session->arrayForKey(QString(ZVRepositorySession::kUnsentWorkSetting)));
        }
        if (picksFile(row.state)) {
            const auto record = emulator.messageRecord(conversationId, edited);
            ASSERT_TRUE(record);
            const QJsonArray attachments = record->value(u"attachments"_s).toArray();
            ASSERT_EQ(attachments.size(), 1);
            const auto storedFile = emulator.storedFile(attachments[0].toString());
            EXPECT_TRUE(storedFile && storedFile->data == bytes);
            // Up once; refused before where the service refused it. The held upload, whose
            // answer the child never heard, took it up once before.
            const auto uploads = emulator.requests(u"file/upload"_s).mid(uploadsBefore);
            EXPECT_EQ(std::ranges::count(uploads, 200, &zvemu::RecordedRequest::status),
                      row.state == State::EditUploadHeld ? 2 : 1);
            EXPECT_EQ(
                std::ranges::count(uploads, 413, &zvemu::RecordedRequest::status) > 0,
                row.state == State::EditUploadRefused || row.state == State::EditResyncFailed);
        }
        if (row.state == State::EditOutSaved) {
            EXPECT_TRUE(settleRequests([&] {
                return lastStored() == edited + 1 &&
                       serviceText(edited + 1) == u"%1, and more"_s.arg(text);
            })) << lastStored() - edited
                << ": " << serviceText(edited + 1).toStdString();
        } else {
            EXPECT_EQ(lastStored(), last);
        }
        // Nothing left pending.
        EXPECT_TRUE(settleRequests([&] {
            const auto queue = conversation->messageQueue(false);
            return !queue || queue->count() == 0;
        }));
        EXPECT_EQ(message->editState(), Message::EditState::None);
        EXPECT_FALSE(message->needsSync());
    });
}

// "Reset local data" ended at its worst instant, its new store made and nothing else saved yet:
// the next start has a store that starts from the beginning, never an empty one at the old
// position, and shows the work kept aside: the refused edit over the user's words, and the draft.
TEST_F(UnsentWorkEndsTest, AResetEndedAsItsNewStoreIsMadeStartsFromTheBeginning) {
    const QString original = u"to be edited before a reset"_s;
    const QString text = u"the user's words before a reset"_s;
    const std::int64_t edited = postToEdit(original);
    ASSERT_GT(edited, 0);
    emulator.injectFault(storePath(), zvemu::Fault::withStatus(403));
    int pollsAtEnd = 0;
    Steps steps;
    steps.whileEnded = [&] { pollsAtEnd = emulator.requestCount(u"account/poll"_s); };
    runChildThenRestart(State::EditRefusedResetAtNewStore, QString(), text, edited, 0, steps);
    ASSERT_TRUE(conversation) << "the next start's store holds no conversation";
    const auto polls = emulator.requests(u"account/poll"_s);
    ASSERT_GT(polls.size(), pollsAtEnd);
    EXPECT_EQ(polls[pollsAtEnd].body.value(u"event_horizon"_s).toInteger(), 0);

    EXPECT_EQ(conversation->pendingMessage(), kKeptDraft);
    conversation->loadMessages();
    ASSERT_TRUE(settleRequests([&] { return !conversation->isLoading(); }));
    const auto message = conversation->messageByNumber(edited);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->editState(), Message::EditState::Failed);
    EXPECT_EQ(ZVMarkupServices::plainTextWithMarkup(message->message(), false), text);
    EXPECT_FALSE(message->editFailureReason().isEmpty());
    conversation->setPendingMessage(QString());
}

}  // namespace
