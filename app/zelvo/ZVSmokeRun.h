#pragma once

#include "platform/foundation/Observable.h"
#include "platform/foundation/TimerGroup.h"

#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class Conversation;
class ZVControlSocket;
class ZVConversationViewController;
class ZVGlobals;
namespace platform {
class View;
}

// The program's own check that it works on this desktop, one step after another, each reported
// on standard output on a line of its own: it waits for the signed-in window with the active
// account's conversations listed in the inbox, saves the window as a PNG, checks that the
// navigation bar was drawn in its colour and that the first conversation row and a section header
// were drawn; opens a push for the newest conversation the account may post in as if the user
// tapped it, and waits until the conversation's screen shows its messages (saving the window
// beside the run's picture, with "-opened" added to its name); then sends a message
// there as the composer does and waits until the service has stored it and its row shows it sent
// (the line of that step begins "sent:"); then sends a picture with a text and a file alone and
// waits until each is drawn under its stored message (the line begins "files:"), and, where a
// second account is signed in, makes it the active one at the end, opens the conversation there
// and waits for the same.
//
// With the tour, it goes on as a user trying everything would: opens every conversation of the
// inbox (going back to the inbox between them on a phone), goes back and forth between the
// conversation with an HTML e-mail and another one, waiting each time for the e-mail's page to
// show, forwards a message by tapping the picker's row where it is drawn and the composer's send
// button, and waits until the service has stored it in the conversation picked; then resizes the
// window to a small phone's size, a desktop's, and back, waiting each time for the screens to lay
// out at the new size, saving the window beside the run's picture and checking that the open
// conversation still shows its newest message whole above the composer.
//
// `done` gets the exit status: 0 once every step went through, 1 at the first that did not.
class ZVSmokeRun {
public:
    static constexpr double kPollInterval = 0.1;
    // The most one step may take.
    static constexpr double kTimeout = 60;

    struct Options {
        QString imagePath;
        bool tour = false;
        // The window on the desktop, resized by the tour.
        QWidget* window = nullptr;
    };

    ZVSmokeRun(ZVGlobals& globals, ZVControlSocket& control, Options options,
               std::function<void(int status, const QString& message)> done);

private:
    // One step: `poll` runs every kPollInterval until it returns true; `failure` tells what did
    // not happen within kTimeout.
    struct Step {
        std::function<bool()> poll;
        QString failure;
    };
    void then(QString failure, std::function<bool()> poll);
    void check();
    // An account without a username is offered one over whatever shows, as a user of that account
    // sees it: the run goes back from it, and says so. Whether it did.
    bool leftClaimScreen();
    void timedOut();

    // Where the inbox shows its first conversation row and a section header, in the window's
    // points; none until it shows both.
    struct InboxRects {
        QRectF row;
        QRectF header;
    };
    std::optional<InboxRects> inboxRects() const;
    bool checkInbox();
    // The conversation screens on top of the window's navigations (one on a phone, one per column
    // on a tablet).
    std::vector<ZVConversationViewController*> topConversationScreens() const;
    // The screen of the conversation `id`, once it is on top of a navigation in the window and,
    // unless the conversation has none, shows message rows.
    ZVConversationViewController* conversationScreen(const QString& id) const;
    bool checkOpened();
    bool checkSent();
    bool saveAndSampleWindow(const InboxRects& inbox, QString* message);
    // Saves the window beside the run's picture, `suffix` added to its name; the path.
    QString saveWindow(const QString& suffix);

    // The files (ZVSmokeRun+Files.cpp): a picture and a file sent, and seen under their messages.
    void addFileSteps();
    bool postFiles();
    // Whether the open conversation draws every file sent under its stored message; once it
    // does, the window is saved with `shotSuffix`.
    bool filesDrawn(const QString& who, const QString& shotSuffix);
    // With a second account signed in: it becomes the active one and sees the files too.
    void addOtherAccountSteps();

    // The tour (ZVSmokeRun+Tour.cpp).
    void addTourSteps();
    // Opens the conversation as the coordinator does for a picked row and waits until it shows;
    // on a phone, goes back to the inbox first.
    void thenOpen(const QString& id, bool waitForPage);
    bool backToInbox();
    void thenForward(const QString& from, const QString& to);
    void thenResize(QSize size);
    // Whether each conversation screen on top shows its end, the newest row whole above the
    // composer; else `fault` tells what it shows.
    bool newestRowAboveComposer(QString* fault) const;
    // Whether the screen shows an HTML e-mail, and whether its page's own widget is on screen.
    static bool showsHtmlEmail(const platform::View& screen, bool* pageShown);
    void tap(const platform::View& view);
    bool settled() const;

    void step(const QString& line);
    void finish(int status, const QString& message);

    ZVGlobals& globals_;
    ZVControlSocket& control_;
    Options options_;
    std::function<void(int, const QString&)> done_;
    platform::TimerGroup timers_;
    platform::TimerGroup stepTimer_;
    platform::Observation conversationObservation_;
    std::deque<Step> steps_;
    bool pushOpened_ = false;
    QString conversationId_;
    // The text sent, unique to this run.
    QString sentText_;
    // The names of the files sent.
    QStringList sentFiles_;
    // Conversations whose screens showed an HTML e-mail on the tour.
    QStringList emailConversations_;
    // The newest stored message of the forward's target before the forward.
    std::int64_t forwardBaseline_ = 0;
    QSize originalSize_;
    bool finished_ = false;
};
