// A control whose action closes its own screen: the table, the button, the recognizer or the field
// that called out finishes its own work on live objects, and the screen goes once it has.
#include "platform/foundation/Scheduler.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/gesture/TapGestureRecognizer.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "platform/ui/table/TableViewDelegate.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

const QRectF kControlFrame(20, 100, 200, 44);

// A presented screen holding one control; `close` dismisses it without animation, so that its
// presenter lets go of it at once.
class ClosingScreen : public ViewController,
                      public TableViewDataSource,
                      public TableViewDelegate,
                      public TextFieldDelegate {
public:
    void close() { dismissViewController(false); }

    int tableViewNumberOfRowsInSection(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath) override {
        return std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath) override { close(); }
    bool textFieldShouldReturn(TextField&) override {
        close();
        return true;
    }
};

struct Case {
    const char* name;
    // Puts the control on the screen, its action closing the screen; returns it.
    std::function<std::shared_ptr<View>(ClosingScreen&)> place;
    // What the user does to it, in the window.
    std::function<void(Window&, View&)> act;
};

QPointF centreOf(const View& view) {
    return view.convertRectTo(view.bounds(), nullptr).center();
}

void tap(Window& window, View& control) {
    const QPointF at = centreOf(control);
    window.sendTouch(0, TouchPhase::Began, at);
    window.sendTouch(0, TouchPhase::Ended, at);
}

std::weak_ptr<ClosingScreen> weakOf(const std::shared_ptr<ClosingScreen>& screen) {
    return screen;
}

const Case kCases[] = {
    {"a table row",
     [](ClosingScreen& screen) {
         auto table = View::make<TableView>(QRectF(0, 80, 320, 300));
         const auto self = std::static_pointer_cast<ClosingScreen>(screen.shared_from_this());
         table->setDataSource(self);
         table->setDelegate(self);
         return table;
     },
     [](Window& window, View&) {
         window.sendTouch(0, TouchPhase::Began, QPointF(100, 100));
         window.sendTouch(0, TouchPhase::Ended, QPointF(100, 100));
     }},
    {"a button",
     [](ClosingScreen& screen) {
         auto button = Button::make(Button::Type::System, kControlFrame);
         button->setTitle(QStringLiteral("Forward"), Button::Normal);
         auto weak = weakOf(std::static_pointer_cast<ClosingScreen>(screen.shared_from_this()));
         button->addTarget(Control::TouchUpInside, [weak](Control&) {
             if (const auto s = weak.lock()) {
                 s->close();
             }
         });
         return button;
     },
     tap},
    {"a tap recognizer",
     [](ClosingScreen& screen) {
         auto area = View::make(kControlFrame);
         auto weak = weakOf(std::static_pointer_cast<ClosingScreen>(screen.shared_from_this()));
         area->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](auto&) {
             if (const auto s = weak.lock()) {
                 s->close();
             }
         }));
         return area;
     },
     [](Window& window, View& area) {
         tap(window, area);
         // The recognizer waits to be sure no second tap comes.
         Scheduler::main().advance(TapGestureRecognizer::kTapInterval);
     }},
    {"a text field's return key",
     [](ClosingScreen& screen) {
         auto field = std::make_shared<TextField>(kControlFrame);
         field->setDelegate(std::static_pointer_cast<ClosingScreen>(screen.shared_from_this()));
         return field;
     },
     [](Window& window, View& field) {
         ASSERT_TRUE(field.becomeFirstResponder());
         window.sendKey(KeyPress{Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")});
     }},
};

}  // namespace

TEST(CalloutLifetime, AControlWhoseActionClosesItsScreenOutlivesTheCallAndThenGoes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto window = Window::make(DeviceProfile::phone());
        auto presenter = ViewController::make();
        window->setRootViewController(presenter);
        window->updateNow();

        auto screen = ViewController::make<ClosingScreen>();
        auto control = c.place(*screen);
        screen->view()->addSubview(control);
        ASSERT_TRUE(presenter->presentViewController(screen, false));
        window->updateNow();
        // From here only the screens hold them, as when a user acts.
        const std::weak_ptr<ClosingScreen> watched = screen;
        const std::weak_ptr<View> watchedControl = control;
        View& acted = *control;
        control.reset();
        screen.reset();

        c.act(*window, acted);
        EXPECT_EQ(presenter->presentedViewController(), nullptr) << "the action closed the screen";
        // Held only for the call: once it has returned, the screen and its control are gone.
        window->updateNow();
        EXPECT_TRUE(watched.expired());
        EXPECT_TRUE(watchedControl.expired());
    }
}
