#include "platform/foundation/Scheduler.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/gesture/LongPressGestureRecognizer.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/scroll/ScrollView.h"
#include "tools/gallery/SampleScreen.h"
#include "tools/gallery/SampleTable.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace platform;
using gallery::SampleScreen;

namespace {

// Real events need real time: these bound how long the window system may take, they do not time
// anything the code does.
constexpr int kWindowSystemTimeoutMs = platform::Scheduler::kRunUntilLimitMs;

bool isXcb() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// What the screen shows of the host: the X server's own pixels on a real display, the widget's
// backing store elsewhere.
QImage grab(WindowHost& host) {
    if (isXcb()) {
        return host.screen()->grabWindow(host.winId()).toImage();
    }
    return host.grab().toImage();
}

bool closeTo(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

// Lets Qt deliver events and the scheduler run what is due (layout, redraw) until `done`.
bool settle(const std::function<bool()>& done) {
    return Scheduler::main().runUntil(
        [&] {
            QCoreApplication::processEvents();
            Scheduler::main().runPending();
            return done();
        },
        kWindowSystemTimeoutMs);
}

struct Shown {
    std::shared_ptr<Window> window = Window::make();
    SampleScreen screen = SampleScreen::make(window->profile().size);
    std::unique_ptr<WindowHost> host;

    Shown() {
        window->setRootView(screen.root);
        host = std::make_unique<WindowHost>(window);
        host->show();
    }
};

}  // namespace

// Runs on the offscreen platform with every test, and again in a real X window under a virtual
// X server (the real-window step of the test script).
TEST(WindowHost, ScriptedClickThroughTheEventQueueReachesAViewAndTheWindowShowsIt) {
    Shown shown;
    ASSERT_TRUE(settle([&] { return shown.host->windowHandle()->isExposed(); }))
        << "the window never showed on " << QGuiApplication::platformName().toStdString();
    ASSERT_TRUE(settle([&] {
        return closeTo(grab(*shown.host).pixelColor(shown.screen.targetPoint().toPoint()),
                       SampleScreen::kTargetIdle);
    }));
    const QImage before = grab(*shown.host);
    EXPECT_TRUE(closeTo(before.pixelColor(shown.screen.cardInsidePoint().toPoint()),
                        SampleScreen::kCardFill));
    EXPECT_TRUE(closeTo(before.pixelColor(shown.screen.picturePoint().toPoint()),
                        SampleScreen::kPictureFill));

    const QPointF at = shown.screen.targetPoint();
    QWindow* handle = shown.host->windowHandle();
    const QPointF global = handle->mapToGlobal(at.toPoint());
    QCoreApplication::postEvent(
        handle, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        handle, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
    ASSERT_TRUE(settle([&] { return shown.screen.target->taps() == 1; }));
    EXPECT_TRUE(settle([&] {
        return closeTo(grab(*shown.host).pixelColor(at.toPoint()), SampleScreen::kTargetTapped);
    })) << "the tapped colour never reached the screen";
}

TEST(WindowHost, NativeChildFollowsItsViewsFrame) {
    Shown shown;
    auto slot = View::make(QRectF(20, 30, 100, 50));
    shown.screen.card->addSubview(slot);
    auto* child = new QWidget();
    shown.host->attachNativeChild(slot, child);
    const QRect expected = slot->convertRectTo(slot->bounds(), nullptr).toAlignedRect();
    EXPECT_EQ(child->geometry(), expected);
    EXPECT_EQ(child->parentWidget(), shown.host.get());

    shown.screen.card->setCenter(shown.screen.card->center() + QPointF(0, 40));
    Scheduler::main().runPending();
    EXPECT_EQ(child->geometry(), expected.translated(0, 40));
    slot->setHidden(true);
    Scheduler::main().runPending();
    EXPECT_TRUE(child->isHidden());
    slot->setHidden(false);
    slot->removeFromSuperview();
    Scheduler::main().runPending();
    EXPECT_TRUE(child->isHidden()) << "a view that left the window takes its child along";
}

namespace {

// Its colour (red) while shown; hidden, it grabs as a blank white page, as the web engine's widget
// does, which draws nothing of its page while hidden.
class ShownOnlyWidget : public QWidget {
public:
    QColor colour = Qt::red;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), isVisible() ? colour : Qt::white);
    }
};

