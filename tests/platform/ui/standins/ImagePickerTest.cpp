/*
 * Tests a grid image picker over a temporary folder that stands for the photo library, and checks
 * how the picker factory chooses between pickers. Each fixture test fills that folder with two
 * solid-colour PNGs and a text file named as an MP4, all dated before the scheduler's virtual
 * start. It then points the shared PhotoLibrary at the folder and hands the picker a recording
 * delegate. A tap sends a touch that begins and ends at a view's centre, then drains the main
 * scheduler so that the delegate's callbacks have run before the test checks them. The library
 * tests expect tiles only after the scheduler has run once past present.
 */
#include "platform/foundation/Scheduler.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/standins/FakeImagePicker.h"
#include "platform/ui/standins/GridImagePicker.h"
#include "platform/ui/view/Window.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "tests/platform/ui/HostKeys.h"
#include "tests/platform/ui/standins/PresentingWindow.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Keeps every PickedMedia the picker hands over and counts cancels, so a test can check both after
// a tap or a key press.
class RecordingPickerDelegate : public ImagePickerDelegate {
public:
    void didFinishPicking(ImagePicker&, const PickedMedia& media) override {
        picked.push_back(media);
    }
    void didCancel(ImagePicker&) override { ++cancels; }

    std::vector<PickedMedia> picked;
    int cancels = 0;
};

// Writes a file into `folder` dated `minutesAgo` before the tests' clock starts.
void writeFile(const QString& folder, const QString& name, const QByteArray& bytes,
               int minutesAgo) {
    // Makes the folder if it is missing, so the camera test can write into a folder it has just
    // made.
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Written out before the date is set, or the close would date it now.
    file.flush();
    // The file's time is the virtual start minus 60 × minutesAgo seconds: old.png at 30 lands 1800
    // s back and new.png at 10 lands 600 s back, which gives the order new, old. The 60LL keeps
    // the product in 64 bits.
    file.setFileTime(Scheduler::defaultVirtualStart().addSecs(-60LL * minutesAgo),
                     QFileDevice::FileModificationTime);
}

// A picture of known size and colour, so a picked image can be checked by its size and its first
// pixel.
QByteArray png(QSize size, QColor colour) {
    return zvtest::solidImageBytes(size, colour);
}

class ImagePickerTest : public ::testing::Test {
protected:
    // The three ages 30, 20 and 10 put the clip between the two pictures, so it takes the middle
    // tile whenever videos are listed.
    void SetUp() override {
        library = zvtest::makeTempDir(QStringLiteral("library"));
        PhotoLibrary::shared().setDirectory(library);
        writeFile(library, QStringLiteral("old.png"), png({40, 30}, Qt::red), 30);
        writeFile(library, QStringLiteral("clip.mp4"), "not really a film", 20);
        writeFile(library, QStringLiteral("new.png"), png({20, 50}, Qt::blue), 10);
        picker->setDelegate(delegate);
    }
    // The window is brought up to date before the tile's position is read, so the touch lands
    // where the tile is laid out now.
    void tap(const View& view) {
        window->updateNow();
        const QPointF at = view.convertRectTo(view.bounds(), nullptr).center();
        window->sendTouch(0, TouchPhase::Began, at);
        window->sendTouch(0, TouchPhase::Ended, at);
        Scheduler::main().runPending();
    }

    QString library;
    // Members are set up in the order they are declared, and window and root are copied out of
    // presenting, so presenting must stay above them.
    PresentingWindow presenting;
    std::shared_ptr<Window> window = presenting.window;
    std::shared_ptr<View> root = presenting.root;
    std::shared_ptr<GridImagePicker> picker = std::make_shared<GridImagePicker>();
    std::shared_ptr<RecordingPickerDelegate> delegate = std::make_shared<RecordingPickerDelegate>();
};

TEST_F(ImagePickerTest, ATapOnATileHandsOverThatFileOfTheLibrary) {
    ASSERT_TRUE(ImagePicker::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    ASSERT_TRUE(picker->present(*root, false));
    // A picker that is already presented refuses a second present.
    EXPECT_FALSE(picker->present(*root, false));
    EXPECT_TRUE(picker->tiles().empty());
    Scheduler::main().runPending();

    // Pictures only, newest first.
    ASSERT_EQ(picker->items().size(), 2u);
    ASSERT_EQ(picker->tiles().size(), 2u);
    EXPECT_EQ(picker->items()[0]->defaultRepresentation()->filename(), QStringLiteral("new.png"));
    // Tile 1 is the older picture, old.png, which is why the test expects 40 × 30 and red.
    tap(*picker->tiles()[1]);
    ASSERT_EQ(delegate->picked.size(), 1u);
    const PickedMedia& media = delegate->picked[0];
    EXPECT_EQ(media.mediaType, PickedMedia::kImageType);
    EXPECT_EQ(media.referenceUrl, picker->items()[1]->url());
    EXPECT_EQ(media.originalImage.size(), QSize(40, 30));
    EXPECT_EQ(media.originalImage.pixelColor(0, 0), QColor(Qt::red));
    // It is the delegate that takes the picker away.
    EXPECT_TRUE(picker->isPresented());

    bool gone = false;
    // The completion runs only once the animations are finished, so gone stays false until the
    // next line.
    picker->dismiss(true, [&] { gone = true; });
    PresentingWindow::finishAnimations();
    EXPECT_TRUE(gone);
    EXPECT_EQ(picker->page()->window(), nullptr);
    // A dismissed picker no longer picks by index.
    EXPECT_FALSE(picker->pickItem(0));
}

TEST_F(ImagePickerTest, WithVideosTheGridHoldsThemAndAPickedVideoHasNoPicture) {
    // Taking every media type the library offers lets the MP4-named file in as a third tile.
    picker->setMediaTypes(ImagePicker::availableMediaTypes(ImagePickerSourceType::PhotoLibrary));
    ASSERT_TRUE(picker->present(*root, false));
    Scheduler::main().runPending();
    ASSERT_EQ(picker->tiles().size(), 3u);
    // Tile 1 is clip.mp4, dated 20 minutes back, between the two pictures.
    tap(*picker->tiles()[1]);
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0].mediaType, PickedMedia::kMovieType);
    EXPECT_TRUE(delegate->picked[0].originalImage.isNull());
    EXPECT_TRUE(delegate->picked[0].referenceUrl.toString().startsWith("assets-library:"));
}

