/*
 * Tests the change-password screen. The submit button is enabled only when all three fields hold
 * text. Return moves focus field by field and submits from the last one. Mismatched repeats, and
 * new passwords with blanks at either end, are refused locally and no request is sent. An accepted
 * change sends one account/configure request, keeps the button off while it is in flight, and
 * leaves the screen; a refusal shows the server's error and turns the button back on. SetUp pushes
 * a fresh screen, and typing is simulated by setting the text and sending EditingChanged.
 */
#include "accounts/settings/ZVChangePasswordViewController.h"

#include "tests/accounts/settings/SettingsTestSupport.h"

#include "accounts/signin/ZVSignInParts.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "toolkit/dialogs/ZVButtonCell.h"
#include "toolkit/dialogs/ZVTextFieldCell.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace settingstest {
namespace {

// Path of the request a change sends, used to count calls and read the recorded body.
const QString kPasswordConfigure = u"account/configure"_s;

class ChangePasswordTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Each test gets its own screen bound to the fixture's session.
        screen = platform::ViewController::make<ZVChangePasswordViewController>(session);
        push(screen);
    }
    // What typing does: the field takes the text and announces the edit.
    static void type(ZVTextFieldCell& cell, const QString& text) {
        cell.textField()->setText(text);
        // Setting the text alone is not an edit event; this event is what makes the screen
        // re-evaluate its button.
        cell.textField()->sendActionsForEvents(platform::Control::EditingChanged);
    }
    // Fills the fields in screen order, each as a separate typed edit, so the button state after
    // the last one is what is checked.
    void fill(const QString& current, const QString& wanted, const QString& repeated) {
        type(*screen->oldPassword(), current);
        type(*screen->newPassword(), wanted);
        type(*screen->newPassword2(), repeated);
    }
    bool buttonEnabled() const { return screen->submitButton()->button()->isEnabled(); }
    // Calls the delegate directly, as pressing the return key would.
    void pressReturn(ZVTextFieldCell& cell) {
        cell.textField()->delegate()->textFieldShouldReturn(*cell.textField());
    }

    std::shared_ptr<ZVChangePasswordViewController> screen;
};

TEST_F(ChangePasswordTest, TheButtonWaitsForAllThreeFieldsAndReturnMovesOn) {
    // Opening the screen focuses the current-password field.
    EXPECT_TRUE(screen->oldPassword()->textField()->isFirstResponder());
    // The button depends only on every field being non-empty. The old/new/x row is enabled, so
    // matching is checked on submit, not here.
    const struct {
        const char* current;
        const char* wanted;
        const char* repeated;
        bool enabled;
    } cases[] = {
        {"", "", "", false},       {"old", "", "", false},    {"old", "new", "", false},
        {"", "new", "new", false}, {"old", "new", "x", true}, {"old", "new", "new", true},
    };
    for (const auto& c : cases) {
        // Labels a failing case with its three inputs, for example old/new/x.
        SCOPED_TRACE(std::string(c.current) + "/" + c.wanted + "/" + c.repeated);
        fill(QString::fromUtf8(c.current), QString::fromUtf8(c.wanted),
             QString::fromUtf8(c.repeated));
        EXPECT_EQ(buttonEnabled(), c.enabled);
    }

    // Return walks the fields; in the last one it submits, which does nothing while the
    // current or the new password is empty.
    pressReturn(*screen->oldPassword());
    EXPECT_TRUE(screen->newPassword()->textField()->isFirstResponder());
    pressReturn(*screen->newPassword());
    EXPECT_TRUE(screen->newPassword2()->textField()->isFirstResponder());
    // Empty current password with a matching new password, so only the empty field blocks
    // submission.
    fill(u""_s, u"new"_s, u"new"_s);
    pressReturn(*screen->newPassword2());
    // Return in the last field with an empty field sends nothing and shows no card.
    EXPECT_EQ(calls(kPasswordConfigure), 0);
    EXPECT_FALSE(card());
    EXPECT_EQ(screen->oldPassword()->textField()->returnKeyType(), platform::ReturnKeyType::Next);
    EXPECT_EQ(screen->newPassword2()->textField()->returnKeyType(), platform::ReturnKeyType::Done);
    EXPECT_TRUE(screen->newPassword2()->textField()->isSecureTextEntry());
    // The form's edit mode does not apply.
    EXPECT_FALSE(screen->isEditing());
}

TEST_F(ChangePasswordTest, MismatchedPasswordsAreRefusedAndKept) {
    fill(QString::fromUtf16(kPassword), u"one"_s, u"two"_s);
    screen->submitButton()->button()->sendActionsForEvents(platform::Control::TouchUpInside);
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->title(), u"Error"_s);
    EXPECT_EQ(card()->message(), u"Passwords do not match"_s);
    EXPECT_EQ(screen->newPassword()->textField()->text(), u"one"_s);
    EXPECT_EQ(screen->newPassword2()->textField()->text(), u"two"_s);
    EXPECT_EQ(calls(kPasswordConfigure), 0);
}