// A list that scrolls a view with a native widget over it, a composer over the list's lower
// part, and, when asked, a dimmed card laid over the window as the alert cards are.
struct NativeStage {
    // Draws the picture the host hands over, as a web view does.
    class Slot : public View {
    public:
        using View::View;
        QImage picture;
        void drawRect(QPainter& painter, const QRectF&) override {
            if (!picture.isNull()) {
                painter.drawImage(bounds(), picture);
            }
        }
    };

    static constexpr QRectF kList{0, 64, 375, 500};
    static constexpr QRectF kComposer{0, 520, 375, 147};
    static constexpr QRectF kSlot{0, 300, 375, 400};
    static constexpr QRectF kCard{40, 250, 295, 250};
    static constexpr QRectF kLowestItem{0, 200, 295, 50};

    std::shared_ptr<Window> window = Window::make();
    std::shared_ptr<View> root = View::make(QRectF(0, 0, 375, 667));
    std::shared_ptr<ScrollView> list = std::make_shared<ScrollView>(kList);
    std::shared_ptr<View> composer = View::make(kComposer);
    std::shared_ptr<Slot> slot = View::make<Slot>(kSlot);
    QPointer<ShownOnlyWidget> child = new ShownOnlyWidget();
    std::shared_ptr<View> dimming;
    std::shared_ptr<View> card;
    std::shared_ptr<gallery::TapTarget> lowestItem;
    std::unique_ptr<WindowHost> host;

    NativeStage() {
        root->setBackgroundColor(Qt::white);
        window->setRootView(root);
        list->setContentSize({375, 2000});
        root->addSubview(list);
        composer->setBackgroundColor(Qt::lightGray);
        root->addSubview(composer);
        list->addSubview(slot);
        child->setAutoFillBackground(true);
        QPalette palette = child->palette();
        palette.setColor(QPalette::Window, Qt::red);
        child->setPalette(palette);
        host = std::make_unique<WindowHost>(window);
        host->show();
        attach(slot);
    }
    // The widget shown in `shown`, which draws the widget's picture when the host hands one over.
    void attach(const std::shared_ptr<Slot>& shown,
                WindowHost::NativeDrawing drawing = WindowHost::NativeDrawing::Still) {
        host->attachNativeChild(
            shown, child,
            [weak = std::weak_ptr<Slot>(shown)](const QImage& p) {
                if (const auto drawn = weak.lock()) {
                    drawn->picture = p;
                    drawn->setNeedsDisplay();
                }
            },
            WindowHost::NativeInput::Own, drawing);
    }
    void layCard() {
        dimming = View::make(window->bounds());
        dimming->setBackgroundColor(Qt::black);
        dimming->setAlpha(0.3);
        window->addSubview(dimming);
        card = View::make(kCard);
        card->setBackgroundColor(Qt::white);
        card->layer().setCornerRadius(8);
        lowestItem = std::make_shared<gallery::TapTarget>(kLowestItem);
        card->addSubview(lowestItem);
        window->addSubview(card);
        window->updateNow();
    }
    // Whether Qt would deliver a click at `at` (window points) to the widget.
    bool widgetTakes(QPoint at) const { return host->childAt(at) == child; }
};

}  // namespace

// The widget shows only where its view shows: inside the list, not under the composer.
TEST(WindowHost, NativeChildIsCutByItsClippingSuperviewsAndTheViewsPaintedAboveIt) {
    NativeStage stage;
    // The slot starts 364 down the window; the composer begins at 520.
    EXPECT_EQ(stage.child->geometry(), QRect(0, 364, 375, 400));
    EXPECT_EQ(stage.child->mask(), QRegion(0, 0, 375, 520 - 364));
    EXPECT_TRUE(stage.widgetTakes({100, 400}));
    EXPECT_FALSE(stage.widgetTakes({100, 540})) << "a click on the composer is the composer's";
    EXPECT_FALSE(stage.widgetTakes({100, 600}));

    // A tint over the whole of it in its own screen (a held row's highlight) is blended over its
    // picture rather than cut out of it.
    auto tint = View::make(NativeStage::kSlot);
    tint->setBackgroundColor(QColor(0, 0, 255, 60));
    stage.list->addSubview(tint);
    stage.window->updateNow();
    EXPECT_TRUE(settle([&] { return stage.child->isHidden(); }));
    EXPECT_FALSE(stage.slot->picture.isNull());
    tint->removeFromSuperview();
    stage.window->updateNow();
    EXPECT_TRUE(stage.child->isVisible());
    EXPECT_TRUE(stage.slot->picture.isNull());

    // Scrolled so that the slot reaches above the list's top: the list cuts it there.
    stage.list->setContentOffset({0, 400});
    stage.window->updateNow();
    EXPECT_EQ(stage.child->geometry(), QRect(0, -36, 375, 400));
    EXPECT_EQ(stage.child->mask(), QRegion(0, 64 + 36, 375, 364 - 64));
    EXPECT_FALSE(stage.widgetTakes({100, 30}));
    EXPECT_TRUE(stage.widgetTakes({100, 70}));

    // Wholly below what the list shows: not shown at all.
    stage.slot->setFrame(QRectF(0, 1000, 375, 400));
    stage.window->updateNow();
    EXPECT_TRUE(stage.child->isHidden());
}

