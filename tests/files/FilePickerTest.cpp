/*
 * Tests the file picker's attachment flow over fake media folders: which menu options appear, how
 * library pictures pass through the previewer while videos skip it, how camera photos are named
 * without overwriting, how a failed copy is reported, and how the tablet popover and back keys
 * behave. The fixture points the fake photo library and camera at fresh temporary folders, builds
 * menus whose callback collects picked URLs in `picked`, and drives time through the scheduler so
 * presentations finish. Tests watch the open pick through ZVFilePicker::current(), and TearDown
 * dismisses any pick still open before the fake media goes.
 */
#include "files/pickers/ZVFilePicker.h"

#include "tests/files/FileViewTestSupport.h"

#include "ZelvoKit/model/ZVMessageQueue.h"
#include "files/page/ZVFilesViewController.h"
#include "files/pickers/ZVImagePreviewer.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controllers/popover/PopoverController.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/standins/FakeImagePicker.h"
#include "platform/ui/view/Window.h"
#include "tests/files/FailedPickSupport.h"
#include "tests/platform/media/FakeMediaSupport.h"
#include "tests/platform/ui/HostKeys.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVActionMenuButton.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <string>

namespace {

using namespace Qt::Literals::StringLiterals;

class FilePickerTest : public filetest::FileViewTest {
protected:
    void SetUp() override {
        FileViewTest::SetUp();
        library = zvtest::makeTempDir(u"library"_s);
        camera = zvtest::makeTempDir(u"camera"_s);
        // Installed before any menu is made: the options a menu offers follow what these two
        // folders hold.
        mediatest::useFakeMedia(library, camera);
        // Pushed pages are counted against this controller's stack.
        navigation = globals().rightNavigationController();
        ASSERT_TRUE(navigation);
    }
    void TearDown() override {
        // Dismissed first so a failed test leaves no open pick for the next one.
        if (const auto open = ZVFilePicker::current()) {
            open->dismiss();
        }
        mediatest::dropFakeMedia();
        FileViewTest::TearDown();
    }

    std::shared_ptr<ZVActionMenu> menu() {
        // Every URL handed on lands in `picked`, which tests count to tell a pick from a cancel.
        auto made =
            ZVFilePicker::menuOnFilePicked([this](const QUrl& url) { picked << url; }, false);
        made->setPointAtView(navigation->topViewController()->view());
        return made;
    }
    static QStringList titles(const ZVActionMenu& menu) {
        QStringList found;
        for (const auto& action : menu.actions()) {
            found << action->title();
        }
        return found;
    }
    static void choose(const ZVActionMenu& menu, const QString& title) {
        for (const auto& action : menu.actions()) {
            if (action->title() == title) {
                // Runs the option's action directly instead of tapping it; a title with no option
                // records a failure and runs nothing.
                dynamic_cast<ZVActionMenuButton&>(*action).action()();
                return;
            }
        }
        ADD_FAILURE() << "no option " << title.toStdString();
    }
    // Lets the presentations and pushes run their course.
    void settle() {
        // Lays out, advances the scheduler by kTransitions so transitions complete, then lays out
        // what they presented.
        globals().window()->updateNow();
        scheduler().advance(kTransitions);
        globals().window()->updateNow();
    }
    static constexpr double kTransitions = 1;

