/*
 * Tests the image previewer and the document viewer's choice between that previewer, the system
 * preview and an alert. Each previewer is pushed without animation onto the right navigation
 * controller by the fixture's push, which then runs the scheduler until the activity indicator
 * stops, so every test starts with the picture or its error already laid out. A counting delegate
 * records taps on the button bar. One test swaps the document viewer factory for fakes, and
 * TearDown puts back the empty factory so later tests never reach that test's local vector.
 */
#include "files/pickers/ZVImagePreviewer.h"

#include "tests/files/FileViewTestSupport.h"

#include "files/pickers/ZVDocumentViewer.h"
#include "files/pickers/ZVImagePreviewerDelegate.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/standins/FakeDocumentViewer.h"
#include "platform/ui/view/Window.h"
#include "tests/ZelvoKit/support/GifEncoder.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/widgets/ZVAnimatedImageView.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace {

using namespace Qt::Literals::StringLiterals;

// Longer than a navigation's pop animation.
constexpr double kPastPop = 1.0;

// Counts each callback separately, so a test can check that one tap reached exactly one method.
struct CountingPreviewerDelegate : ZVImagePreviewerDelegate {
    void sendPressed() override { ++sends; }
    void cancelPressed() override { ++cancels; }
    int sends = 0;
    int cancels = 0;
};

// The folder and its parents are created first. A failed open is recorded as a test failure, but
// the path is still returned, so the caller goes on. The bytes reach disk when the QFile closes as
// the function returns.
QString writeTestFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