// The widget moved in the same turn as a card comes over it: its picture is the widget's own
// drawing, not what the screen showed in its new place before the host painted it there.
TEST(WindowHost, AWidgetMovedAsACardComesOverItIsPicturedWhereItNowIs) {
    NativeStage stage;
    ASSERT_TRUE(settle([&] { return stage.host->windowHandle()->isExposed(); }));
    // Up by half its height, into a part of the window where the screen shows white.
    constexpr qreal kRise = 200;
    const QPoint risenInto(10, 100);
    const QPoint there =
        (NativeStage::kList.topLeft() + NativeStage::kSlot.topLeft() - QPointF(0, kRise))
            .toPoint() +
        risenInto;
    const auto onScreen = [&](QPoint at) {
        const QImage shot =
            stage.host->screen()->grabWindow(stage.host->winId(), at.x(), at.y(), 1, 1).toImage();
        return shot.isNull() ? QColor() : shot.pixelColor(0, 0);
    };
    ASSERT_TRUE(settle([&] {
        return closeTo(onScreen({10, 400}), Qt::red) && closeTo(onScreen(there), Qt::white);
    }));

    stage.slot->setFrame(NativeStage::kSlot.translated(0, -kRise));
    stage.window->updateNow();
    stage.layCard();
    ASSERT_TRUE(settle([&] { return stage.child->isHidden(); }));
    const QImage& picture = stage.slot->picture;
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(closeTo(picture.pixelColor(risenInto * picture.devicePixelRatio()), Qt::red))
        << picture.pixelColor(risenInto * picture.devicePixelRatio()).name().toStdString();
}

// A widget that draws frames of its own (a web page) under a card: it keeps drawing out of the
// window's sight, without the keys, and its picture follows each frame it draws.
TEST(WindowHost, AWidgetThatDrawsFramesIsPicturedAgainAfterEachUnderACard) {
    NativeStage stage;
    stage.host->detachNativeChild(stage.child);
    stage.attach(stage.slot, WindowHost::NativeDrawing::Frames);
    ASSERT_TRUE(settle([&] { return stage.host->windowHandle()->isExposed(); }));
    stage.child->setFocusPolicy(Qt::StrongFocus);
    stage.child->setFocus();
    const QRect inPlace = stage.child->geometry();
    ASSERT_TRUE(stage.host->isShowingNativeChild(stage.child));

    stage.layCard();
    ASSERT_TRUE(settle([&] { return !stage.slot->picture.isNull(); }));
    const auto pictured = [&](const QColor& colour) {
        const QImage& picture = stage.slot->picture;
        return !picture.isNull() && closeTo(picture.pixelColor(picture.rect().center()), colour);
    };
    EXPECT_TRUE(pictured(Qt::red));
    EXPECT_TRUE(stage.child->isVisible()) << "it draws on";
    EXPECT_FALSE(stage.child->geometry().intersects(stage.host->rect()));
    EXPECT_EQ(stage.child->size(), inPlace.size());
    EXPECT_FALSE(stage.host->isShowingNativeChild(stage.child));
    EXPECT_FALSE(stage.child->hasFocus()) << "keys typed now are the card's";

    // It draws anew: the picture follows on the window's next update.
    stage.child->colour = Qt::blue;
    stage.host->nativeChildDrew(stage.child);
    EXPECT_TRUE(settle([&] { return pictured(Qt::blue); }));

    // The card goes: the widget is back in its place and the picture gone.
    stage.card->removeFromSuperview();
    stage.dimming->removeFromSuperview();
    stage.window->updateNow();
    EXPECT_EQ(stage.child->geometry(), inPlace);
    EXPECT_TRUE(stage.host->isShowingNativeChild(stage.child));
    EXPECT_TRUE(stage.slot->picture.isNull());
    // A frame drawn while nothing covers it asks for no picture.
    stage.host->nativeChildDrew(stage.child);
    stage.window->updateNow();
    EXPECT_TRUE(stage.slot->picture.isNull());
}

