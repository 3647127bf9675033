// The window host as a desktop user drives it: a window of any size, the pointer's buttons over
// text, rows and controls, and the keys a desktop keyboard has. Events go through the window
// system's queue, on the offscreen platform and again in a real X window on a virtual X server.
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/controllers/SplitViewController.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/gesture/LongPressGestureRecognizer.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/standins/AlertController.h"
#include "platform/ui/standins/FakeEditMenu.h"
#include "platform/ui/standins/OverlayEditMenu.h"
#include "platform/ui/standins/input/FakeKeyboard.h"
#include "platform/ui/standins/input/MemoryPasteboard.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/text/AttributedText.h"
#include "tests/platform/ui/RealWindowSupport.h"
#include "tests/platform/ui/table/RecordingTable.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Wraps RealWindowSupport::settleUntil and hands back its result, so callers put it inside
// EXPECT_TRUE or ASSERT_TRUE and a false result fails that check.
bool settle(const std::function<bool()>& done) {
    return RealWindowSupport::settleUntil(done);
}

// Lets what was posted be delivered, and what it scheduled at once run.
void deliver() {
    // Runs three turns because each one can leave new work for the next: Qt delivers what was
    // posted, then the main scheduler runs what that delivery queued, and anything that queues
    // still more is picked up on the following turn. Only three such rounds are drained.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
        Scheduler::main().runPending();
    }
}

// A shown host over `window`, with a user's mouse and keyboard.
struct Desktop {
    // Installed as the window host's subject; when the constructor's argument is left out, each
    // Desktop gets a fresh Window::make().
    std::shared_ptr<Window> window;
    std::unique_ptr<WindowHost> host;
    // Made fresh for each Desktop and installed as the general pasteboard by the constructor, so a
    // test can read what Ctrl+C copied or seed what Paste inserts.
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<FakeKeyboard> keyboard = std::make_shared<FakeKeyboard>();

