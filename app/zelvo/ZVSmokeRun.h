#pragma once

#include "platform/foundation/Observable.h"
#include "platform/foundation/TimerGroup.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

class ZVControlSocket;
class ZVConversationViewController;
class ZVGlobals;

// The program's own check that it works on this desktop, one step after another, each reported
// on standard output on a line of its own: it waits for the signed-in window with the active
// account's conversations listed in the inbox, saves the window as a PNG, checks that the
// navigation bar was drawn in its colour and that the first conversation row and a section header
// were drawn; opens a push for the newest conversation the account may post in as if the user
// tapped it, and waits until the conversation's screen shows its messages; then sends a message
// there as the composer does and waits until the service has stored it and its row shows it sent
// (the line of that step begins "sent:"). `done` gets the exit status: 0 once every step went
// through, 1 at the first that did not.
class ZVSmokeRun {
public:
    static constexpr double kPollInterval = 0.1;
    static constexpr double kTimeout = 60;

    ZVSmokeRun(ZVGlobals& globals, ZVControlSocket& control, QString imagePath,
               std::function<void(int status, const QString& message)> done);

private:
    // Where the inbox shows its first conversation row and a section header, in the window's
    // points; none until it shows both.
    struct InboxRects {
        QRectF row;
        QRectF header;
    };
    std::optional<InboxRects> inboxRects() const;
    void check();
    void checkInbox();
    // The conversation's screen, once it is on top of a navigation and shows message rows.
    ZVConversationViewController* conversationScreen() const;
    void checkOpened();
    void checkSent();
    void step(const QString& line);
    bool saveAndSampleWindow(const InboxRects& inbox, QString* message);
    void finish(int status, const QString& message);

    ZVGlobals& globals_;
    ZVControlSocket& control_;
    QString imagePath_;
    std::function<void(int, const QString&)> done_;
    platform::TimerGroup timers_;
    platform::Observation conversationObservation_;
    enum class Stage { Inbox, Pushed, Opened, Sending };
    Stage stage_ = Stage::Inbox;
    QString conversationId_;
    // The text sent, unique to this run.
    QString sentText_;
    bool finished_ = false;
};