// A card over the widget: the window draws a picture of it under the card and the dimming, and a
// click on the card's lowest item reaches the item.
TEST(WindowHost, ACardOverANativeChildShowsItsPictureAndTakesItsClicks) {
    NativeStage stage;
    ASSERT_TRUE(settle([&] { return stage.host->windowHandle()->isExposed(); }));
    ASSERT_TRUE(stage.child->isVisible());
    stage.layCard();
    EXPECT_TRUE(settle([&] { return stage.child->isHidden(); }));
    ASSERT_FALSE(stage.slot->picture.isNull());
    // Beside the card, under the dimming: the widget's red, dimmed.
    const QImage shown = stage.window->render();
    const qreal scale = shown.devicePixelRatio();
    EXPECT_TRUE(closeTo(shown.pixelColor((QPointF(10, 400) * scale).toPoint()),
                        QColor::fromRgbF(0.7F, 0, 0)));

    const QPointF at =
        stage.lowestItem->convertPointTo(stage.lowestItem->bounds().center(), nullptr);
    QWindow* handle = stage.host->windowHandle();
    const QPointF global = handle->mapToGlobal(at.toPoint());
    QCoreApplication::postEvent(
        handle, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        handle, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
    EXPECT_TRUE(settle([&] { return stage.lowestItem->taps() == 1; }));

    // The list makes the row again under the card (at a new width, say) and the widget moves into
    // the new one, as a web view does: the new row shows the widget as the screen showed it, not
    // the blank page of a hidden widget.
    stage.child->hide();
    stage.host->detachNativeChild(stage.child);
    stage.slot->removeFromSuperview();
    const auto again = View::make<NativeStage::Slot>(NativeStage::kSlot);
    stage.list->addSubview(again);
    stage.attach(again);
    stage.window->updateNow();
    EXPECT_TRUE(stage.child->isHidden());
    EXPECT_TRUE(closeTo(stage.window->render().pixelColor((QPointF(10, 400) * scale).toPoint()),
                        QColor::fromRgbF(0.7F, 0, 0)));

    // The card goes: the widget is back and the picture gone.
    stage.card->removeFromSuperview();
    stage.dimming->removeFromSuperview();
    stage.window->updateNow();
    EXPECT_TRUE(stage.child->isVisible());
    EXPECT_TRUE(again->picture.isNull());
}

TEST(WindowHost, KeysAndInputMethodTextReachTheFirstResponder) {
    Shown shown;
    class Editor : public View {
    public:
        using View::View;
        std::vector<QString> received;
        bool canBecomeFirstResponder() const override { return true; }
        bool keyPressed(const KeyPress& key) override {
            received.push_back(QStringLiteral("key ") + key.text);
            return true;
        }
        bool textInput(const TextInput& input) override {
            received.push_back(
                QStringLiteral("preedit '%1' commit '%2'").arg(input.preedit, input.commit));
            return true;
        }
    };
    auto editor = View::make<Editor>(QRectF(0, 0, 100, 40));
    shown.screen.root->addSubview(editor);
    EXPECT_FALSE(shown.host->inputMethodQuery(Qt::ImEnabled).toBool());
    ASSERT_TRUE(editor->becomeFirstResponder());
    EXPECT_TRUE(shown.host->inputMethodQuery(Qt::ImEnabled).toBool());

    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(shown.host.get(), &key);
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(shown.host.get(), &composing);
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("你"));
    QCoreApplication::sendEvent(shown.host.get(), &committed);
    EXPECT_EQ(editor->received,
              (std::vector<QString>{"key x", "preedit 'ni' commit ''", "preedit '' commit '你'"}));
}