    // The picker shown, its items read.
    std::shared_ptr<platform::ImagePicker> shownPicker(std::size_t items) {
        settle();
        const auto open = ZVFilePicker::current();
        EXPECT_TRUE(open);
        const auto picker = open ? open->imagePickerController() : nullptr;
        EXPECT_TRUE(picker && picker->isPresented());
        // Items arrive as the scheduler runs, so it waits for the expected count; EXPECT rather
        // than ASSERT still returns the picker on a mismatch.
        EXPECT_TRUE(
            scheduler().runUntil([&] { return picker && picker->items().size() == items; }));
        return picker;
    }
    // The index of the library's item of that type.
    static int indexOf(const platform::ImagePicker& picker, platform::AssetType type) {
        // The first item of the type; -1 when none, which callers reject with ASSERT_GE.
        for (std::size_t i = 0; i < picker.items().size(); ++i) {
            if (picker.items()[i]->type() == type) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    QString library;
    QString camera;
    std::shared_ptr<platform::NavigationController> navigation;
    QList<QUrl> picked;
};

TEST_F(FilePickerTest, TheMenuOffersOnlyWhatCanComeToSomething) {
    // An empty library and no camera: the library alone.
    EXPECT_EQ(titles(*menu()), QStringList{u"Choose from library"_s});
    // So is a library whose folder is not made yet, as on a new desktop.
    platform::PhotoLibrary::shared().setDirectory(QDir(library).filePath(u"not-yet"_s));
    EXPECT_EQ(titles(*menu()), QStringList{u"Choose from library"_s});
    // Pointed back at the temp folder so the files written next are what the menu sees.
    platform::PhotoLibrary::shared().setDirectory(library);

    // A camera picture and a library picture bring in Take photo and Use last photo taken, ahead
    // of the library option.
    mediatest::writeMediaFile(camera, u"view.jpg"_s,
                              zvtest::solidImageBytes({8, 8}, Qt::gray, "JPEG"));
    mediatest::writeMediaFile(library, u"IMG_1.jpg"_s,
                              zvtest::solidImageBytes({8, 8}, Qt::red, "JPEG"));
    EXPECT_EQ(titles(*menu()),
              (QStringList{u"Take photo"_s, u"Use last photo taken"_s, u"Choose from library"_s}));

    // The data model's attachment menu is this one now.
    EXPECT_TRUE(session_->pickFileWithCompletion([](std::shared_ptr<File>) {}, false, {}));
}

TEST_F(FilePickerTest, ALibraryPictureIsConfirmedInThePreviewerAVideoGoesAtOnce) {
    // A PNG and a file named .mp4 give the library two items, one of each type; the film's bytes
    // need not be a real film.
    mediatest::writeMediaFile(library, u"IMG_1.png"_s, zvtest::solidImageBytes({20, 10}, Qt::red));
    mediatest::writeMediaFile(library, u"clip.mp4"_s, "not really a film");
    const std::size_t depth = navigation->viewControllers().size();
    const auto options = menu();
    choose(*options, u"Choose from library"_s);
    auto picker = shownPicker(2);
    const int image = indexOf(*picker, platform::AssetType::Photo);
    const int video = indexOf(*picker, platform::AssetType::Video);
    ASSERT_GE(image, 0);
    ASSERT_GE(video, 0);

    // The picture waits for Select; Cancel goes back to the picker.
    ASSERT_TRUE(picker->pickItem(image));
    settle();
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_FALSE(picker->isPresented());
    ASSERT_EQ(navigation->viewControllers().size(), depth + 1);
    auto previewer = ZVFilePicker::current()->previewer();
    ASSERT_TRUE(previewer);
    EXPECT_EQ(navigation->topViewController(), previewer.get());
    // Cancel pops the previewer and presents the picker again with the same items.
    previewer->cancelTapped();
    settle();
    EXPECT_EQ(navigation->viewControllers().size(), depth);
    EXPECT_TRUE(picker->isPresented());
    EXPECT_TRUE(picked.isEmpty());

    ASSERT_TRUE(picker->pickItem(image));
    settle();
    previewer = ZVFilePicker::current()->previewer();
    ASSERT_TRUE(previewer);
    const QUrl photoUrl = previewer->url();
    // Select hands on exactly the previewer's URL, a photo-library URL, and ends the pick.
    previewer->selectTapped();
    settle();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0], photoUrl);
    EXPECT_TRUE(platform::PhotoLibrary::isAssetsLibraryURL(picked[0]));
    EXPECT_FALSE(ZVFilePicker::current());
    EXPECT_EQ(navigation->viewControllers().size(), depth);

