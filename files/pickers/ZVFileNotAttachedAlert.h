#pragma once

#include "ZelvoKit/support/base/ZVError.h"

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUrl>

// What the user is told of a file, handed to the application or picked, whose private copy could
// not be made: nothing was attached, the file's name as the user knows it, and why. Main thread.
class ZVFileNotAttachedAlert {
public:
    static constexpr QStringView kTitle = u"File not attached";
    static constexpr QStringView kText = u"“%1” could not be copied: %2";

    ZVFileNotAttachedAlert() = delete;

    // Shows the alert for the file at `url` (a local file or a library photo).
    static void show(const QUrl& url, const ZVErrorPtr& error);
};
