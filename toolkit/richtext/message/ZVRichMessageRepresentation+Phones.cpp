#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"

#include "ZelvoKit/model/Message.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Scheduler.h"
#include "toolkit/richtext/ZVPhoneNumberDetector.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QThreadPool>

#include <optional>
#include <utility>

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

// Messages scanned already and whether they hold a number: a message shown again (a conversation
// opened again, rows rebuilt) is neither read back to plain text nor scanned again. Keyed by what
// the scanned text is made from: a body with its form, or a text made otherwise (a deleted
// message's notice). The one detector reads one region for the process's life, so an answer
// never changes. Written on the queue, read on the main thread.
constexpr qsizetype kKeptScans = 4096;
enum class ScanSource { Body, FailedBody, Text };
using ScanKey = std::pair<QString, int>;

QString scannedText(const ScanKey& key) {
    switch (static_cast<ScanSource>(key.second)) {
        case ScanSource::Body:
            return ZVRichMessageRepresentation::plainTextOf(key.first, false);
        case ScanSource::FailedBody:
            return ZVRichMessageRepresentation::plainTextOf(key.first, true);
        case ScanSource::Text:
            break;
    }
    return key.first;
}

// Never destroyed: a scan still running on the queue at exit writes to them after statics go.
QMutex& scansLock() {
    static auto* lock = new QMutex;
    return *lock;
}

QHash<ScanKey, bool>& keptScans() {
    static auto* scans = new QHash<ScanKey, bool>;
    return *scans;
}

std::optional<bool> scannedBefore(const ScanKey& key) {
    const QMutexLocker locker(&scansLock());
    const auto found = keptScans().constFind(key);
    return found == keptScans().constEnd() ? std::nullopt : std::optional<bool>(*found);
}

void keepScan(const ScanKey& key, bool found) {
    const QMutexLocker locker(&scansLock());
    if (keptScans().size() >= kKeptScans) {
        keptScans().clear();
    }
    keptScans().insert(key, found);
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
    // A text message's plain text not made yet is made from its body alone, on the queue.
    ScanKey key = model->plainTextPending_
                      ? ScanKey{model->plainTextSource_,
                                static_cast<int>(model->plainTextFailed_ ? ScanSource::FailedBody
                                                                         : ScanSource::Body)}
                      : ScanKey{model->localizedText(), static_cast<int>(ScanSource::Text)};
    std::weak_ptr<ZVRichMessageRepresentation> target = model;
    if (const std::optional<bool> known = scannedBefore(key)) {
        // Applied as a scan's find is, after this turn of the run loop.
        if (*known) {
            applyFind(target);
        }
        return;
    }
    // The plain text is read on the queue too: the open of a conversation does not wait for a
    // second pass over every message's markup.
    dataDetectionQueue().start([&scanner, key = std::move(key), target] {
        const bool found = !scanner.matchesInString(scannedText(key)).empty();
        keepScan(key, found);
        if (found) {
            applyFind(target);
        }
    });
}
