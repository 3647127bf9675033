/*
 * Tests for the document viewers: which files they can preview or hand to another application,
 * judged by the bytes on disk rather than the name; how a preview page lays out a picture and a
 * text and is closed by its Done button or a back key; and how the options menu passes the file on
 * or is cancelled. Each test writes its files into a fresh temporary folder and presents into the
 * window, root view and controller that the fixture's PresentingWindow supplies. Delegate calls
 * are recorded as plain strings so their order can be compared.
 */
#include "platform/foundation/Scheduler.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/standins/FakeDocumentViewer.h"
#include "platform/ui/standins/PreviewDocumentViewer.h"
#include "platform/ui/view/Window.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "tests/platform/ui/HostKeys.h"
#include "tests/platform/ui/standins/PresentingWindow.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Turns each delegate callback into a fixed string in `calls`, in the order the viewer makes them,
// so a test can compare the whole sequence at once.
class RecordingViewerDelegate : public DocumentViewerDelegate {
public:
    void willBeginPreview(DocumentViewer&) override { calls.append("willBeginPreview"); }
    void didEndPreview(DocumentViewer&) override { calls.append("didEndPreview"); }
    void willBeginSendingToApplication(DocumentViewer&) override { calls.append("sending"); }
    void didDismissOptionsMenu(DocumentViewer&) override { calls.append("menuDismissed"); }

    QStringList calls;
};

class DocumentViewerTest : public ::testing::Test {
protected:
    void SetUp() override { folder = zvtest::makeTempDir(QStringLiteral("files")); }
    // Writes the bytes unchanged under the given name and returns a file URL to it. A failed open
    // is reported but still returns the URL.
    QUrl write(const QString& name, const QByteArray& bytes) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }
    // Saves a solid dark green PNG of the given size. The name's extension does not have to match
    // the format, which lets a test check that the content, not the name, decides the type.
    QUrl writePicture(const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = QDir(folder).filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }

    QString folder;
    PresentingWindow presenting;
    std::shared_ptr<Window> window = presenting.window;
    std::shared_ptr<View> root = presenting.root;
    std::shared_ptr<RecordingViewerDelegate> delegate = std::make_shared<RecordingViewerDelegate>();
};

TEST_F(DocumentViewerTest, TellsWhatItCanShowAndOpenByTheFilesContent) {
    struct Case {
        QUrl url;
        QString mimeType;
        bool canPreview;
        bool canOpen;
    };
    // The last two cases have nothing readable behind them: a local file that was never written
    // and a remote URL. Both must report neither preview nor open.
    const Case cases[] = {
        // Named by its name, read by its content.
        {writePicture(QStringLiteral("Photo 0101-101010.jpg"), {4, 4}), "image/jpeg", true, true},
        {write(QStringLiteral("Copied text.txt"), "Hello\nthere"), "text/plain", true, true},
        {write(QStringLiteral("report.pdf"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"), "application/pdf",
         false, true},
        {write(QStringLiteral("blob"), QByteArray("\x00\x01\x02\x03\xff\xfe", 6)),
         "application/octet-stream", false, false},
        {QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("gone.txt"))), "text/plain",
         false, false},
        {QUrl(QStringLiteral("https://example.org/a.png")), "application/octet-stream", false,
         false},
    };
    for (const Case& c : cases) {
        const auto viewer = DocumentViewer::create(c.url);
        EXPECT_EQ(viewer->mimeType(), c.mimeType) << c.url.toString().toStdString();
        EXPECT_EQ(viewer->canPreview(), c.canPreview) << c.url.toString().toStdString();
        EXPECT_EQ(viewer->canOpenInApplication(), c.canOpen) << c.url.toString().toStdString();
        // A preview may succeed only where canPreview holds. Dismissing afterwards leaves nothing
        // presented for the next case.
        EXPECT_FALSE(viewer->presentPreview(*root, false) && !c.canPreview);
        viewer->dismissPreview(false);
    }
    // The name comes from the file's path, spaces included, not from its content.
    EXPECT_EQ(DocumentViewer::create(cases[1].url)->name(), QStringLiteral("Copied text.txt"));
}

