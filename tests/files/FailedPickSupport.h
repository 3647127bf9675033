#pragma once

#include "files/pickers/ZVFileNotAttachedAlert.h"
#include "files/pickers/ZVFilePicker.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/view/Window.h"
#include "tests/platform/media/FakeMediaSupport.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVActionMenuButton.h"
#include "toolkit/alerts/ZVAlertViewManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <memory>

namespace picktest {

// A camera of the test's own, holding a picture, and the account's copies blocked by a file that
// lies where their folder goes: a photo taken through a file menu is read, but no copy of it can
// be written. Undone when it goes.
class UncopiedPhoto {
public:
    explicit UncopiedPhoto(const QString& sessionId)
        : uploads_(platform::Paths::cachesDirectory() + u'/' + sessionId +
                   QStringLiteral("/Uploads")) {
        mediatest::useFakeMedia(zvtest::makeTempDir(QStringLiteral("library")), camera_);
        mediatest::writeMediaFile(camera_, QStringLiteral("view.jpg"),
                                  zvtest::solidImageBytes({16, 12}, Qt::blue, "JPEG"));
        QDir(uploads_).removeRecursively();
        QDir().mkpath(QFileInfo(uploads_).absolutePath());
        QFile blocking(uploads_);
        EXPECT_TRUE(blocking.open(QIODevice::WriteOnly));
    }
    ~UncopiedPhoto() {
        if (const auto open = ZVFilePicker::current()) {
            open->dismiss();
        }
        QFile::remove(uploads_);
        mediatest::dropFakeMedia();
    }

    // In the file menu shown now, "Take photo" tapped where it is drawn, then the camera's
    // shutter; waits until an alert other than the menu shows.
    void takeFromMenu(platform::Window& window) {
        auto& alerts = ZVAlertViewManager::alertViewManager();
        const auto menu = std::dynamic_pointer_cast<ZVActionMenu>(alerts.currentAlertView());
        ASSERT_TRUE(menu);
        std::shared_ptr<ZVActionMenuButton> option;
        for (const auto& action : menu->actions()) {
            if (action->title() == ZVFilePicker::kTakePhotoTitle) {
                option = std::dynamic_pointer_cast<ZVActionMenuButton>(action);
            }
        }
        ASSERT_TRUE(option);
        // The menu has come out in full.
        scheduler().advance(kTransitions);
        tap(window, option->convertPointTo(option->bounds().center(), nullptr));
        scheduler().advance(kTransitions);
        window.updateNow();
        const auto picker = ZVFilePicker::current();
        ASSERT_TRUE(picker && picker->imagePickerController());
        ASSERT_TRUE(picker->imagePickerController()->takePicture());
        EXPECT_TRUE(scheduler().runUntil([&] {
            const auto shown = alerts.currentAlertView();
            return shown && shown != menu;
        }));
    }

private:
    static constexpr double kTransitions = 1;

    static platform::Scheduler& scheduler() { return platform::Scheduler::main(); }
    static void tap(platform::Window& window, QPointF at) {
        window.updateNow();
        window.sendTouch(1, platform::TouchPhase::Began, at);
        window.sendTouch(1, platform::TouchPhase::Ended, at);
    }

    QString camera_ = zvtest::makeTempDir(QStringLiteral("camera"));
    QString uploads_;
};

// The alert shown now says that the camera's photo was not attached, and why, without a path of
// the application's data (the photo's name is in it already).
inline void expectPhotoNotAttached() {
    const auto alert = ZVAlertViewManager::alertViewManager().currentAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), ZVFileNotAttachedAlert::kTitle.toString());
    const QString text = alert->message();
    EXPECT_TRUE(text.startsWith(QStringLiteral("“Photo "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(".jpg” could not be copied: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("cannot be created"))) << text.toStdString();
    EXPECT_FALSE(text.contains(platform::Paths::root())) << text.toStdString();
}

}  // namespace picktest