TEST_F(ImagePickerTest, CancelAndALibraryWithoutAccessPickNothing) {
    // With access denied, present still succeeds, but the picker shows no tiles and reports the
    // denial.
    PhotoLibrary::shared().setAuthorizationStatus(PhotoLibraryAuthorizationStatus::Denied);
    ASSERT_TRUE(picker->present(*root, false));
    Scheduler::main().runPending();
    EXPECT_TRUE(picker->accessDenied());
    EXPECT_TRUE(picker->tiles().empty());
    EXPECT_FALSE(picker->pickItem(0));
    // The page's button acts as Cancel; the delegate does not dismiss the picker.
    tap(*picker->page()->button());
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_TRUE(delegate->picked.empty());

    // The back keys, through the window's host, are its Cancel.
    WindowHost host(window);
    // Each pass dismisses first, because the picker is still up after the last cancel and present
    // would refuse. The count is read before the key is pressed, so each key must add exactly one
    // cancel.
    for (const auto& key : hostkeys::kBackKeys) {
        SCOPED_TRACE(key.name);
        picker->dismiss(false);
        PresentingWindow::finishAnimations();
        const int cancels = delegate->cancels;
        ASSERT_TRUE(picker->present(*root, false));
        PresentingWindow::finishAnimations();
        hostkeys::press(host, key.key, key.modifiers);
        Scheduler::main().runPending();
        EXPECT_EQ(delegate->cancels, cancels + 1);
        EXPECT_TRUE(delegate->picked.empty());
    }
}

TEST_F(ImagePickerTest, TheCameraIsAFolderAndItsPhotoComesWithoutALibraryUrl) {
    const QString camera = zvtest::makeTempDir(QStringLiteral("camera"));
    ImagePicker::setCameraDirectory(camera);
    // While the camera folder holds no picture, the camera source is unavailable and present
    // fails.
    EXPECT_FALSE(ImagePicker::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    picker->setSourceType(ImagePickerSourceType::Camera);
    EXPECT_FALSE(picker->present(*root, false));

    writeFile(camera, QStringLiteral("a.png"), png({8, 6}, Qt::green), 5);
    writeFile(camera, QStringLiteral("notes.txt"), "not a picture", 1);
    EXPECT_TRUE(ImagePicker::isCameraDeviceAvailable(ImagePickerCameraDevice::Rear));
    EXPECT_FALSE(ImagePicker::isCameraDeviceAvailable(ImagePickerCameraDevice::Front));
    EXPECT_EQ(ImagePicker::availableMediaTypes(ImagePickerSourceType::Camera),
              QStringList{PickedMedia::kImageType});
    // Unlike the library, the camera's tiles are expected right after present, with no scheduler
    // run; notes.txt gives no tile.
    ASSERT_TRUE(picker->present(*root, false));
    ASSERT_EQ(picker->tiles().size(), 1u);
    tap(*picker->tiles()[0]);
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_TRUE(delegate->picked[0].referenceUrl.isEmpty());
    EXPECT_EQ(delegate->picked[0].originalImage.size(), QSize(8, 6));
    EXPECT_EQ(delegate->picked[0].metadata.value("Orientation").toInt(), 1);
}

TEST(ImagePickerFactory, ScreensGetTheInstalledPickerAndTheDrawingOneWithout) {
    // With no factory set, create yields the grid picker; once a factory is set, create uses it.
    EXPECT_TRUE(std::dynamic_pointer_cast<GridImagePicker>(ImagePicker::create()));
    ImagePicker::setFactory([] { return std::make_shared<FakeImagePicker>(); });
    const auto fake = std::dynamic_pointer_cast<FakeImagePicker>(ImagePicker::create());
    ASSERT_TRUE(fake);
    // Presented like the real one, over an empty library.
    QDir().mkpath(PhotoLibrary::shared().directory());
    PresentingWindow presenting;
    ASSERT_TRUE(fake->present(*presenting.root, false));
    EXPECT_EQ(fake->appearCount(), 1);
    EXPECT_EQ(presenting.controller->presentedViewController(), fake);
    fake->dismiss(false);
    EXPECT_FALSE(fake->isPresented());
}

}  // namespace
}  // namespace platform
