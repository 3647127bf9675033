#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"

#include "ZelvoKit/model/Message.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Scheduler.h"
#include "toolkit/richtext/ZVPhoneNumberDetector.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QThreadPool>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A phone places calls; a tablet has nothing to hand a number to.
bool canPlaceCalls() {
    return platform::Application::shared().userInterfaceIdiom() ==
           platform::UserInterfaceIdiom::Phone;
}

// Never destroyed, as the queue that scans with it is not: a scan may still run at exit.
const ZVPhoneNumberDetector& detector() {
    static const auto* shared = new ZVPhoneNumberDetector;
    return *shared;
}

// Texts scanned already and whether they hold a number: a message shown again (a conversation
// opened again, rows rebuilt) is not scanned again. The one detector reads one region for the
// process's life, so a text's answer never changes. Written on the queue, read on the main thread.
constexpr qsizetype kKeptScans = 4096;

// Never destroyed: a scan still running on the queue at exit writes to them after statics go.
QMutex& scansLock() {
    static auto* lock = new QMutex;
    return *lock;
}

QHash<QString, bool>& keptScans() {
    static auto* scans = new QHash<QString, bool>;
    return *scans;
}

std::optional<bool> scannedBefore(const QString& text) {
    const QMutexLocker locker(&scansLock());
    const auto found = keptScans().constFind(text);
    return found == keptScans().constEnd() ? std::nullopt : std::optional<bool>(*found);
}

void keepScan(const QString& text, bool found) {
    const QMutexLocker locker(&scansLock());
    if (keptScans().size() >= kKeptScans) {
        keptScans().clear();
    }
    keptScans().insert(text, found);
}

void applyFind(const std::weak_ptr<ZVRichMessageRepresentation>& target) {
    // Only the main thread touches the model; one whose message went meanwhile is left be.
    platform::Scheduler::main().post([target] {
        const auto found = target.lock();
        if (found && found->message()) {
            found->setContainsPhoneNumbers(true);
        }
    });
}

}  // namespace

QThreadPool& ZVRichMessageRepresentation::dataDetectionQueue() {
    static QThreadPool* queue = [] {
        auto* made = new QThreadPool();
        made->setObjectName(u"MessageDataDetectionQueue"_s);
        // One scan at a time, in the order asked, as a serial queue runs them.
        made->setMaxThreadCount(1);
        return made;
    }();
    return *queue;
}

void ZVRichMessageRepresentation::runDataDetectionOnMessage(
    const std::shared_ptr<ZVRichMessageRepresentation>& model) {
    const std::shared_ptr<Message> owner = model ? model->message() : nullptr;
    if (!owner || !owner->isTextMessage() || !canPlaceCalls()) {
        return;
    }
    // Made here, on the main thread, where it reads the user's locale.
    const ZVPhoneNumberDetector& scanner = detector();
    const QString text = model->localizedText();
    std::weak_ptr<ZVRichMessageRepresentation> target = model;
    if (const std::optional<bool> known = scannedBefore(text)) {
        // Applied as a scan's find is, after this turn of the run loop.
        if (*known) {
            applyFind(target);
        }
        return;
    }
    dataDetectionQueue().start([&scanner, text, target] {
        const bool found = !scanner.matchesInString(text).empty();
        keepScan(text, found);
        if (found) {
            applyFind(target);
        }
    });
}
