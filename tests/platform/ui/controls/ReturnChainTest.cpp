/*
 * Tests how text fields answer the return key and host keys, and which keyboard notices and
 * requests their focus changes produce. The fixture supplies root, type(), key(), the recorded
 * notices and a keyboard that logs each request. Advancing Scheduler::main() lets deferred
 * keyboard work and animations finish. Form is the delegate of three fields: it walks the focus
 * along them on Next and fires its button on Done.
 */
#include "TextInputFixture.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

using namespace platform;

namespace {

// A form as the sign-in pages build it: each field's return key moves on to the next field, the
// last one's sends the form's button.
class Form : public TextFieldDelegate {
public:
    // Kept in focus order, because textFieldShouldReturn picks the next field by its position in
    // this vector.
    std::vector<std::shared_ptr<TextField>> fields;
    std::shared_ptr<Button> button = Button::make(Button::Type::System);

    // Returns true whatever it did, so a Next on the last field or a Done with a disabled button
    // simply does nothing.
    bool textFieldShouldReturn(TextField& field) override {
        // Found by address, since the delegate only receives a reference to the field.
        const auto it = std::find_if(fields.begin(), fields.end(),
                                     [&](const auto& f) { return f.get() == &field; });
        // The end check keeps a Next on the last field from moving anywhere.
        if (field.returnKeyType() == ReturnKeyType::Next && it + 1 != fields.end()) {
            (*(it + 1))->becomeFirstResponder();
        } else if (field.returnKeyType() == ReturnKeyType::Done && button->isEnabled()) {
            button->sendActionsForEvents(Control::TouchUpInside);
        }
        return true;
    }
};

}  // namespace

TEST_F(TextInputTest, ReturnKeyChainsFieldsAndTheKeyboardStaysUpBetweenThem) {
    const auto form = std::make_shared<Form>();
    for (int i = 0; i < 3; ++i) {
        auto field = View::make<TextField>(QRectF(10, 50 + 50 * i, 300, 40));
        field->setDelegate(form);
        // Fields 0 and 1 get Next and field 2 gets Done, so three returns move 0 to 1, then 1 to
        // 2, then submit once.
        field->setReturnKeyType(i < 2 ? ReturnKeyType::Next : ReturnKeyType::Done);
        root->addSubview(field);
        form->fields.push_back(field);
    }
    // This shows up as the keyboard's second request, checked at the end.
    form->fields[1]->setKeyboardType(KeyboardType::EmailAddress);
    int submitted = 0;
    form->button->addTarget(Control::TouchUpInside, [&](Control&) { ++submitted; });

    form->fields[0]->becomeFirstResponder();
    Scheduler::main().advance(1);
    // Clearing after the first raise has settled leaves only the notices of the two later focus
    // moves.
    notices.clear();
    for (const char* text : {"name", "mail", "secret"}) {
        type(text);
        key(Qt::Key_Return);
        Scheduler::main().advance(1);
    }
    EXPECT_EQ(form->fields[0]->text(), "name");
    EXPECT_EQ(form->fields[1]->text(), "mail");
    EXPECT_EQ(form->fields[2]->text(), "secret");
    EXPECT_EQ(submitted, 1);
    // Done kept the last field editing: nothing listens for editing-did-end-on-exit.
    EXPECT_TRUE(form->fields[2]->isFirstResponder());
    // Each field that took the focus announced the keyboard again, standing where it was, so
    // that a form can scroll the new field into view.
    const QString up = "0,451 375x216";
    // Two WillShow notices: one as field 1 takes the focus and one for field 2.
    EXPECT_EQ(notices.filter("WillShow").size(), 2) << notices.join("\n").toStdString();
    for (const QString& notice : notices) {
        // "up -> up": the keyboard stays raised, at y 451 = 667 - 216.
        EXPECT_TRUE(notice.endsWith(up + " -> " + up)) << notice.toStdString();
    }
    // One request for each field that took the focus.
    ASSERT_EQ(keyboard->requests().size(), 3u);
    EXPECT_EQ(keyboard->requests()[1].type, KeyboardType::EmailAddress);
    EXPECT_EQ(keyboard->requests()[2].returnKey, ReturnKeyType::Done);
}