// A new password with a blank at an end is refused with the reason, as signing in and signing up
// refuse it, tapped where the button is drawn. Blanks inside are fine.
TEST_F(ChangePasswordTest, BlanksAtTheEndsOfANewPasswordAreRefused) {
    // Taps through the window at the button's centre, converted to window coordinates after a
    // layout pass, so hit testing on the drawn button is exercised.
    const auto tapSubmit = [&] {
        globals().window()->updateNow();
        const auto& button = *screen->submitButton()->button();
        const QPointF at = button.convertPointTo(button.bounds().center(), nullptr);
        globals().window()->sendTouch(1, platform::TouchPhase::Began, at);
        globals().window()->sendTouch(1, platform::TouchPhase::Ended, at);
    };
    // Cases: a leading space, two trailing spaces, and a leading tab.
    for (const QString& wanted : {u" fresh"_s, u"fresh  "_s, u"\tfresh"_s}) {
        SCOPED_TRACE(wanted.toStdString());
        fill(QString::fromUtf16(kPassword), wanted, wanted);
        tapSubmit();
        ASSERT_TRUE(card());
        EXPECT_EQ(card()->title(), u"Error"_s);
        EXPECT_EQ(card()->message(), ZVSignInParts::kBlankEndsMessage);
        EXPECT_EQ(screen->newPassword()->textField()->text(), wanted);
        // Clears the card so the next iteration's card() can only be the new refusal.
        ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
    }
    EXPECT_EQ(calls(kPasswordConfigure), 0);

    // A blank inside the password passes, and the emulator's account ends up with it.
    fill(QString::fromUtf16(kPassword), u"fr esh"_s, u"fr esh"_s);
    tapSubmit();
    ASSERT_TRUE(scheduler().runUntil([&] { return card() != nullptr; }));
    EXPECT_EQ(card()->message(), u"Password changed"_s);
    EXPECT_EQ(emulator.account(shelltest::kAnna)->password, u"fr esh"_s);
}

TEST_F(ChangePasswordTest, AChangeGoesOutOnceAndTheScreenLeavesWhenAccepted) {
    // The answer is held until released, so the request is seen in flight.
    emulator.injectFault(kPasswordConfigure, zvemu::Fault::delayed(std::chrono::seconds(20)));
    fill(QString::fromUtf16(kPassword), u"fresh"_s, u"fresh"_s);
    screen->submitButton()->button()->sendActionsForEvents(platform::Control::TouchUpInside);
    ASSERT_TRUE(
        scheduler().runUntil([&] { return emulator.requestCount(kPasswordConfigure) == 1; }));
    // While in flight the button stays off, even after a new edit. Return in the last field must
    // not send again, which the single recorded request below confirms.
    EXPECT_FALSE(buttonEnabled());
    // Typing meanwhile offers no second change.
    type(*screen->newPassword2(), u"fresh"_s);
    EXPECT_FALSE(buttonEnabled());
    pressReturn(*screen->newPassword2());

    emulator.releaseHeld();
    ASSERT_TRUE(scheduler().runUntil([&] { return card() != nullptr; }));
    EXPECT_EQ(card()->message(), u"Password changed"_s);
    // The success card has a message but no title.
    EXPECT_TRUE(card()->title().isEmpty());
    // Lets the screen's dismissal finish before checking the top controller.
    settle();
    EXPECT_NE(top(), screen);
    ASSERT_EQ(emulator.requests(kPasswordConfigure).size(), 1);
    const QJsonObject body = emulator.lastRequest(kPasswordConfigure)->body;
    // The body carries the current password as old_password and the new one as password.
    EXPECT_EQ(body.value(u"old_password"_s).toString(), QString::fromUtf16(kPassword));
    EXPECT_EQ(body.value(u"password"_s).toString(), u"fresh"_s);
    EXPECT_EQ(emulator.account(shelltest::kAnna)->password, u"fresh"_s);
}

TEST_F(ChangePasswordTest, ARefusalShowsTheErrorAndTheButtonComesBack) {
    // A wrong current password makes the emulator refuse the change.
    fill(u"wrong"_s, u"fresh"_s, u"fresh"_s);
    screen->submitButton()->button()->sendActionsForEvents(platform::Control::TouchUpInside);
    ASSERT_TRUE(scheduler().runUntil([&] { return card() != nullptr; }));
    EXPECT_EQ(card()->title(), u"Request failed"_s);
    EXPECT_EQ(card()->message(), u"Incorrect password"_s);
    EXPECT_TRUE(buttonEnabled());
    EXPECT_EQ(top(), screen);
    // The screen stays and the account keeps its original password.
    EXPECT_EQ(emulator.account(shelltest::kAnna)->password, QString::fromUtf16(kPassword));
}

}  // namespace
}  // namespace settingstest
