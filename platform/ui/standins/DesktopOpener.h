#pragma once

#include <QtCore/QUrl>

namespace platform {

// Asks the desktop to open `url` (a web page, a mail address, a document) with the program the
// user chose for it. The program runs on its own, in a session of its own, with the standard
// error this process started with (standardErrorForPrograms), so that nothing of it ends or goes
// silent when this process does. Through xdg-open where there is one, else through Qt's desktop
// services. False when nothing could be started. Main thread only.
bool openWithDesktop(const QUrl& url);

}  // namespace platform