TEST_F(DocumentViewerTest, APictureIsPreviewedWholeUntilDone) {
    const auto viewer = std::make_shared<PreviewDocumentViewer>(
        writePicture(QStringLiteral("wide.png"), {200, 100}));
    viewer->setDelegate(delegate);
    ASSERT_TRUE(viewer->presentPreview(*root, false));
    // Presenting while a preview is already showing is refused and does not tell the delegate a
    // second time.
    EXPECT_FALSE(viewer->presentPreview(*root, false));
    EXPECT_EQ(delegate->calls, QStringList{"willBeginPreview"});
    const auto page = viewer->page();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->window(), window.get());
    window->updateNow();
    // Under the status bar and the page's bar, the full width: 375 × 187.5, centred.
    const QRectF area = page->contentArea();
    // The 200 × 100 picture is scaled to the full 375 pt width, so its height is 375 / 2 = 187.5.
    // It is centred in this area, leaving page background above and below it.
    EXPECT_EQ(area, QRectF(0, 20 + TitledPage::kBarHeight, 375, 667 - 20 - TitledPage::kBarHeight));
    const QImage shown = window->render();
    const qreal scale = window->scale();
    const QPointF middle = area.center() * scale;
    EXPECT_EQ(shown.pixelColor(middle.toPoint()), QColor(Qt::darkGreen));
    // Above the picture, the page's own white.
    const QPointF above(area.center().x() * scale, (area.center().y() - 187.5 / 2 - 5) * scale);
    EXPECT_EQ(shown.pixelColor(above.toPoint()), QColor(Qt::white));

    // The Done button's centre in window coordinates, where the touches are sent.
    const QPointF done = page->button()->convertRectTo(page->button()->bounds(), nullptr).center();
    window->sendTouch(0, TouchPhase::Began, done);
    window->sendTouch(0, TouchPhase::Ended, done);
    Scheduler::main().runPending();
    EXPECT_FALSE(viewer->isPreviewing());
    // The preview has already ended, but didEndPreview waits until the closing animation has
    // finished.
    EXPECT_EQ(delegate->calls, QStringList{"willBeginPreview"});
    PresentingWindow::finishAnimations();
    EXPECT_EQ(delegate->calls, (QStringList{"willBeginPreview", "didEndPreview"}));
    EXPECT_EQ(page->window(), nullptr);
}

// The back keys, through the window's host, end a preview as its Done does.
TEST_F(DocumentViewerTest, APreviewEndsByItsDoneOrABackKey) {
    WindowHost host(window);
    // Lays the window out first, so the button's bounds are current when they are converted to
    // window coordinates.
    const auto tapDone = [&](const PreviewDocumentViewer& viewer) {
        window->updateNow();
        const auto& done = *viewer.page()->button();
        const QPointF at = done.convertRectTo(done.bounds(), nullptr).center();
        window->sendTouch(0, TouchPhase::Began, at);
        window->sendTouch(0, TouchPhase::Ended, at);
    };
    struct Way {
        const char* name;
        std::function<void(const PreviewDocumentViewer&)> act;
    };
    std::vector<Way> ways{{"a tap on Done", tapDone}};
    for (const auto& key : hostkeys::kBackKeys) {
        ways.push_back(
            {key.name, [&](const auto&) { hostkeys::press(host, key.key, key.modifiers); }});
    }
    // Every way of closing is tried on both a picture and a text, because the two kinds build
    // different preview content.
    for (const auto& [name, pictured] :
         {std::pair{"a picture", true}, std::pair{"a text", false}}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(name) + ", " + way.name);
            const auto viewer = std::make_shared<PreviewDocumentViewer>(
                pictured ? writePicture(QStringLiteral("wide.png"), {200, 100})
                         : write(QStringLiteral("notes.txt"), "Hello"));
            const auto recorder = std::make_shared<RecordingViewerDelegate>();
            viewer->setDelegate(recorder);
            ASSERT_TRUE(viewer->presentPreview(*root, false));
            // Finishing the opening animation first makes the close act on a page that is fully
            // presented.
            PresentingWindow::finishAnimations();
            way.act(*viewer);
            Scheduler::main().runPending();
            EXPECT_FALSE(viewer->isPreviewing());
            PresentingWindow::finishAnimations();
            EXPECT_EQ(recorder->calls, (QStringList{"willBeginPreview", "didEndPreview"}));
            // Nothing may stay presented on the controller, whichever way the preview was closed.
            EXPECT_FALSE(presenting.controller->presentedViewController());
        }
    }
}