class ImagePreviewerTest : public filetest::FileViewTest {
protected:
    void SetUp() override {
        FileViewTest::SetUp();
        navigation = globals().rightNavigationController();
        ASSERT_TRUE(navigation);
        // The alert manager needs the test window as its key window; the last test reads the alert
        // it puts up.
        ZVAlertViewManager::alertViewManager().setKeyWindow(globals().window());
    }
    void TearDown() override {
        // The factory installed in TheViewerPicksTheWayToShowEachFile captures a vector that no
        // longer exists after that test, so it must not outlive it.
        platform::DocumentViewer::setFactory({});
        FileViewTest::TearDown();
    }
    // Pushes the previewer and waits until its picture or its failure is in.
    std::shared_ptr<ZVImagePreviewer> push(const QUrl& url,
                                           const std::shared_ptr<ZVImagePreviewerDelegate>& d) {
        // A null delegate is allowed; the GIF and error tests pass one.
        auto previewer = std::make_shared<ZVImagePreviewer>(url, d);
        navigation->pushViewController(previewer, false);
        globals().window()->updateNow();
        // The indicator stops both when the picture loads and when the load fails (the
        // unreadable-URL test checks the latter), so this wait ends either way.
        EXPECT_TRUE(
            scheduler().runUntil([&] { return !previewer->activityIndicator()->isAnimating(); }));
        // Lays out again, now with the image view or the error label in place.
        globals().window()->updateNow();
        return previewer;
    }

    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(ImagePreviewerTest, ASmallPictureGrowsToFitBehindTheButtonBar) {
    const QString path = writeTestFile(zvtest::makeTempDir(u"previews"_s), u"tiny.png"_s,
                                       zvtest::solidImageBytes(QSize(40, 20), Qt::red));
    const auto delegate = std::make_shared<CountingPreviewerDelegate>();
    const auto previewer = push(QUrl::fromLocalFile(path), delegate);

    const QRectF bounds = previewer->view()->bounds();
    EXPECT_EQ(previewer->view()->backgroundColor(), QColor(Qt::black));
    EXPECT_EQ(previewer->title(), u"tiny.png"_s);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    const QRectF image = previewer->imageView()->frame();
    // The 40x20 picture is scaled up to the full width and keeps its 2:1 ratio. On a 320-wide view
    // it becomes 320x160, centred vertically, so its lower part lies behind the bar.
    EXPECT_DOUBLE_EQ(image.width(), bounds.width());
    EXPECT_DOUBLE_EQ(image.height(), bounds.width() / 2);
    EXPECT_DOUBLE_EQ(image.center().y(), bounds.center().y());
    EXPECT_FALSE(previewer->errorLabel());

    const QRectF bar = previewer->buttonBar()->frame();
    // The bar is 80 high, spans the full width and sits flush with the bottom edge of the view.
    EXPECT_EQ(bar, QRectF(0, bounds.height() - 80, bounds.width(), 80));
    EXPECT_EQ(previewer->cancelButton()->frame().left(), 0);
    EXPECT_EQ(previewer->selectButton()->frame().right(), bounds.width());
    EXPECT_EQ(previewer->selectButton()->currentTitle(), u"Select"_s);

    // One tap on each button; the counts below show that each button calls only its own delegate
    // method.
    previewer->selectButton()->sendActionsForEvents(platform::Control::TouchUpInside);
    previewer->cancelButton()->sendActionsForEvents(platform::Control::TouchUpInside);
    EXPECT_EQ(delegate->sends, 1);
    EXPECT_EQ(delegate->cancels, 1);

    // Leaving gives the bar back.
    previewer->navigateBack();
    // With the previewer gone, the navigation bar it hid is shown again.
    globals().window()->updateNow();
    EXPECT_FALSE(navigation->isNavigationBarHidden());
}

// An animated GIF plays in the large preview, and stops once the page has gone.
TEST_F(ImagePreviewerTest, AnAnimatedGifPlaysUntilThePageGoes) {
    const QString path =
        writeTestFile(zvtest::makeTempDir(u"previews"_s), u"wave.gif"_s,
                      zvtest::GifEncoder::encodeSolid({Qt::red, Qt::green}, {10, 10}, 8));
    // No delegate: this previewer is a plain viewer.
    const auto previewer = push(QUrl::fromLocalFile(path), nullptr);
    const auto image = previewer->imageView();
    ASSERT_TRUE(image->animatedImage());
    EXPECT_TRUE(image->isAnimating());
    // After 0.05 and then 0.1 more seconds the first pixel's colour has changed, so the frames
    // advanced on the test scheduler.
    scheduler().advance(0.05);
    const QColor first = image->image().pixelColor(0, 0);
    scheduler().advance(0.1);
    EXPECT_NE(image->image().pixelColor(0, 0), first);

    // Back, animated: once the page has slid away the picture is out of the window and still.
    previewer->navigateBack();
    // The pop is animated here, so time must run past the animation before the view leaves the
    // window.
    scheduler().advance(kPastPop);
    globals().window()->updateNow();
    ASSERT_FALSE(image->window());
    EXPECT_FALSE(image->isAnimating());
}

TEST_F(ImagePreviewerTest, AnUnreadableUrlShowsTheErrorInPlaceOfThePicture) {
    // The file is never written, so the load fails.
    const auto previewer =
        push(QUrl::fromLocalFile(zvtest::makeTempDir(u"previews"_s) + u"/gone.png"_s), nullptr);
    ASSERT_TRUE(previewer->errorLabel());
    EXPECT_FALSE(previewer->errorLabel()->text().isEmpty());
    EXPECT_FALSE(previewer->activityIndicator()->isAnimating());
    // The error label takes the previewer's place, inset 20 on every side of the view.
    EXPECT_EQ(previewer->errorLabel()->frame(),
              previewer->view()->bounds().adjusted(20, 20, -20, -20));
    // A plain viewer has no buttons.
    EXPECT_FALSE(previewer->buttonBar());
}

// The document viewer decides by source: library photos open in the previewer, other previewable
// files in the system preview, and anything else in an alert.
TEST_F(ImagePreviewerTest, TheViewerPicksTheWayToShowEachFile) {
    std::vector<std::shared_ptr<platform::FakeDocumentViewer>> viewers;
    // Each viewer the document viewer creates is kept, so the test can count its previews and
    // opens.
    platform::DocumentViewer::setFactory([&viewers](const QUrl& url) {
        viewers.push_back(std::make_shared<platform::FakeDocumentViewer>(url));
        return viewers.back();
    });
    const QString folder = zvtest::makeTempDir(u"documents"_s);
    // The stack depth before, to show that exactly one controller is pushed.
    const std::size_t depth = navigation->viewControllers().size();

    // A photo of the library: the previewer.
    writeTestFile(platform::PhotoLibrary::shared().directory(), u"IMG_1.png"_s,
                  zvtest::solidImageBytes(QSize(30, 30), Qt::blue));
    platform::PhotoLibrary::AssetPtr photo;
    // The asset is delivered through the callback, so the scheduler is run until it has arrived.
    platform::PhotoLibrary::shared().lastPhotoTaken(
        [&photo](platform::PhotoLibrary::AssetPtr asset) { photo = asset; }, {});
    ASSERT_TRUE(scheduler().runUntil([&] { return photo != nullptr; }));
    ZVDocumentViewer::showDocumentAtUrl(photo->url(), nullptr);
    ASSERT_EQ(navigation->viewControllers().size(), depth + 1);
    EXPECT_TRUE(dynamic_cast<ZVImagePreviewer*>(navigation->topViewController()));
    // No document viewer was created for the library photo.
    EXPECT_TRUE(viewers.empty());
    // Popped without animation, so that the stack is back at its starting depth before the next
    // case.
    navigation->popViewControllerAnimated(false);

    // A picture file: the system preview.
    const QString picture =
        writeTestFile(folder, u"scan.png"_s, zvtest::solidImageBytes(QSize(10, 10), Qt::green));
    // A picture outside the library goes to a fresh document viewer, which previews it once
    // without any alert.
    ZVDocumentViewer::showDocumentAtUrl(QUrl::fromLocalFile(picture), nullptr);
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(viewers[0]->previewCount(), 1);
    EXPECT_FALSE(ZVAlertViewManager::alertViewManager().currentAlertView());

    // A file that nothing previews nor opens: the alert.
    const QString unknown = writeTestFile(folder, u"blob.zzq"_s, QByteArray("\x01\x02\x03", 3));
    ZVDocumentViewer::showDocumentAtUrl(QUrl::fromLocalFile(unknown), nullptr);
    ASSERT_EQ(viewers.size(), 2u);
    // The second viewer neither previewed nor opened the file; the alert below takes their place.
    EXPECT_EQ(viewers[1]->previewCount(), 0);
    EXPECT_EQ(viewers[1]->openCount(), 0);
    const auto alert = ZVAlertViewManager::alertViewManager().currentAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Unknown file type"_s);
    EXPECT_EQ(alert->message(),
              u"You have no apps installed capable of opening this type of file."_s);
}

}  // namespace
