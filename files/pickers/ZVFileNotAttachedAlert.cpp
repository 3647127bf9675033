/*
 * Shows the alert, naming a local file by its path's last component and any other URL by its fully
 * decoded file name; a null error leaves the reason blank.
 */
#include "files/pickers/ZVFileNotAttachedAlert.h"

#include "toolkit/alerts/ZVAlertView.h"

#include <QtCore/QFileInfo>

void ZVFileNotAttachedAlert::show(const QUrl& url, const ZVErrorPtr& error) {
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName()
                                           : url.fileName(QUrl::FullyDecoded);
    ZVAlertView::showMessage(
        kText.toString().arg(name, error ? error->localizedDescription() : QString()),
        kTitle.toString());
}