    // A video skips the previewer.
    choose(*menu(), u"Choose from library"_s);
    picker = shownPicker(2);
    // The video goes straight to `picked` with no previewer pushed, so the stack depth is
    // unchanged.
    ASSERT_TRUE(picker->pickItem(video));
    settle();
    ASSERT_EQ(picked.size(), 2);
    EXPECT_NE(picked[1], photoUrl);
    EXPECT_FALSE(picker->isPresented());
    EXPECT_EQ(navigation->viewControllers().size(), depth);
    EXPECT_FALSE(ZVFilePicker::current());
}

// A photo whose name is taken (one a moment or twelve hours earlier) never replaces that file.
TEST_F(FilePickerTest, ACameraPhotoNeverReplacesAnEarlierOne) {
    mediatest::writeMediaFile(camera, u"view.jpg"_s,
                              zvtest::solidImageBytes({16, 12}, Qt::blue, "JPEG"));
    choose(*menu(), u"Take photo"_s);
    settle();
    auto picker = ZVFilePicker::current()->imagePickerController();
    ASSERT_TRUE(picker->isPresented());
    EXPECT_EQ(picker->sourceType(), platform::ImagePickerSourceType::Camera);
    const QString caches = platform::Paths::cachesDirectory();
    // The name the camera photo would get now, written into caches first so the new photo finds it
    // taken.
    const QString name = ZVFilePicker::photoFileName(scheduler().currentDate());
    mediatest::writeMediaFile(caches, name, "an earlier photo");
    ASSERT_TRUE(picker->takePicture());
    settle();
    EXPECT_FALSE(picker->isPresented());
    EXPECT_FALSE(ZVFilePicker::current());
    ASSERT_EQ(picked.size(), 1);
    // The clash adds a suffix before the extension: chopped(4) drops ".jpg", so "Photo X.jpg" is
    // expected as "Photo X 2.jpg".
    EXPECT_EQ(picked[0].toLocalFile(), QDir(caches).filePath(name.chopped(4) + u" 2.jpg"_s));
    QFile earlier(QDir(caches).filePath(name));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // The earlier file keeps its bytes, and the new one is the camera's 16x12 JPEG.
    EXPECT_EQ(earlier.readAll(), QByteArray("an earlier photo"));
    EXPECT_EQ(QImage(picked[0].toLocalFile()).size(), QSize(16, 12));

    // A second photo: a file of its own.
    choose(*menu(), u"Take photo"_s);
    settle();
    picker = ZVFilePicker::current()->imagePickerController();
    ASSERT_TRUE(picker->takePicture());
    settle();
    ASSERT_EQ(picked.size(), 2);
    // The second photo gets a different path from the first.
    EXPECT_NE(picked[1], picked[0]);
    EXPECT_EQ(QImage(picked[1].toLocalFile()).size(), QSize(16, 12));
}

// A photo picked through a conversation's Files page whose copy cannot be made posts nothing; the
// user is told why.
TEST_F(FilePickerTest, APickOnTheFilesPageWhoseCopyCannotBeMadeShowsWhyAndPostsNothing) {
    const QString id = emulator.addConversation(u"Plans"_s, {session_->sessionId()});
    // The conversation is made postable and streamed to the session, which must reach the stream's
    // end before the conversation can be looked up.
    QJsonObject record = *emulator.conversationRecord(id);
    record.insert(u"can_post"_s, true);
    emulator.appendEvent(session_->sessionId(), record);
    ASSERT_TRUE(waitForStreamEnd(session_));
    const auto conversation = session_->conversationFromId(id);
    ASSERT_TRUE(conversation);
    const auto page =
        ZVConversationTableViewController::create<ZVFilesViewController>(conversation, 3);
    navigation->pushViewController(page, false);
    settle();
    // From here the camera holds a picture and the session's Uploads path is a plain file, so the
    // copy cannot be made; undone when photo leaves scope.
    picktest::UncopiedPhoto photo(session_->sessionId());

    // The page's New button, tapped where the bar draws it.
    const auto window = globals().window();
    window->updateNow();
    auto& bar = navigation->navigationBar();
    bool tapped = false;
    // The bar's item frames locate the New button, and the touch goes in window coordinates; if
    // the button is not in the bar, tapped stays false.
    for (const auto& [item, frame] : bar.itemFrames()) {
        if (item && item == page->newButton()) {
            const QPointF at = bar.convertPointTo(frame.center(), nullptr);
            window->sendTouch(1, platform::TouchPhase::Began, at);
            window->sendTouch(1, platform::TouchPhase::Ended, at);
            tapped = true;
        }
    }
    ASSERT_TRUE(tapped);
    photo.takeFromMenu(*window);
    picktest::expectPhotoNotAttached();
    const auto queue = conversation->messageQueue(false);
    // No queue at all, or an empty one: nothing was posted.
    EXPECT_TRUE(!queue || queue->count() == 0);
}

TEST_F(FilePickerTest, ThePhotoNameCountsHoursOnTwelve) {
    const struct {
        QTime time;
        const char16_t* name;
    } cases[] = {
        {QTime(0, 30, 5), u"Photo 0704-123005.jpg"},
        {QTime(9, 2, 0), u"Photo 0704-090200.jpg"},
        {QTime(12, 0, 0), u"Photo 0704-120000.jpg"},
        {QTime(13, 5, 9), u"Photo 0704-010509.jpg"},
    };
    // Hours map onto 1 to 12: 0:30:05 gives 12 as in 123005, 13:05:09 gives 01, 12:00:00 stays 12
    // and 9:02 stays 09; minutes and seconds are unchanged.
    for (const auto& c : cases) {
        const QDateTime local(QDate(2026, 7, 4), c.time, Qt::LocalTime);
        EXPECT_EQ(ZVFilePicker::photoFileName(local), QString::fromUtf16(c.name));
    }
}

TEST_F(FilePickerTest, TheLastPhotoGoesWithoutAnInterfaceAndAnEmptyLibraryGivesNothing) {
    // With an empty library the newest-photo lookup hands on nothing, even after pending work
    // runs.
    ZVFilePicker::getNewestPhoto(nullptr, [this](const QUrl& url) { picked << url; });
    scheduler().runPending();
    EXPECT_TRUE(picked.isEmpty());

    mediatest::writeMediaFile(library, u"IMG_1.jpg"_s,
                              zvtest::solidImageBytes({8, 8}, Qt::red, "JPEG"));
    // The option fetches the newest photo with no picker shown, so no pick is current when the URL
    // arrives.
    choose(*menu(), u"Use last photo taken"_s);
    ASSERT_TRUE(scheduler().runUntil([&] { return !picked.isEmpty(); }));
    EXPECT_TRUE(platform::PhotoLibrary::isAssetsLibraryURL(picked[0]));
    EXPECT_FALSE(ZVFilePicker::current());
}

// On a tablet the picker shows in a popover at the anchor, and the confirmation takes its place
// there; nothing is pushed on the navigation.
TEST_F(FilePickerTest, OnATabletThePickerAndItsConfirmationShareOnePopover) {
    // Switched to tablet here and back to phone at the test's end.
    platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
    mediatest::writeMediaFile(library, u"IMG_1.png"_s, zvtest::solidImageBytes({20, 10}, Qt::red));
    const std::size_t depth = navigation->viewControllers().size();
    choose(*menu(), u"Choose from library"_s);
    settle();
    const auto open = ZVFilePicker::current();
    ASSERT_TRUE(open);
    const auto popover = open->popover();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    const auto picker = open->imagePickerController();
    // The picker is the popover's content, not presented on its own.
    EXPECT_EQ(popover->contentViewController(), picker);
    EXPECT_FALSE(picker->isPresented());
    ASSERT_TRUE(scheduler().runUntil([&] { return picker->items().size() == 1; }));

    ASSERT_TRUE(picker->pickItem(0));
    settle();
    auto previewer = open->previewer();
    ASSERT_TRUE(previewer);
    // The previewer replaces the picker inside the same popover, and the navigation stack keeps
    // its depth.
    EXPECT_EQ(popover->contentViewController(), previewer);
    EXPECT_EQ(navigation->viewControllers().size(), depth);
    previewer->cancelTapped();
    settle();
    EXPECT_EQ(popover->contentViewController(), picker);
    EXPECT_TRUE(picked.isEmpty());

    ASSERT_TRUE(picker->pickItem(0));
    settle();
    previewer = open->previewer();
    ASSERT_TRUE(previewer);
    previewer->selectTapped();
    settle();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_TRUE(platform::PhotoLibrary::isAssetsLibraryURL(picked[0]));
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(ZVFilePicker::current());

    // A touch outside the popover ends the pick, handing nothing on.
    choose(*menu(), u"Choose from library"_s);
    settle();
    const auto again = ZVFilePicker::current();
    ASSERT_TRUE(again && again->popover());
    const auto window = globals().window();
    const QRectF shown = again->popover()->popoverFrame();
    // A point at y 1 above the popover when there is room, else near the window's bottom-left
    // corner.
    const QPointF outside = shown.top() > 1 ? QPointF(shown.center().x(), 1)
                                            : QPointF(1, window->bounds().bottom() - 1);
    ASSERT_FALSE(shown.contains(outside));
    window->sendTouch(1, platform::TouchPhase::Began, outside);
    window->sendTouch(1, platform::TouchPhase::Ended, outside);
    settle();
    EXPECT_FALSE(ZVFilePicker::current());
    // Dismissal hands on nothing: picked still holds only the earlier pick.
    EXPECT_EQ(picked.size(), 1);
    platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
}

// On the picture's page a back key, through the window's host, goes back to the grid as the page's
// Cancel does, on a phone and in a tablet's popover alike; the pick goes on from there.
TEST_F(FilePickerTest, ABackKeyOnThePicturesPageGoesBackToTheGrid) {
    mediatest::writeMediaFile(library, u"IMG_1.png"_s, zvtest::solidImageBytes({20, 10}, Qt::red));
    // Keys reach the window through this host, as they would from the platform.
    platform::WindowHost host(globals().window());
    const std::size_t depth = navigation->viewControllers().size();
    // The screen under the picker has a field with the keyboard, as the composer has: the back
    // keys are the picker's, not the field's (Alt+Left would move its caret).
    const auto field = std::make_shared<platform::TextField>(QRectF(10, 10, 200, 30));
    navigation->topViewController()->view()->addSubview(field);
    field->setText(u"typed"_s);
    // Every back key, first on a phone and then in a tablet popover; each round opens a new pick
    // and dismisses it at the end.
    for (const bool tablet : {false, true}) {
        platform::Application::shared().setUserInterfaceIdiom(
            tablet ? platform::UserInterfaceIdiom::Pad : platform::UserInterfaceIdiom::Phone);
        for (const auto& key : hostkeys::kBackKeys) {
            SCOPED_TRACE(std::string(tablet ? "tablet, " : "phone, ") + key.name);
            // The field holds the keyboard when the pick opens, as the composer's field would.
            ASSERT_TRUE(field->becomeFirstResponder());
            const platform::TextRange caret{5, 0};
            field->setSelectedRange(caret);
            choose(*menu(), u"Choose from library"_s);
            settle();
            const auto open = ZVFilePicker::current();
            ASSERT_TRUE(open);
            const auto picker = open->imagePickerController();
            ASSERT_TRUE(scheduler().runUntil([&] { return picker->items().size() == 1; }));
            ASSERT_TRUE(picker->pickItem(0));
            settle();
            ASSERT_TRUE(open->previewer());

            // After the key, the same pick must still be open with no previewer, the picker back
            // in the popover or presented, and nothing picked.
            hostkeys::press(host, key.key, key.modifiers);
            settle();
            EXPECT_EQ(field->selectedRange(), caret) << "the field behind took the key";
            EXPECT_EQ(ZVFilePicker::current(), open) << "the pick goes on";
            EXPECT_FALSE(open->previewer());
            if (tablet) {
                ASSERT_TRUE(open->popover());
                EXPECT_TRUE(open->popover()->isPopoverVisible());
                EXPECT_EQ(open->popover()->contentViewController(), picker);
            } else {
                EXPECT_TRUE(picker->isPresented());
            }
            EXPECT_EQ(navigation->viewControllers().size(), depth);
            EXPECT_TRUE(picked.isEmpty());
            // Ended here so the next round opens a fresh pick.
            open->dismiss();
            settle();
        }
    }
    field->removeFromSuperview();
    // Left as phone for the tests that follow.
    platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
}

}  // namespace