// The gallery's table in a real window: a mouse drag posted through the event queue scrolls it,
// and other rows show.
TEST(WindowHost, GalleryTableScrollsUnderADragThroughTheEventQueue) {
    auto window = Window::make();
    const gallery::SampleTable sample = gallery::SampleTable::make(window->profile().size);
    window->setRootView(sample.table);
    WindowHost host(window);
    host.show();
    ASSERT_TRUE(settle([&] { return host.windowHandle()->isExposed(); }));
    const auto before = sample.table->indexPathsForVisibleRows();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front(), IndexPath({0, 0}));

    QWindow* handle = host.windowHandle();
    auto post = [&](QEvent::Type type, QPointF at, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
        QCoreApplication::postEvent(
            handle, new QMouseEvent(type, at, handle->mapToGlobal(at.toPoint()), button, buttons,
                                    Qt::NoModifier));
    };
    const qreal x = window->bounds().center().x();
    post(QEvent::MouseButtonPress, {x, 600}, Qt::LeftButton, Qt::LeftButton);
    for (qreal y = 580; y >= 100; y -= 20) {
        post(QEvent::MouseMove, {x, y}, Qt::NoButton, Qt::LeftButton);
    }
    post(QEvent::MouseButtonRelease, {x, 100}, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(settle([&] { return !window->hasActiveTouches(); }));

    EXPECT_GT(sample.table->contentOffset().y(), 400);
    const auto after = sample.table->indexPathsForVisibleRows();
    ASSERT_FALSE(after.empty());
    EXPECT_GT(after.front(), before.front());
    // What the screen shows is what the table laid out: the rows now on top are drawn there.
    const auto top = sample.table->cellForRowAtIndexPath(after.front());
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->convertRectTo(top->bounds(), nullptr).intersects(window->bounds()));
}

// Wheel notches through the event queue move the table under the pointer by a fixed distance
// each, never past its resting offsets.
TEST(WindowHost, GalleryTableScrollsUnderWheelNotches) {
    auto window = Window::make();
    const gallery::SampleTable sample = gallery::SampleTable::make(window->profile().size);
    window->setRootView(sample.table);
    WindowHost host(window);
    host.show();
    ASSERT_TRUE(settle([&] { return host.windowHandle()->isExposed(); }));
    const qreal start = sample.table->contentOffset().y();
    ASSERT_EQ(start, sample.table->minimumContentOffset().y());

    QWindow* handle = host.windowHandle();
    const QPointF at = window->bounds().center();
    auto wheel = [&](int notches) {
        for (int notch = 0; notch < std::abs(notches); ++notch) {
            const QPoint angle(0, notches > 0 ? -int(WindowHost::kWheelNotchAngle)
                                              : int(WindowHost::kWheelNotchAngle));
            QCoreApplication::postEvent(
                handle, new QWheelEvent(at, handle->mapToGlobal(at), QPoint(), angle, Qt::NoButton,
                                        Qt::NoModifier, Qt::NoScrollPhase, false));
        }
    };
    struct Case {
        const char* name;
        int notches;
        qreal expected;
    };
    const qreal top = sample.table->minimumContentOffset().y();
    const std::vector<Case> cases{
        {"three down", 3, top + 3 * WindowHost::kWheelNotchDistance},
        {"one up", -1, top + 2 * WindowHost::kWheelNotchDistance},
        {"past the top", -10, top},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        wheel(test.notches);
        ASSERT_TRUE(settle([&] { return sample.table->contentOffset().y() == test.expected; }));
    }
    // Far past the bottom it rests at the last row.
    wheel(2000);
    ASSERT_TRUE(settle([&] {
        return sample.table->contentOffset().y() == sample.table->maximumContentOffset().y();
    }));
}

