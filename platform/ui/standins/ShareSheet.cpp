/*
 * Builds the share sheet's choices from its items and runs the one picked. The texts are every URL
 * and string item, the web link is the first valid http or https URL, and the activities offered
 * follow from those two. present makes an action sheet whose actions each hold the share sheet;
 * complete drops the sheet and calls the completion once.
 */
#include "platform/ui/standins/ShareSheet.h"

#include "platform/ui/standins/DesktopOpener.h"
#include "platform/ui/standins/input/Pasteboard.h"

#include <QtCore/QUrl>

namespace platform {

const QString ShareSheet::kCopyActivity = QStringLiteral("copyToPasteboard");
const QString ShareSheet::kOpenActivity = QStringLiteral("openInBrowser");

namespace {

QString titleOf(const QString& activityType) {
    // Any type other than copying is titled as opening, since only these two are ever offered.
    return activityType == ShareSheet::kCopyActivity ? QStringLiteral("Copy")
                                                     : QStringLiteral("Open in Browser");
}

bool isWebLink(const QUrl& url) {
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

QStringList ShareSheet::texts() const {
    QStringList result;
    for (const QVariant& item : items_) {
        if (item.typeId() == QMetaType::QUrl) {
            // A URL is shared as its string form; items of any other type are left out.
            result.append(item.toUrl().toString());
        } else if (item.typeId() == QMetaType::QString) {
            result.append(item.toString());
        }
    }
    return result;
}

QUrl ShareSheet::webLink() const {
    for (const QVariant& item : items_) {
        // Only the first web link counts; later ones are never opened.
        if (item.typeId() == QMetaType::QUrl && isWebLink(item.toUrl())) {
            return item.toUrl();
        }
    }
    return {};
}

QStringList ShareSheet::activityTypes() const {
    QStringList types;
    if (!texts().isEmpty()) {
        types.append(kCopyActivity);
    }
    if (!webLink().isEmpty()) {
        types.append(kOpenActivity);
    }
    return types;
}

bool ShareSheet::present(View& from, bool animated, std::function<void()> shown) {
    const QStringList types = activityTypes();
    // Refused when there is nothing to offer or a sheet is already shown.
    if (types.isEmpty() || sheet_) {
        return false;
    }
    sheet_ = AlertController::make(QString(), QString(), AlertStyle::ActionSheet);
    // The sheet keeps the share sheet alive until a choice ends it.
    for (const QString& type : types) {
        sheet_->addAction(AlertAction::make(titleOf(type), AlertActionStyle::Default,
                                            [self = shared_from_this(), type](AlertAction&) {
                                                self->complete(type, self->perform(type));
                                            }));
    }
    sheet_->addAction(AlertAction::make(
        QStringLiteral("Cancel"), AlertActionStyle::Cancel,
        [self = shared_from_this()](AlertAction&) { self->complete(QString(), false); }));
    // A rectangle given without its view is one of the view the sheet is presented from.
    const auto source = sourceView_.lock();
    // A source view set but since destroyed also falls back to the presenting view.
    sheet_->setSourceView(source ? source : from.shared_from_this());
    sheet_->setSourceRect(sourceRect_);
    if (!sheet_->present(from, animated, std::move(shown))) {
        // Cleared on failure so the share sheet can be presented again, letting go of the actions
        // made for it.
        sheet_.reset();
        return false;
    }
    return true;
}

bool ShareSheet::perform(const QString& activityType) {
    if (activityType == kCopyActivity) {
        // All texts are copied together, one per line: a URL item and a string item become two
        // lines.
        Pasteboard::general()->setString(texts().join(QLatin1Char('\n')));
        return true;
    }
    // Reached only for the open activity, which is offered only when there is a web link.
    return openWithDesktop(webLink());
}

void ShareSheet::complete(const QString& activityType, bool completed) {
    // The actions' handlers hold this sheet; let them go once it has ended.
    const auto keep = shared_from_this();
    sheet_.reset();
    if (completion_) {
        // Taken out before it is called, so it runs once even if it presents this sheet again or
        // sets a new completion.
        std::exchange(completion_, nullptr)(activityType, completed);
    }
}

}  // namespace platform