TEST_F(TextInputTest, EditingDidEndOnExitEndsEditingWhenSomeoneListens) {
    const auto field = View::make<TextField>(QRectF(10, 50, 300, 40));
    root->addSubview(field);
    std::vector<QString> events;
    field->addTarget(Control::EditingDidEndOnExit, [&](Control&) { events.push_back("exit"); });
    field->addTarget(Control::EditingDidEnd, [&](Control&) { events.push_back("end"); });
    field->becomeFirstResponder();
    key(Qt::Key_Return);
    // With a listener, return ends editing: the on-exit event comes before the plain end.
    EXPECT_EQ(events, (std::vector<QString>{"exit", "end"}));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "");
}

TEST_F(TextInputTest, KeyboardNotificationsComeInOrderWithTheirFrames) {
    const auto first = View::make<TextField>(QRectF(10, 50, 300, 40));
    const auto second = View::make<TextField>(QRectF(10, 100, 300, 40));
    root->addSubview(first);
    root->addSubview(second);
    const QString up = "0,451 375x216";
    // Down sits at the screen's bottom edge (667); up is 667 - 216 = 451.
    const QString down = "0,667 375x216";

    first->becomeFirstResponder();
    EXPECT_EQ(notices, (QStringList{"WillChangeFrame " + down + " -> " + up,
                                    "WillShow " + down + " -> " + up}));
    // The Did notices come only once the animation time has passed.
    Scheduler::main().advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(notices.mid(2), (QStringList{"DidChangeFrame " + down + " -> " + up,
                                           "DidShow " + down + " -> " + up}));
    EXPECT_EQ(keyboard->frame(), QRectF(0, 451, 375, 216));

    // A taller keyboard for the next field: the frame changes from where it stood.
    notices.clear();
    // Height 260 puts the raised frame at 667 - 260 = 407.
    keyboard->setHeight(260);
    second->becomeFirstResponder();
    Scheduler::main().advance(Keyboard::kAnimationDuration);
    const QString taller = "0,407 375x260";
    EXPECT_EQ(
        notices,
        (QStringList{"WillChangeFrame " + up + " -> " + taller, "WillShow " + up + " -> " + taller,
                     "DidChangeFrame " + up + " -> " + taller, "DidShow " + up + " -> " + taller}));

    // Resigning lowers it on the next turn of the run loop.
    notices.clear();
    second->resignFirstResponder();
    // Resigning defers the hide, so nothing is announced until pending work runs.
    EXPECT_TRUE(notices.isEmpty());
    Scheduler::main().runPending();
    // It slides down to y 667 and keeps its 260 height.
    EXPECT_EQ(notices, (QStringList{"WillChangeFrame " + taller + " -> 0,667 375x260",
                                    "WillHide " + taller + " -> 0,667 375x260"}));
    EXPECT_FALSE(keyboard->isVisible());

    // Raised again before the hide finished: only the show's did-notices come.
    notices.clear();
    first->becomeFirstResponder();
    Scheduler::main().advance(1);
    // The show starts from the hidden frame at 667, and no DidHide is sent for the hide it cut
    // short.
    EXPECT_EQ(notices, (QStringList{"WillChangeFrame 0,667 375x260 -> 0,407 375x260",
                                    "WillShow 0,667 375x260 -> 0,407 375x260",
                                    "DidChangeFrame 0,667 375x260 -> 0,407 375x260",
                                    "DidShow 0,667 375x260 -> 0,407 375x260"}));
}

TEST_F(TextInputTest, HardwareKeysFromTheHostReachTheFirstResponder) {
    const auto field = View::make<TextField>(QRectF(10, 50, 300, 40));
    root->addSubview(field);
    // Before any field has the focus, a key types nothing.
    key(0, "a");
    EXPECT_EQ(field->text(), "");
    field->becomeFirstResponder();
    key(Qt::Key_A, "a");
    key(Qt::Key_B, "B", Qt::ShiftModifier);
    // Control turns letters into commands, never text.
    key(Qt::Key_Q, "\x11", Qt::ControlModifier);
    EXPECT_EQ(field->text(), "aB");
    // The cursor stands after "aB" at 2, with nothing selected.
    EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));
}