    // A root view is added only when the window has none, sized to the window's bounds. A window
    // that already has a root view controller keeps its own. The wait for exposure is an EXPECT,
    // so a window that never shows fails the test but lets it go on.
    explicit Desktop(std::shared_ptr<Window> shown = Window::make()) : window(std::move(shown)) {
        Pasteboard::setGeneral(pasteboard);
        Keyboard::setShared(keyboard);
        if (!window->rootView()) {
            window->setRootView(View::make(window->bounds()));
        }
        host = std::make_unique<WindowHost>(window);
        host->show();
        EXPECT_TRUE(settle([&] { return host->windowHandle()->isExposed(); }));
    }
    ~Desktop() {
        host.reset();
        Pasteboard::setGeneral(nullptr);
        Keyboard::setShared(nullptr);
        EditMenu::setShared(nullptr);
    }
    // Copies are deleted: the destructor clears process-wide globals, so a copy's destruction
    // would pull them out from under the original.
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    void post(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers = {}) {
        // Positions are window points; the global position is derived from the native window so
        // both coordinates agree. Qt takes ownership of the posted event, and nothing arrives
        // until deliver() runs.
        QWindow* handle = host->windowHandle();
        QCoreApplication::postEvent(
            handle, new QMouseEvent(type, at, handle->mapToGlobal(at), button, held, modifiers));
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) {
        // While a button is down it is also the only one reported as held.
        post(QEvent::MouseButtonPress, at, button, button, modifiers);
        deliver();
    }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = {}) {
        // After a release no button is held, matching what Qt reports for a release event.
        post(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
        deliver();
    }
    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) {
        press(at, button, modifiers);
        release(at, button, modifiers);
    }
    // As the window system reports one: the second press comes with its double-click.
    void doubleClick(QPointF at) {
        // Gives the order a window system reports: press, release, press, double-click, release.
        // The second press and the double-click are posted together and delivered in one batch, so
        // nothing runs between them.
        click(at);
        post(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        post(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        deliver();
        release(at);
    }
    void drag(QPointF from, QPointF to) {
        press(from);
        // Five intermediate moves, all carrying the left button as held. For example, a drag from
        // (0,0) to (100,0) moves to 20, 40, 60, 80 and 100, so the last move lands exactly where
        // the release happens.
        constexpr int kSteps = 5;
        for (int step = 1; step <= kSteps; ++step) {
            post(QEvent::MouseMove, from + (to - from) * step / kSteps, Qt::NoButton,
                 Qt::LeftButton);
        }
        deliver();
        release(to);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        QWindow* handle = host->windowHandle();
        // Press and release carry the same key, modifiers and text, and are posted before a single
        // deliver(), so they are handled as one keystroke.
        QCoreApplication::postEvent(handle, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        QCoreApplication::postEvent(handle,
                                    new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
        deliver();
    }
    void type(const QString& text) {
        for (const QChar c : text) {
            // Key code 0 means only the event's text carries the character, so each character is
            // treated as typed text rather than as a named key.
            key(0, {}, QString(c));
        }
    }
};

// Where a caret before `position` of `input` shows, in window points.
template <typename Input>
QPointF pointAt(Input& input, int position) {
    // Moves the caret to `position` only long enough to ask the input method for the cursor
    // rectangle, then puts the earlier selection back. The point returned is the rectangle's
    // centre.
    const TextRange kept = input.selectedRange();
    input.setSelectedRange({position, 0});
    const QRectF caret = input.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    input.setSelectedRange(kept);
    return caret.center();
}

// Records the sizes it is told and the window's size when each change has run.
class SizeRecorder : public ViewController {
public:
    // Sizes passed to viewWillTransitionToSize, one entry per call.
    std::vector<QSizeF> told;
    // The window's size as read inside each transition's completion; equal to `told` when the
    // window already had the new size by then.
    std::vector<QSizeF> completed;
    void viewWillTransitionToSize(QSizeF size, TransitionCoordinator& coordinator) override {
        ViewController::viewWillTransitionToSize(size, coordinator);
        told.push_back(size);
        // The alongside block is empty; only the completion matters here, and it reads the
        // window's bounds at the moment the transition finishes.
        coordinator.animateAlongsideTransition({}, [this](const TransitionCoordinator&) {
            completed.push_back(view()->window()->bounds().size());
        });
    }
};

// As a table's menu host does: the row it asks about is the one lit up when the press begins.
class RowPressHost : public LongPressGestureRecognizer {
public:
    // Keeps a reference to the table, so the table must outlive this recognizer.
    explicit RowPressHost(TableView& table) : table_(table) {}
    std::vector<std::optional<IndexPath>> held;
    void setState(State state) override {
        // Recorded before the base class handles Began, so the entry shows which row was
        // highlighted as the press started. If several cells are highlighted the last one visited
        // wins; if none is, nullopt is recorded.
        if (state == State::Began) {
            std::optional<IndexPath> lit;
            for (const auto& cell : table_.visibleCells()) {
                if (cell->isHighlighted()) {
                    lit = table_.indexPathForCell(*cell);
                }
            }
            held.push_back(lit);
        }
        LongPressGestureRecognizer::setState(state);
    }

private:
    TableView& table_;
};

class SelectionCounter : public TextViewDelegate {
public:
    int changes = 0;
    // Counts each selection-change callback, so a test can check how many times the delegate heard
    // about a drag.
    void textViewDidChangeSelection(TextView&) override { ++changes; }
};

}  // namespace

TEST(DesktopWindow, AResizedHostIsASizeChangeThatTheScreensFill) {
    struct Case {
        const char* name;
        DeviceProfile device;
        QSize size;
        QSizeF expected;
    };
    // The third case asks for 100x200 and expects 320x480: the window ends up at that size instead
    // of shrinking as far as asked. Tablet cases place the recorder in the right column of a split
    // view.
    const Case cases[] = {
        {"a larger phone", DeviceProfile::phone(), {480, 900}, {480, 900}},
        {"a phone made wide", DeviceProfile::phone(), {900, 500}, {900, 500}},
        {"below the smallest", DeviceProfile::phone(), {100, 200}, {320, 480}},
        {"a tablet made wide", DeviceProfile::tablet(), {1200, 800}, {1200, 800}},
        {"a small tablet", DeviceProfile::tablet(), {600, 700}, {600, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = Window::make(c.device);
        auto screen = std::make_shared<SizeRecorder>();
        std::shared_ptr<SplitViewController> split;
        if (c.device.idiom == DeviceProfile::Idiom::Tablet) {
            split = std::make_shared<SplitViewController>();
            split->setViewControllers(
                {std::make_shared<NavigationController>(ViewController::make()),
                 std::make_shared<NavigationController>(screen)});
            window->setRootViewController(split);
        } else {
            window->setRootViewController(std::make_shared<NavigationController>(screen));
        }
        Desktop desktop(window);
        EXPECT_EQ(desktop.host->size(), c.device.size.toSize()) << "it opens at the device's size";

        desktop.host->resize(c.size);
        // Waits until the window bounds match, since a resize reaches the window through the
        // window system. It is an ASSERT, so a case that never settles stops the test rather than
        // checking stale sizes.
        ASSERT_TRUE(settle([&] { return window->bounds().size() == c.expected; }));
        // Runs what the size change queued, then lays out, so transition completions have fired
        // and frames are current before they are checked.
        deliver();
        window->layoutIfNeeded();
        // Exactly one transition is told per resize, carrying the final size.
        EXPECT_EQ(screen->told, std::vector<QSizeF>{c.expected});
        EXPECT_EQ(screen->completed, std::vector<QSizeF>{c.expected})
            << "the change completes once the window has its size";
        EXPECT_EQ(Application::shared().screenSize(), c.expected);
        // Landscape exactly when width exceeds height: 900x500 is landscape, while 480x900 and
        // 600x700 are portrait.
        EXPECT_EQ(isLandscape(static_cast<InterfaceOrientation>(window->interfaceOrientation())),
                  c.expected.width() > c.expected.height());
        EXPECT_EQ(window->rootViewController()->view()->frame(), window->bounds());
        // The screen on the right reaches the window's right and bottom edges.
        const QRectF shown = screen->view()->convertRectTo(screen->view()->bounds(), nullptr);
        EXPECT_EQ(shown.right(), c.expected.width());
        EXPECT_EQ(shown.bottom(), c.expected.height());
        // Only the wide tablet case, 1200x800, checks that the primary column starts at the left
        // edge.
        if (split && c.expected.width() > c.expected.height()) {
            const auto& primary = split->viewControllers().front()->view();
            EXPECT_EQ(primary->frame().left(), 0) << "both columns show side by side";
        }
    }
}

TEST(DesktopWindow, TheDeviceIsTheOneAskedForOrTheOneTheScreenHasRoomFor) {
    using Idiom = DeviceProfile::Idiom;
    struct Case {
        const char* name;
        QSizeF room;
        std::optional<Idiom> asked;
        Idiom idiom;
        QSizeF size;
    };
    // With nothing asked, the table expects a portrait tablet (768x1024) when the room is at least
    // 1024 tall. On 1366x740 it expects a phone at 375x667, and on 1366x800 a landscape tablet at
    // 1024x768. A tablet asked for on 800x600 takes 800x600, and an asked-for phone stays 375x667
    // even on a large screen.
    const Case cases[] = {
        {"a tall screen, nothing asked", {1280, 1024}, {}, Idiom::Tablet, {768, 1024}},
        {"a wide screen, nothing asked", {1920, 1040}, {}, Idiom::Tablet, {768, 1024}},
        {"a low wide screen", {1366, 740}, {}, Idiom::Phone, {375, 667}},
        {"a low screen with a tablet's room on its side",
         {1366, 800},
         {},
         Idiom::Tablet,
         {1024, 768}},
        {"a tablet asked for on a small screen",
         {800, 600},
         Idiom::Tablet,
         Idiom::Tablet,
         {800, 600}},
        {"a phone asked for on a large screen",
         {1920, 1040},
         Idiom::Phone,
         Idiom::Phone,
         {375, 667}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceProfile device = DeviceProfile::forScreen(c.room, c.asked);
        EXPECT_EQ(device.idiom, c.idiom);
        EXPECT_EQ(device.size, c.size);
    }
}

TEST(DesktopWindow, ThePointerSelectsTextAndTheKeysCopyIt) {
    Desktop desktop;
    auto text = View::make<TextView>(QRectF(20, 100, 300, 100));
    // Read-only, yet the pointer can still select in it and the keys can still copy from it.
    text->setEditable(false);
    text->setText(QStringLiteral("alpha beta gamma"));
    auto counter = std::make_shared<SelectionCounter>();
    text->setDelegate(counter);
    desktop.window->rootView()->addSubview(text);
    desktop.window->updateNow();

    // Drags from before index 6 to before index 16 of "alpha beta gamma", which covers 6..16:
    // "beta gamma".
    desktop.drag(pointAt(*text, 6), pointAt(*text, 16));
    EXPECT_TRUE(text->isFirstResponder());
    EXPECT_EQ(text->selectedText(), QStringLiteral("beta gamma"));
    EXPECT_EQ(counter->changes, 1) << "its delegate hears the outcome of the drag, once";
    // The text argument is the control character a keyboard reports for Ctrl+C.
    desktop.key(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    EXPECT_EQ(desktop.pasteboard->string(), QStringLiteral("beta gamma"));

    // One point right of the caret at index 2, so the double-click lands inside "alpha" rather
    // than on a boundary.
    desktop.doubleClick(pointAt(*text, 2) + QPointF(1, 0));
    EXPECT_EQ(text->selectedText(), QStringLiteral("alpha"));

    desktop.click(pointAt(*text, 3));
    EXPECT_EQ(text->selectedRange(), (TextRange{3, 0}));
    // Starting from the collapsed caret at 3, a Shift+click at 13 selects 3..13, "ha beta ga".
    desktop.click(pointAt(*text, 13), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(text->selectedText(), QStringLiteral("ha beta ga")) << "Shift+click extends";
    // The anchor stays at 3, so a Shift+click at 1 selects 1..3, "lp".
    desktop.click(pointAt(*text, 1), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(text->selectedText(), QStringLiteral("lp")) << "from the same anchor, backwards";

    // A finger still scrolls and taps: the pointer's way is the pointer's alone.
    desktop.window->sendTouch(1, TouchPhase::Began, pointAt(*text, 6));
    // A tap by a finger collapses the selection to a caret at 6 instead of extending it from the
    // earlier anchor.
    desktop.window->sendTouch(1, TouchPhase::Ended, pointAt(*text, 6));
    EXPECT_EQ(text->selectedRange(), (TextRange{6, 0}));
}

TEST(DesktopWindow, TheSecondaryButtonDoesWhatALongPressDoes) {
    Desktop desktop;
    auto menu = std::make_shared<FakeEditMenu>();
    EditMenu::setShared(menu);
    desktop.pasteboard->setString(QStringLiteral("pasted"));
    const auto root = desktop.window->rootView();

    // A row: it lights up for the press, which the table's long-press host then takes; the row is
    // not chosen.
    auto table = View::make<TableView>(QRectF(0, 300, 375, 300));
    auto rows = std::make_shared<RecordingTable>();
    // One section holding rows 0 to 3; the cell for {0, 1} is the second row.
    rows->sections = {{0, 1, 2, 3}};
    table->setDataSource(rows);
    table->setDelegate(rows);
    // Added to the table so it sees the right-button press and records which row was highlighted
    // as that press began.
    auto host = std::make_shared<RowPressHost>(*table);
    table->addGestureRecognizer(host);
    root->addSubview(table);
    // A button: the click is no tap.
    auto button = Button::make(Button::Type::System);
    button->setFrame({20, 20, 100, 40});
    int taps = 0;
    button->addTarget(Control::TouchUpInside, [&](Control&) { ++taps; });
    root->addSubview(button);
    // Text: the edit menu, with what the text allows.
    auto editable = View::make<TextView>(QRectF(20, 100, 300, 40));
    editable->setText(QStringLiteral("alpha beta"));
    auto readOnly = View::make<TextView>(QRectF(20, 160, 300, 40));
    readOnly->setEditable(false);
    readOnly->setText(QStringLiteral("gamma delta"));
    root->addSubview(editable);
    root->addSubview(readOnly);
    desktop.window->updateNow();

    const auto row = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(row);
    desktop.click(row->convertPointTo(row->bounds().center(), nullptr), Qt::RightButton);
    EXPECT_EQ(host->held, (std::vector<std::optional<IndexPath>>{IndexPath{0, 1}}));
    // The row must not be reported as selected even though it lit up for the press.
    EXPECT_EQ(std::count(rows->events.begin(), rows->events.end(), "did select 0.1"), 0);

    desktop.click(button->convertPointTo(button->bounds().center(), nullptr), Qt::RightButton);
    desktop.click(button->convertPointTo(button->bounds().center(), nullptr), Qt::MiddleButton);
    // Neither the right nor the middle button fires TouchUpInside.
    EXPECT_EQ(taps, 0);

    // Reads the titles of the latest menu showing only, so each check sees the menu the last click
    // brought up.
    const auto titles = [&] {
        QStringList shown;
        for (const EditMenuItem& item : menu->showings().back().items) {
            shown << item.title;
        }
        return shown;
    };
    // Index 8 of "gamma delta" lies inside "delta" (6..11), so the right click selects that word
    // first.
    desktop.click(pointAt(*readOnly, 8), Qt::RightButton);
    ASSERT_EQ(menu->showings().size(), 1U);
    EXPECT_EQ(readOnly->selectedText(), QStringLiteral("delta")) << "the word under the click";
    // Read-only text offers only the actions that do not change it.
    EXPECT_EQ(titles(), (QStringList{"Copy", "Select All"}));

    desktop.doubleClick(pointAt(*editable, 8));
    ASSERT_EQ(editable->selectedText(), QStringLiteral("beta"));
    // Index 7 lies inside the selected "beta" (6..10), so the selection is kept rather than
    // replaced by the word under the click.
    desktop.click(pointAt(*editable, 7), Qt::RightButton);
    ASSERT_EQ(menu->showings().size(), 2U);
    EXPECT_EQ(editable->selectedText(), QStringLiteral("beta")) << "a click inside keeps it";
    EXPECT_EQ(titles(), (QStringList{"Cut", "Copy", "Paste", "Select All"}));
    EXPECT_TRUE(menu->chooseTitle(QStringLiteral("Paste")));
    // Paste replaces the selected "beta" with the pasteboard's "pasted".
    EXPECT_EQ(editable->text(), QStringLiteral("alpha pasted"));

    // A finger held on text brings the same menu.
    desktop.window->sendTouch(1, TouchPhase::Began, pointAt(*editable, 2));
    // Moves the scheduler past the long-press minimum while the finger is still down, so the long
    // press fires before the touch ends.
    Scheduler::main().advance(LongPressGestureRecognizer::kDefaultMinimumPressDuration);
    desktop.window->sendTouch(1, TouchPhase::Ended, pointAt(*editable, 2));
    ASSERT_EQ(menu->showings().size(), 3U);
    EXPECT_EQ(editable->selectedRange(), (TextRange{2, 0}));
}

TEST(DesktopWindow, TabMovesThroughTheFieldsInReadingOrder) {
    Desktop desktop;
    const auto root = desktop.window->rootView();
    const auto field = [&](const char* name, QRectF frame) {
        auto made = View::make<TextField>(frame);
        made->setText(QString::fromLatin1(name));
        root->addSubview(made);
        return made;
    };
    // Added out of order; a disabled and a hidden field are passed over.
    const auto third = field("third", {20, 300, 200, 30});
    const auto second = field("second", {200, 100, 150, 30});
    const auto first = field("first", {20, 100, 150, 30});
    field("disabled", {20, 200, 200, 30})->setEnabled(false);
    field("hidden", {20, 250, 200, 30})->setHidden(true);
    auto notes = View::make<TextView>(QRectF(20, 400, 300, 100));
    root->addSubview(notes);
    int announced = 0;
    // The observation is held for the whole test so every keyboard-will-show notification is
    // counted.
    const Observation observation = NotificationCenter::defaultCenter().addObserverForName(
        Keyboard::WillShowNotification, [&](const Notification&) { ++announced; });

    const auto focused = [&]() -> Responder* { return desktop.window->firstResponder(); };
    // Four Tabs visit the fields in order and a fifth wraps back to "first". Shift+Tab from
    // "first" then wraps backwards to the notes view, and the next one reaches "third".
    const std::vector<std::pair<bool, Responder*>> steps{
        {true, first.get()}, {true, second.get()}, {true, third.get()},  {true, notes.get()},
        {true, first.get()}, {false, notes.get()}, {false, third.get()},
    };
    int step = 0;
    for (const auto& [forward, expected] : steps) {
        SCOPED_TRACE(step++);
        if (forward) {
            desktop.key(Qt::Key_Tab, {}, QStringLiteral("\t"));
        } else {
            desktop.key(Qt::Key_Backtab, Qt::ShiftModifier);
        }
        EXPECT_EQ(focused(), expected);
        // `step` has already been incremented by SCOPED_TRACE, so it equals the number of
        // keystrokes so far.
        EXPECT_EQ(announced, step) << "each new field announces the keyboard again";
    }
    // Tab carries "\t" as its text, so these checks show that text was never inserted.
    EXPECT_EQ(third->text(), QStringLiteral("third")) << "no tab was typed";
    EXPECT_EQ(notes->text(), QString());

    // A card over the screen keeps Tab to its own fields.
    auto card = View::make(QRectF(40, 150, 300, 200));
    auto inCard = View::make<TextField>(QRectF(10, 10, 200, 30));
    card->addSubview(inCard);
    // Added to the window itself, above the root view. With its single field, Tab lands there and
    // then stays there.
    desktop.window->addSubview(card);
    desktop.key(Qt::Key_Tab, {}, QStringLiteral("\t"));
    EXPECT_EQ(focused(), inCard.get());
    desktop.key(Qt::Key_Tab, {}, QStringLiteral("\t"));
    EXPECT_EQ(focused(), inCard.get());
}

TEST(DesktopWindow, EscapeCancelsTheTopmostCardMenuOrPopover) {
    struct Case {
        const char* name;
        DeviceProfile device;
        // Shows something over the screen; answers whether it still shows.
        std::function<std::function<bool()>(Desktop&, QStringList& ran)> show;
        QStringList expected;
    };
    const auto alert = [](AlertStyle style) {
        // The returned closure keeps the alert alive through its capture and reports whether it is
        // still presented. The action handlers capture `ran` by reference, and it outlives each
        // case.
        return [style](Desktop& desktop, QStringList& ran) -> std::function<bool()> {
            auto shown = AlertController::make(QStringLiteral("Leave?"), {}, style);
            shown->addAction(AlertAction::make(QStringLiteral("Leave"), AlertActionStyle::Default,
                                               [&ran](AlertAction&) { ran << "leave"; }));
            shown->addAction(AlertAction::make(QStringLiteral("Cancel"), AlertActionStyle::Cancel,
                                               [&ran](AlertAction&) { ran << "cancel"; }));
            const auto root = desktop.window->rootView();
            // The source view and rect anchor the action sheet's popover on the tablet; the phone
            // case passes the same values.
            shown->setSourceView(root);
            shown->setSourceRect({10, 10, 20, 20});
            EXPECT_TRUE(shown->present(*root, false));
            return [shown] { return shown->isPresented(); };
        };
    };
    // Both alert cases expect Escape to run the Cancel action. Closing the edit menu runs no
    // action, so that case expects an empty list.
    const Case cases[] = {
        {"an alert", DeviceProfile::phone(), alert(AlertStyle::Alert), {"cancel"}},
        {"a sheet in a popover",
         DeviceProfile::tablet(),
         alert(AlertStyle::ActionSheet),
         {"cancel"}},
        {"the edit menu",
         DeviceProfile::phone(),
         [](Desktop& desktop, QStringList&) -> std::function<bool()> {
             auto menu = std::make_shared<OverlayEditMenu>();
             EditMenu::setShared(menu);
             auto text = View::make<TextView>(QRectF(20, 100, 300, 40));
             text->setText(QStringLiteral("alpha"));
             desktop.window->rootView()->addSubview(text);
             desktop.window->updateNow();
             desktop.click(pointAt(*text, 2), Qt::RightButton);
             EXPECT_TRUE(menu->isMenuVisible());
             return [menu] { return menu->isMenuVisible(); };
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = Window::make(c.device);
        window->setRootViewController(ViewController::make());
        Desktop desktop(window);
        QStringList ran;
        const auto showing = c.show(desktop, ran);
        // Lets the presentation that was posted finish before checking that it shows.
        deliver();
        ASSERT_TRUE(showing());
        desktop.key(Qt::Key_Escape);
        // Advances the scheduler by one so the dismissal that Escape queued runs before the
        // checks.
        Scheduler::main().advance(1);
        EXPECT_FALSE(showing());
        EXPECT_EQ(ran, c.expected);
        // With nothing over the screen, Escape ends the typing in a field that has it, then finds
        // nothing to cancel.
        if (window->firstResponder() != nullptr) {
            EXPECT_TRUE(window->sendKey({Qt::Key_Escape, {}, {}}));
        }
        EXPECT_FALSE(window->sendKey({Qt::Key_Escape, {}, {}}));
    }
}

// A field being typed in on a screen with a back arrow keeps the screen: Escape ends the typing and
// the text stays; the next Escape goes back.
TEST(DesktopWindow, EscapeInAFieldEndsTheTypingAndTheNextGoesBack) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<View>(View& screen)> add;
        std::function<QString(const View&)> text;
    };
    const Case cases[] = {
        {"a text field",
         [](View& screen) {
             auto field = View::make<TextField>(QRectF(20, 120, 300, 30));
             screen.addSubview(field);
             return field;
         },
         [](const View& view) { return static_cast<const TextField&>(view).text(); }},
        {"a text view",
         [](View& screen) {
             auto text = View::make<TextView>(QRectF(20, 120, 300, 80));
             screen.addSubview(text);
             return text;
         },
         [](const View& view) { return static_cast<const TextView&>(view).text(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto below = ViewController::make();
        auto navigation = std::make_shared<NavigationController>(below);
        auto window = Window::make(DeviceProfile::phone());
        window->setRootViewController(navigation);
        auto screen = ViewController::make();
        // Pushed without animation so the screen is on top at once, ahead of the first Escape.
        navigation->pushViewController(screen, false);
        const auto field = c.add(*screen->view());
        // Built after the hierarchy, so the window's existing root view is kept rather than
        // replaced by a plain one.
        Desktop desktop(window);
        window->updateNow();
        desktop.click(field->convertPointTo(field->bounds().center(), nullptr));
        ASSERT_EQ(window->firstResponder(), field.get());
        desktop.type(QStringLiteral("Hi"));

        // The first Escape resigns the field but keeps both the typed text and the pushed screen.
        desktop.key(Qt::Key_Escape);
        Scheduler::main().advance(1);
        EXPECT_EQ(window->firstResponder(), nullptr);
        EXPECT_EQ(c.text(*field), QStringLiteral("Hi"));
        EXPECT_EQ(navigation->topViewController(), screen.get());

        // With no field focused, Escape acts as the back arrow and pops to the screen below.
        desktop.key(Qt::Key_Escape);
        Scheduler::main().advance(1);
        EXPECT_EQ(navigation->topViewController(), below.get());
        // Detaches the navigation stack before the next case builds its own window.
        window->setRootViewController(nullptr);
    }
}

TEST(DesktopWindow, ControlArrowsAndDeletionsGoByWord) {
    struct Case {
        const char* name;
        bool secure;
        QString text;
        int start;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        QString after;
        TextRange selection;
    };
    const auto ctrl = Qt::ControlModifier;
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Worked traces through the cases. In "one two  three" from 14, one Ctrl+Left goes to 9 and a
    // second to 4; Ctrl+Right from 0 stops at word ends, 3 and then 7. Shift from 13 goes to 8 and
    // then 4, giving location 4 and length 9. Ctrl+Delete at 3 removes " two". In secure text the
    // whole string counts as one word.
    const Case cases[] = {
        {"left to word starts",
         false,
         "one two  three",
         14,
         {{Qt::Key_Left, ctrl}},
         "one two  three",
         {9, 0}},
        {"left twice",
         false,
         "one two  three",
         14,
         {{Qt::Key_Left, ctrl}, {Qt::Key_Left, ctrl}},
         "one two  three",
         {4, 0}},
        {"left from inside a word", false, "one two", 5, {{Qt::Key_Left, ctrl}}, "one two", {4, 0}},
        {"right to word ends",
         false,
         "one two  three",
         0,
         {{Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrl}},
         "one two  three",
         {7, 0}},
        {"right past the last word",
         false,
         "one two ",
         5,
         {{Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrl}},
         "one two ",
         {8, 0}},
        {"shift selects words",
         false,
         "one two three",
         13,
         {{Qt::Key_Left, ctrlShift}, {Qt::Key_Left, ctrlShift}},
         "one two three",
         {4, 9}},
        {"backspace deletes a word",
         false,
         "one two three",
         13,
         {{Qt::Key_Backspace, ctrl}},
         "one two ",
         {8, 0}},
        {"backspace after spaces",
         false,
         "one two   ",
         10,
         {{Qt::Key_Backspace, ctrl}},
         "one ",
         {4, 0}},
        {"delete deletes a word",
         false,
         "one two three",
         3,
         {{Qt::Key_Delete, ctrl}},
         "one three",
         {3, 0}},
        {"a selection goes whole",
         false,
         "one two three",
         13,
         {{Qt::Key_Left, ctrlShift}, {Qt::Key_Backspace, ctrl}},
         "one two ",
         {8, 0}},
        {"home and end",
         false,
         "one two",
         3,
         {{Qt::Key_Home, {}}, {Qt::Key_End, Qt::ShiftModifier}},
         "one two",
         {0, 7}},
        {"a secure text is one word",
         true,
         "one two",
         5,
         {{Qt::Key_Left, ctrl}},
         "one two",
         {0, 0}},
        {"a secure word deleted is all of it",
         true,
         "one two",
         7,
         {{Qt::Key_Backspace, ctrl}},
         "",
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        auto field = View::make<TextField>(QRectF(20, 100, 300, 30));
        field->setSecureTextEntry(c.secure);
        field->setText(c.text);
        desktop.window->rootView()->addSubview(field);
        // Focus is given directly rather than by a click, and the caret is set only afterwards.
        ASSERT_TRUE(field->becomeFirstResponder());
        field->setSelectedRange({c.start, 0});
        for (const auto& [key, modifiers] : c.keys) {
            // Each key is its own press and release, so a modifier applies only to its own key.
            desktop.key(key, modifiers);
        }
        EXPECT_EQ(field->text(), c.after);
        EXPECT_EQ(field->selectedRange(), c.selection);
    }

    // Across a paragraph break in a text view.
    Desktop desktop;
    auto text = View::make<TextView>(QRectF(20, 100, 300, 100));
    // Indices are o0 n1 e2, then newlines at 3 and 4, then "two" at 5..7. From 5, Ctrl+Left passes
    // the empty paragraph to reach 0; two Ctrl+Rights then go to 3 and then to 8.
    text->setText(QStringLiteral("one\n\ntwo"));
    desktop.window->rootView()->addSubview(text);
    ASSERT_TRUE(text->becomeFirstResponder());
    text->setSelectedRange({5, 0});
    desktop.key(Qt::Key_Left, ctrl);
    EXPECT_EQ(text->selectedRange(), (TextRange{0, 0}));
    desktop.key(Qt::Key_Right, ctrl);
    desktop.key(Qt::Key_Right, ctrl);
    EXPECT_EQ(text->selectedRange(), (TextRange{8, 0}));
}

TEST(DesktopWindow, ASecureFieldDrawsItsCaretAtTheCursor) {
    Desktop desktop;
    auto field = View::make<TextField>(QRectF(20, 100, 300, 30));
    field->setSecureTextEntry(true);
    desktop.window->rootView()->addSubview(field);
    desktop.click(field->convertPointTo(field->bounds().center(), nullptr));
    ASSERT_TRUE(field->isFirstResponder());
    desktop.type(QStringLiteral("abcd"));
    // Two Lefts leave the caret at 2, so "X" goes in between "ab" and "cd" and the caret ends at
    // 3.
    desktop.key(Qt::Key_Left);
    desktop.key(Qt::Key_Left);
    desktop.type(QStringLiteral("X"));
    EXPECT_EQ(field->text(), QStringLiteral("abXcd"));

    // After three of the five bullets, where the next character will go.
    const QFontMetricsF metrics(resolveFont(field->font()));
    // The width of one U+2022 bullet, which stands for each character while the field is secure.
    const qreal bullet = metrics.horizontalAdvance(QChar(0x2022));
    // Queried through the host, so the rectangle is in window points, the same space as the
    // converted text origin.
    const QRectF caret = desktop.host->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const qreal left = field->convertPointTo(field->textRect().topLeft(), nullptr).x();
    // The caret should sit three bullet widths in from the text's left edge, within one point.
    EXPECT_NEAR(caret.left() - left, 3 * bullet, 1);

    // A click between the first two bullets puts the cursor there.
    desktop.click({left + bullet * 1.1, caret.center().y()});
    EXPECT_EQ(field->selectedRange(), (TextRange{1, 0}));
}