// A long press on a table (a row's menu) takes the finger from the table's own drag; once the
// press is over, lifted or cancelled, the wheel scrolls the table again.
TEST(WindowHost, TheWheelScrollsATableAgainAfterALongPressOnIt) {
    auto window = Window::make();
    const gallery::SampleTable sample = gallery::SampleTable::make(window->profile().size);
    window->setRootView(sample.table);
    int pressesBegun = 0;
    sample.table->addGestureRecognizer(
        std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& press) {
            pressesBegun += press.state() == GestureRecognizerState::Began ? 1 : 0;
        }));
    WindowHost host(window);
    host.show();
    ASSERT_TRUE(settle([&] { return host.windowHandle()->isExposed(); }));

    QWindow* handle = host.windowHandle();
    const QPointF at = window->bounds().center();
    const auto mouse = [&](QEvent::Type type, Qt::MouseButtons held) {
        QCoreApplication::postEvent(handle, new QMouseEvent(type, at, handle->mapToGlobal(at),
                                                            Qt::LeftButton, held, Qt::NoModifier));
    };
    struct Case {
        const char* name;
        std::function<void()> press;
        std::function<void()> end;
    };
    // Only a finger's touch can be cancelled (by the window system, when a gesture of its own
    // takes it): the finger goes to the window as the host would send it.
    const Case cases[] = {
        {"the pointer held, then released",
         [&] { mouse(QEvent::MouseButtonPress, Qt::LeftButton); },
         [&] { mouse(QEvent::MouseButtonRelease, Qt::NoButton); }},
        {"a finger held, then its touch cancelled",
         [&] { window->sendTouch(1, TouchPhase::Began, at); },
         [&] { window->sendTouch(1, TouchPhase::Cancelled, at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int begunBefore = pressesBegun;
        c.press();
        ASSERT_TRUE(settle([&] { return window->hasActiveTouches(); }));
        Scheduler::main().advance(LongPressGestureRecognizer::kDefaultMinimumPressDuration);
        ASSERT_EQ(pressesBegun, begunBefore + 1);
        c.end();
        ASSERT_TRUE(settle([&] { return !window->hasActiveTouches(); }));

        const qreal from = sample.table->contentOffset().y();
        const QPoint down(0, -int(WindowHost::kWheelNotchAngle));
        QCoreApplication::postEvent(
            handle, new QWheelEvent(at, handle->mapToGlobal(at), QPoint(), down, Qt::NoButton,
                                    Qt::NoModifier, Qt::NoScrollPhase, false));
        EXPECT_TRUE(settle([&] {
            return sample.table->contentOffset().y() == from + WindowHost::kWheelNotchDistance;
        }));
    }
}

namespace {

// The regions the host was asked to paint.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }
};

// What the window system shows of the host, from its backing store on the offscreen platform.
QImage shownPixels(WindowHost& host) {
    return host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The window drawn whole, as the host draws it at a scale of 1.
QImage wholeRender(Window& window) {
    QImage image(window.bounds().size().toSize(), QImage::Format_RGB32);
    QPainter painter(&image);
    window.render(painter, QRegion(image.rect()));
    return image;
}

int pixelsApart(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return a.width() * a.height();
    }
    int apart = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            apart += closeTo(a.pixelColor(x, y), b.pixelColor(x, y)) ? 0 : 1;
        }
    }
    return apart;
}

}  // namespace

// A change repaints where it shows and nowhere else, and what the screen then shows is what a
// whole repaint would show: nothing stale is left where the change was.
TEST(WindowHost, AChangeRepaintsOnlyWhereItShowsAndLeavesNothingStale) {
    Shown shown;
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::Gray);
    spinner->setCenter(shown.screen.shadowPoint() + QPointF(0, 2));
    // Under the card's shadow: its tick repaints the shadow over it too.
    shown.screen.root->insertSubviewBelow(spinner, shown.screen.card.get());
    spinner->startAnimating();
    PaintRecorder recorder;
    shown.host->installEventFilter(&recorder);
    ASSERT_TRUE(settle(
        [&] { return shown.host->windowHandle()->isExposed() && !recorder.painted.isEmpty(); }));
    const auto rectOf = [](const View& view) {
        return view.convertRectTo(view.bounds(), nullptr).toAlignedRect();
    };
    struct Case {
        const char* name;
        std::function<QRect()> change;
    };
    const std::vector<Case> cases{
        {"a spinner's tick",
         [&] {
             const int phase = spinner->phase();
             Scheduler::main().advance(ActivityIndicator::kStepInterval);
             EXPECT_NE(spinner->phase(), phase);
             return rectOf(*spinner);
         }},
        {"a small view asking to be redrawn",
         [&] {
             shown.screen.checkbox->setNeedsDisplay();
             return rectOf(*shown.screen.checkbox);
         }},
        {"a view moving",
         [&] {
             const QRect before = rectOf(*shown.screen.target);
             shown.screen.target->setCenter(shown.screen.target->center() + QPointF(12, 0));
             return before.united(rectOf(*shown.screen.target));
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Whatever the window still had to paint is on screen first.
        settle([] { return true; });
        recorder.painted = QRegion();
        const QRect changed = test.change();
        ASSERT_TRUE(settle([&] { return !recorder.painted.isEmpty(); }));
        // Antialiased edges may take one pixel around the shape.
        const QRect allowed = changed.adjusted(-2, -2, 2, 2);
        EXPECT_TRUE((recorder.painted - allowed).isEmpty())
            << "painted " << recorder.painted.boundingRect().width() << "x"
            << recorder.painted.boundingRect().height() << " for a change of " << changed.width()
            << "x" << changed.height();
        EXPECT_TRUE((QRegion(changed) - recorder.painted).isEmpty());
        EXPECT_EQ(pixelsApart(shownPixels(*shown.host), wholeRender(*shown.window)), 0);
    }
}