TEST_F(DocumentViewerTest, ATextIsPreviewedFromItsBeginning) {
    const auto viewer = std::make_shared<PreviewDocumentViewer>(
        write(QStringLiteral("notes.txt"), QByteArray("Grüße\n") + QByteArray(100000, 'x')));
    ASSERT_TRUE(viewer->presentPreview(*root, false));
    EXPECT_TRUE(viewer->content());
    EXPECT_TRUE(viewer->previewedImage().isNull());
    // Only the beginning is read, as UTF-8.
    EXPECT_TRUE(viewer->previewedText().startsWith(QStringLiteral("Grüße\nxxx")));
    // The limit is counted in UTF-8 bytes, so the two-byte ü and ß use up more of it than their
    // character count suggests.
    EXPECT_EQ(viewer->previewedText().toUtf8().size(), PreviewDocumentViewer::kMaxPreviewTextBytes);
    viewer->dismissPreview(false);
    EXPECT_FALSE(viewer->page());
}

TEST_F(DocumentViewerTest, TheOptionsMenuHandsTheFileOnOrIsCancelled) {
    // This local PresentingWindow shadows the fixture's own, and everything in this test presents
    // into it.
    PresentingWindow presenting;
    DocumentViewer::setFactory(
        [](const QUrl& url) { return std::make_shared<FakeDocumentViewer>(url); });
    const QUrl pdf = write(QStringLiteral("report.pdf"), "%PDF-1.4\n");

    auto viewer = DocumentViewer::create(pdf);
    auto* fake = dynamic_cast<FakeDocumentViewer*>(viewer.get());
    ASSERT_NE(fake, nullptr);
    viewer->setDelegate(delegate);
    // The fake viewer offers no preview for this PDF, only the options menu.
    EXPECT_FALSE(viewer->presentPreview(*presenting.root, false));
    ASSERT_TRUE(viewer->presentOptionsMenu(QRectF(10, 10, 50, 20), *presenting.root, false));
    ASSERT_TRUE(presenting.alert());
    EXPECT_EQ(presenting.alert()->style(), AlertStyle::ActionSheet);
    EXPECT_EQ(presenting.alert()->message(), QStringLiteral("report.pdf"));
    ASSERT_TRUE(presenting.choose(QStringLiteral("Open in Another App")));
    PresentingWindow::finishAnimations();
    EXPECT_EQ(delegate->calls, (QStringList{"sending", "menuDismissed"}));
    EXPECT_EQ(fake->openCount(), 1);

    delegate->calls.clear();
    auto again = DocumentViewer::create(pdf);
    again->setDelegate(delegate);
    ASSERT_TRUE(again->presentOptionsMenu(QRectF(), *presenting.root, false));
    // The menu keeps the viewer until it ends.
    const std::weak_ptr<DocumentViewer> weak = again;
    again.reset();
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(presenting.choose(QStringLiteral("Cancel")));
    PresentingWindow::finishAnimations();
    EXPECT_EQ(delegate->calls, QStringList{"menuDismissed"});
    EXPECT_TRUE(weak.expired());

    // Nothing opens an unknown file: no menu.
    const auto unknown =
        DocumentViewer::create(write(QStringLiteral("blob"), QByteArray("\x00\x01", 2)));
    // A file that nothing can open gets no menu at all, so no alert appears.
    EXPECT_FALSE(unknown->presentOptionsMenu(QRectF(), *presenting.root, false));
    EXPECT_FALSE(presenting.alert());
}

}  // namespace
}  // namespace platform
