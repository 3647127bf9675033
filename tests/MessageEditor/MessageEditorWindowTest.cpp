#include "platform/foundation/Scheduler.h"
#include "platform/ui/animation/AnimationDriver.h"
#include "platform/ui/gesture/LongPressGestureRecognizer.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/standins/OverlayEditMenu.h"
#include "platform/ui/standins/WindowOverlay.h"
#include "platform/ui/standins/input/MemoryPasteboard.h"
#include "tests/MessageEditor/MessageEditorTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>

namespace editortest {
namespace {

// The composer in a window of the window system: run again in a real X window on a virtual X
// server, where the keys go through the window system's event queue.
class MessageEditorWindowTest : public MessageEditorTest {
protected:
    // Real events need real time: this bounds how long the window system may take, it times
    // nothing the code does.
    static constexpr int kWindowSystemTimeoutMs = platform::Scheduler::kRunUntilLimitMs;
};

TEST_F(MessageEditorWindowTest, KeysAndInputMethodTextReachTheComposerAndTheSendKeyPosts) {
    openEditor();
    platform::WindowHost host(window);
    host.show();
    ASSERT_TRUE(scheduler().runUntil(
        [&] {
            window->updateNow();
            return host.windowHandle()->isExposed();
        },
        kWindowSystemTimeoutMs));
    ASSERT_TRUE(editor->focusComposer());

    QWindow* handle = host.windowHandle();
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QCoreApplication::postEvent(handle, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        QCoreApplication::postEvent(handle,
                                    new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    };
    for (const QChar c : u"Hi "_s) {
        press(0, Qt::NoModifier, QString(c));
    }
    // An input method composes a word, then commits it.
    QCoreApplication::postEvent(&host, new QInputMethodEvent(u"ni"_s, {}));
    auto* committed = new QInputMethodEvent();
    committed->setCommitString(u"\u4f60"_s);
    QCoreApplication::postEvent(&host, committed);
    ASSERT_TRUE(scheduler().runUntil([&] { return editor->text() == u"Hi \u4f60"_s; },
                                     kWindowSystemTimeoutMs))
        << editor->text().toStdString();
    EXPECT_TRUE(editor->sendButton()->isEnabled());

    // Control+Return sends what shows.
    press(Qt::Key_Return, Qt::ControlModifier, u"\r"_s);
    const QJsonObject body = nthStore(1);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"Hi \u4f60"_s);
    EXPECT_EQ(editor->text(), u""_s);
}

// The composer's edit menu, through the window: a right-click, or a finger held, on the selected
// words shows it with Cut, Copy and Paste; Paste clicked on the menu's bar pastes over them.
TEST_F(MessageEditorWindowTest, ARightClickOrAHeldFingerShowsTheEditMenuWhosePastePastes) {
    openEditor();
    platform::WindowHost host(window);
    host.show();
    ASSERT_TRUE(scheduler().runUntil(
        [&] {
            window->updateNow();
            return host.windowHandle()->isExposed();
        },
        kWindowSystemTimeoutMs));
    const auto pasteboard = std::make_shared<platform::MemoryPasteboard>();
    platform::Pasteboard::setGeneral(pasteboard);
    pasteboard->setString(u"pasted"_s);
    const auto edit =
        std::dynamic_pointer_cast<platform::OverlayEditMenu>(platform::EditMenu::shared());
    ASSERT_TRUE(edit);

    QWindow* handle = host.windowHandle();
    const auto deliver = [&] {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            scheduler().runPending();
        }
    };
    const auto click = [&](QPointF at, Qt::MouseButton button) {
        const QPointF global = handle->mapToGlobal(at);
        QCoreApplication::postEvent(handle, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                            button, button, Qt::NoModifier));
        QCoreApplication::postEvent(handle, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                            button, Qt::NoButton, Qt::NoModifier));
        deliver();
    };
    const auto text = editor->textView();
    // Where a caret before `position` shows, in window points.
    const auto pointAt = [&](int position) {
        const platform::TextRange kept = text->selectedRange();
        text->setSelectedRange({position, 0});
        const QPointF at = text->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center();
        text->setSelectedRange(kept);
        return at;
    };
    struct Case {
        const char* name;
        std::function<void(QPointF)> show;
    };
    const Case cases[] = {
        {"right-clicked", [&](QPointF at) { click(at, Qt::RightButton); }},
        {"held by a finger",
         [&](QPointF at) {
             window->sendTouch(1, platform::TouchPhase::Began, at);
             scheduler().advance(
                 platform::LongPressGestureRecognizer::kDefaultMinimumPressDuration);
             window->sendTouch(1, platform::TouchPhase::Ended, at);
             deliver();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->setText(u"Hi there"_s);
        ASSERT_TRUE(editor->focusComposer());
        text->setSelectedRange({3, 5});
        window->updateNow();
        c.show(pointAt(5));
        ASSERT_TRUE(edit->isMenuVisible());
        QStringList titles;
        for (const auto& item : edit->shownItems()) {
            titles << item.title;
        }
        EXPECT_TRUE(titles.contains(u"Cut"_s) && titles.contains(u"Copy"_s))
            << titles.join(u", "_s).toStdString();
        const auto paste = titles.indexOf(u"Paste"_s);
        ASSERT_GE(paste, 0) << titles.join(u", "_s).toStdString();

        // The bar fades in before it takes clicks.
        scheduler().advance(platform::WindowOverlay::kFadeDuration +
                            platform::AnimationDriver::kFrameInterval);
        window->updateNow();
        const auto& button = edit->bar()->subviews().at(std::size_t(paste));
        click(button->convertPointTo(button->bounds().center(), nullptr), Qt::LeftButton);
        EXPECT_FALSE(edit->isMenuVisible());
        EXPECT_EQ(editor->text(), u"Hi pasted"_s);
    }
    platform::Pasteboard::setGeneral(nullptr);
}

}  // namespace
}  // namespace editortest
