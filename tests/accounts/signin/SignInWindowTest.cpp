/*
 * Runs the sign-in screen in a window shown by the window system, typing into it with key events
 * posted to that window's event queue. Return moves focus from email to password and then signs
 * in, and Tab and Shift+Tab move between the two fields without being typed. LoginScreenTest
 * supplies the screen, window and service, and RealWindowSupport shows the host window and waits
 * until it is exposed. Posted events are handled only later, so each step waits with
 * scheduler().runUntil until the fields reflect what was posted.
 */
#include "platform/ui/host/WindowHost.h"
#include "tests/accounts/signin/LoginScreenTestSupport.h"
#include "tests/platform/ui/RealWindowSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>

using namespace Qt::StringLiterals;

namespace signintest {
namespace {

// The sign-in screen in a window of the window system: run again in a real X window on a virtual X
// server, where the keys go through the X server's event queue.
class SignInWindowTest : public LoginScreenTest, protected RealWindowSupport {};

TEST_F(SignInWindowTest, TypedCredentialsAndReturnSignIn) {
    account(u"ann@example.com"_s);
    start();
    // The host puts the test's window in a window of the window system; the key events below are
    // posted to its handle.
    platform::WindowHost host(window);
    ASSERT_TRUE(showAndWaitUntilExposed(host));
    screen().signIn();
    settle();
    // Opening sign-in puts the focus on the email field, so the first typed characters land there.
    ASSERT_TRUE(screen().email()->textField()->isFirstResponder());

    QWindow* handle = host.windowHandle();
    int posted = 0;
    // Posts a press and a release with the same text; plain characters use key 0, so only their
    // text matters. posted counts the pairs.
    const auto press = [&](int key, const QString& text) {
        QCoreApplication::postEvent(handle,
                                    new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(handle,
                                    new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        ++posted;
    };
    for (const QChar c : u"ann@example.com"_s) {
        press(0, QString(c));
    }
    // Return in the email field moves the focus to the password field and does not submit.
    press(Qt::Key_Return, u"\r"_s);
    ASSERT_TRUE(
        scheduler().runUntil([&] { return screen().password()->textField()->isFirstResponder(); },
                             kWindowSystemTimeoutMs))
        << "Return moves to the next field";
    for (const QChar c : kPassword) {
        press(0, QString(c));
    }
    ASSERT_TRUE(scheduler().runUntil([&] { return text(screen().password()) == kPassword; },
                                     kWindowSystemTimeoutMs));
    // The button is checked a moment after the last edit.
    settle();
    // Return in the password field submits: one login request, carrying the email typed key by
    // key.
    press(Qt::Key_Return, u"\r"_s);
    ASSERT_TRUE(waitFor([] { return ZVApi::api().loginStatus() == ZVApi::LoginStatusSignedIn; }));
    EXPECT_EQ(emulator.requestCount(u"account/login"_s), 1);
    EXPECT_EQ(emulator.lastRequest(u"account/login"_s)->body.value(u"email"_s),
              u"ann@example.com"_s);
    EXPECT_GT(posted, 0);
}

// Tab moves to the next field, as on a desktop, and Shift+Tab back; neither is typed.
TEST_F(SignInWindowTest, TabAndShiftTabMoveBetweenTheFields) {
    start();
    platform::WindowHost host(window);
    ASSERT_TRUE(showAndWaitUntilExposed(host));
    screen().signIn();
    settle();
    const auto email = screen().email()->textField();
    const auto password = screen().password()->textField();
    ASSERT_TRUE(email->isFirstResponder());

    QWindow* handle = host.windowHandle();
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QCoreApplication::postEvent(handle, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        QCoreApplication::postEvent(handle,
                                    new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    };
    // "a" goes into the email field, then Tab moves to the password field, where "b" goes in.
    press(0, Qt::NoModifier, u"a"_s);
    press(Qt::Key_Tab, Qt::NoModifier, u"\t"_s);
    ASSERT_TRUE(
        scheduler().runUntil([&] { return password->isFirstResponder(); }, kWindowSystemTimeoutMs));
    press(0, Qt::NoModifier, u"b"_s);
    // Backtab with Shift moves back to the email field. Each field then holds only its one letter,
    // so neither key was typed as text.
    press(Qt::Key_Backtab, Qt::ShiftModifier, {});
    ASSERT_TRUE(
        scheduler().runUntil([&] { return email->isFirstResponder(); }, kWindowSystemTimeoutMs));
    EXPECT_EQ(text(screen().email()), u"a"_s);
    EXPECT_EQ(text(screen().password()), u"b"_s);
}

}  // namespace
}  // namespace signintest
