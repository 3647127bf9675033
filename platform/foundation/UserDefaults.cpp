/*
 * Keeps one in-memory store of property-list values per preferences domain and saves each store as
 * a JSON file. Values are normalized by plistValue() on the way in, written by toJson(), which
 * tags what JSON cannot hold, and read back by fromJson(), which undoes the tags. suite() keeps at
 * most one shared object per name in a process-wide map, and the constructor loads the file once.
 * Each setter marks the store dirty and sets a timer on the main scheduler; when it fires, the
 * whole map is serialized and handed to the single-thread FileWriter. The writer reports a failure
 * through an atomic flag, which the next save or synchronize() reads to mark the changes pending
 * again. synchronize() and domain removal first wait for the writer, so a queued write cannot land
 * after them.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Application.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/NumberConversion.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SharedState.h"
#include "platform/foundation/SystemLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThreadPool>
#include <QtCore/QUrl>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

namespace platform {

namespace {

// Values JSON cannot hold are written as {"$type": <tag>, "value": ...}; a dictionary that has a
// "$type" key of its own is wrapped the same way, so that every value reads back as it was.
const QString kTypeKey = QStringLiteral("$type");
const QString kValueKey = QStringLiteral("value");
const QString kDataTag = QStringLiteral("data");
const QString kDateTag = QStringLiteral("date");
const QString kDoubleTag = QStringLiteral("double");
const QString kDictionaryTag = QStringLiteral("dictionary");

// Set by setStandardDomainName(); while it is empty, standardDomainName() derives the name from
// the application.
QString& configuredStandardDomain() {
    static QString name;
    return name;
}

std::map<QString, std::shared_ptr<UserDefaults>>& defaultsByName() {
    // Never destroyed: nothing should be written while the process's statics go away.
    static auto* domains = [] {
        auto* created = new std::map<QString, std::shared_ptr<UserDefaults>>;
        // On a shared-state reset the map is emptied, so later suite() calls build fresh objects
        // from disk. Objects still held elsewhere live on, but findDomain() no longer finds them.
        onResetSharedState([created] { std::exchange(*created, {}); });
        return created;
    }();
    return *domains;
}

// Writes the domains' files on a thread of its own, one after another in the order asked, so that
// the run loop never waits for the disk to take a save: a sync saves its position after every
// answer, and a busy disk holds each atomic replacement for as long as it takes to sync it. A save
// still waiting for its turn takes the contents of a later one for the same file instead of
// writing twice.
class FileWriter {
public:
    static FileWriter& shared() {
        static FileWriter writer;
        return writer;
    }

    // insert_or_assign reports false in .second when a job for this path was already waiting. That
    // job is replaced and its queued task will write the newer bytes, so no second task is
    // started. Example: three writes to one path before the thread reaches it give one write of
    // the third contents. The replaced job's failure flag is dropped without ever being set.
    void write(const QString& path, QByteArray bytes, std::shared_ptr<std::atomic<bool>> failed) {
        bool waiting = false;
        {
            std::lock_guard lock(mutex_);
            waiting =
                !waiting_.insert_or_assign(path, Job{std::move(bytes), std::move(failed)}).second;
        }
        if (!waiting) {
            // The task captures the path by value and looks up its job only when it runs, so it
            // always writes the latest contents handed in.
            pool_.start([this, path] { writeNext(path); });
        }
    }

    // Blocks until every write asked for so far has ended.
    void waitUntilWritten() { pool_.waitForDone(); }

private:
    // What one queued write needs: the bytes to write and the flag that reports its failure back
    // to the owning domain.
    struct Job {
        QByteArray bytes;
        std::shared_ptr<std::atomic<bool>> failed;
    };

    FileWriter() {
        // One thread makes the writes run one at a time, in the order they were queued.
        pool_.setMaxThreadCount(1);
        // A shared-state reset waits for every queued write before state is torn down.
        onResetSharedState([this] { waitUntilWritten(); });
    }

    // The job is taken out under the lock. A write() that arrives before this point merges into
    // this job; one that arrives after it inserts anew and queues a task of its own. The disk work
    // itself runs outside the lock.
    void writeNext(const QString& path) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            job = std::move(waiting_.extract(path).mapped());
        }
        QString error;
        if (!writeFileAtomically(path, job.bytes, {}, &error)) {
            systemLogFormat(u"UserDefaults: cannot write %@: %@", path, error);
            // The owning domain reads this flag in takeBackFailedSave() and marks its changes
            // pending again.
            job.failed->store(true);
        }
    }

    // Runs at most one thread at a time, as set in the constructor.
    QThreadPool pool_;
    // Guards waiting_, which write() on the main thread and writeNext() on the pool thread both
    // touch.
    std::mutex mutex_;
    // The contents each file is to be written with, by its path, until its write starts.
    std::map<QString, Job> waiting_;
};

// Null when no shared object has been created for `name` since the last reset.
std::shared_ptr<UserDefaults> findDomain(const QString& name) {
    const auto it = defaultsByName().find(name);
    return it == defaultsByName().end() ? nullptr : it->second;
}

// --- property-list values ---------------------------------------------------------------------

std::optional<QVariant> plistValue(const QVariant& value) {
    // Narrows a value to the stored types: every integer width becomes qlonglong, float becomes
    // double, and hashes become maps. Lists and maps are converted recursively. Any other type, an
    // invalid date, or a container holding one of these gives nullopt, which refuses the whole
    // value.
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return value;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
            return QVariant(value.toLongLong());
        case QMetaType::ULongLong: {
            const qulonglong number = value.toULongLong();
            // Only values above the qint64 range become doubles. Example: 2^63 becomes
            // 9.223372036854775808e18, and above 2^53 a double cannot keep every digit.
            if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                return QVariant(static_cast<double>(number));
            }
            return QVariant(static_cast<qlonglong>(number));
        }
        case QMetaType::Float:
        case QMetaType::Double:
            return QVariant(value.toDouble());
        case QMetaType::QDateTime:
            if (!value.toDateTime().isValid()) {
                return std::nullopt;
            }
            // Dates are kept in UTC, so a later comparison or a read from disk sees the same
            // offset.
            return QVariant(value.toDateTime().toUTC());
        case QMetaType::QStringList:
            // A QStringList is stored as a QVariantList of strings, which arrayForKey() and
            // stringArrayForKey() both accept.
            return QVariant(QVariant(value.toStringList()).toList());
        case QMetaType::QVariantList: {
            QVariantList list;
            for (const QVariant& element : value.toList()) {
                const auto converted = plistValue(element);
                if (!converted) {
                    return std::nullopt;
                }
                list.append(*converted);
            }
            return QVariant(list);
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            QVariantMap map;
            const QVariantMap source = value.toMap();
            for (auto it = source.begin(); it != source.end(); ++it) {
                const auto converted = plistValue(it.value());
                if (!converted) {
                    return std::nullopt;
                }
                map.insert(it.key(), *converted);
            }
            return QVariant(map);
        }
        default:
            return std::nullopt;
    }
}

QJsonObject tagged(const QString& tag, const QJsonValue& value) {
    return QJsonObject{{kTypeKey, tag}, {kValueKey, value}};
}

// Expects values already normalized by plistValue(). Bools, integers, finite doubles, strings,
// lists and maps map straight onto JSON; the remaining types are wrapped by tagged().
QJsonValue toJson(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::LongLong:
            return static_cast<qint64>(value.toLongLong());
        case QMetaType::Double: {
            const double number = value.toDouble();
            if (std::isfinite(number)) {
                return number;
            }
            // Example: NaN is written as {"$type":"double","value":"nan"}, and fromTagged() reads
            // it back.
            return tagged(kDoubleTag, std::isnan(number) ? QStringLiteral("nan")
                                      : number > 0       ? QStringLiteral("inf")
                                                         : QStringLiteral("-inf"));
        }
        case QMetaType::QString:
            return value.toString();
        case QMetaType::QByteArray:
            // Base64 output is ASCII only, so reading it as Latin-1 keeps every byte.
            return tagged(kDataTag, QString::fromLatin1(value.toByteArray().toBase64()));
        case QMetaType::QDateTime:
            return tagged(kDateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
        case QMetaType::QVariantList: {
            QJsonArray array;
            for (const QVariant& element : value.toList()) {
                array.append(toJson(element));
            }
            return array;
        }
        case QMetaType::QVariantMap: {
            QJsonObject object;
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it) {
                object.insert(it.key(), toJson(it.value()));
            }
            // Example: a map {"$type":"x"} is written as
            // {"$type":"dictionary","value":{"$type":"x"}}, so reading it does not take it for a
            // tag.
            return map.contains(kTypeKey) ? tagged(kDictionaryTag, object) : object;
        }
        default:
            return QJsonValue::Null;  // setObject lets no other type in
    }
}

// fromJson() and mapFromJson() call each other for nested objects.
QVariant fromJson(const QJsonValue& json);

// Entries whose value comes back invalid, such as JSON null or a date that fails to parse, are
// left out of the map instead of being stored empty.
QVariantMap mapFromJson(const QJsonObject& object) {
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = fromJson(it.value());
        if (value.isValid()) {
            map.insert(it.key(), value);
        }
    }
    return map;
}

// An unknown tag, or a known tag whose value has the wrong JSON kind, falls through to the last
// return: the object is read as a plain dictionary, "$type" key included.
QVariant fromTagged(const QJsonObject& object) {
    const QString tag = object.value(kTypeKey).toString();
    const QJsonValue value = object.value(kValueKey);
    if (tag == kDataTag && value.isString()) {
        QByteArray bytes = QByteArray::fromBase64(value.toString().toLatin1());
        if (bytes.isNull()) {
            bytes = QByteArray("");  // stored data, though empty, is not absent
        }
        return bytes;
    }
    if (tag == kDateTag && value.isString()) {
        const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        // A date that fails to parse gives an invalid QVariant, so the enclosing map or list drops
        // the entry.
        return date.isValid() ? QVariant(date.toUTC()) : QVariant();
    }
    if (tag == kDoubleTag && value.isString()) {
        const QString text = value.toString();
        const double infinity = std::numeric_limits<double>::infinity();
        // Any text other than the two infinities reads as NaN.
        return text == QLatin1String("inf")    ? QVariant(infinity)
               : text == QLatin1String("-inf") ? QVariant(-infinity)
                                               : QVariant(std::numeric_limits<double>::quiet_NaN());
    }
    if (tag == kDictionaryTag && value.isObject()) {
        return mapFromJson(value.toObject());
    }
    return mapFromJson(object);  // not one of ours: an ordinary dictionary
}

// JSON null, and any other type not handled here, gives an invalid QVariant, which callers drop.
QVariant fromJson(const QJsonValue& json) {
    switch (json.type()) {
        case QJsonValue::Bool:
            return json.toBool();
        case QJsonValue::Double:
            // Integers come back as qlonglong, exactly; other numbers as double.
            return json.toVariant();
        case QJsonValue::String:
            return json.toString();
        case QJsonValue::Array: {
            QVariantList list;
            for (const QJsonValue& element : json.toArray()) {
                const QVariant value = fromJson(element);
                if (value.isValid()) {
                    list.append(value);
                }
            }
            return list;
        }
        case QJsonValue::Object: {
            const QJsonObject object = json.toObject();
            return object.contains(kTypeKey) ? fromTagged(object) : mapFromJson(object);
        }
        default:
            return {};
    }
}

// --- the platform's conversions of strings to numbers -----------------------------------------

// The leading integer of `text` after white space, as the platform's string-to-integer reading
// does: "12abc" is 12, "abc" is 0, out-of-range values clamp.
std::int64_t leadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    // Only one sign is taken: "--1" reads as 0 and "+7" as 7.
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text.at(i).unicode() - u'0');
        if (magnitude > static_cast<std::uint64_t>(kMax)) {
            // Returns as soon as the magnitude passes the int64 maximum. Example:
            // "9223372036854775808" gives the maximum, and the same digits with "-" give the
            // minimum.
            return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        }
    }
    return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

// The leading decimal number of `text` after white space: "2.5kg" is 2.5, "x" is 0.
double leadingDouble(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) {
        ++start;
    }
    qsizetype end = start;
    const auto digitsFrom = [&](qsizetype at) {
        while (at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9') {
            ++at;
        }
        return at;
    };
    // Scans an optional sign, then digits, then an optional fraction. At least one digit in either
    // part is required, so "-" or "." gives 0 while ".5" gives 0.5.
    if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+')) {
        ++end;
    }
    const qsizetype intStart = end;
    end = digitsFrom(end);
    bool digits = end > intStart;
    if (end < text.size() && text.at(end) == u'.') {
        const qsizetype fraction = digitsFrom(end + 1);
        digits = digits || fraction > end + 1;
        end = fraction;
    }
    if (!digits) {
        return 0;
    }
    // The exponent is kept only if at least one digit follows "e" and its optional sign. Example:
    // "2e" reads as 2 and "2e-3x" as 0.002.
    if (end < text.size() && (text.at(end) == u'e' || text.at(end) == u'E')) {
        qsizetype exponent = end + 1;
        if (exponent < text.size() && (text.at(exponent) == u'-' || text.at(exponent) == u'+')) {
            ++exponent;
        }
        const qsizetype exponentEnd = digitsFrom(exponent);
        if (exponentEnd > exponent) {
            end = exponentEnd;
        }
    }
    return text.mid(start, end - start).toDouble();
}

}  // namespace

// --- shared objects ---------------------------------------------------------------------------

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    // The name is looked up on every call, so after setStandardDomainName() this returns a
    // different shared object.
    return suite(standardDomainName());
}

std::shared_ptr<UserDefaults> UserDefaults::suite(const QString& name) {
    if (name.isEmpty()) {
        return standard();
    }
    // Returning the existing object keeps all callers on one in-memory store, so they never hold
    // diverging copies of the same file.
    if (auto existing = findDomain(name)) {
        return existing;
    }
    // The path is empty when the preferences directory is unknown. The domain then lives in memory
    // only, and its saves fail through synchronize().
    const QString path = filePathForDomain(name);
    // Private can only be named inside the class, so outside code cannot call the public
    // constructor, yet make_shared can still reach it.
    auto created = std::make_shared<UserDefaults>(Private{}, name, path);
    defaultsByName().emplace(name, created);
    return created;
}

QString UserDefaults::standardDomainName() {
    if (!configuredStandardDomain().isEmpty()) {
        return configuredStandardDomain();
    }
    // The standard store is the application's own domain: its bundle identifier, as the sign-out
    // code removes it by that name.
    const Application& application = Application::shared();
    const QString bundle = application.bundleIdentifier();
    // With no bundle identifier, the executable name is used instead.
    return bundle.isEmpty() ? application.executableName() : bundle;
}

void UserDefaults::setStandardDomainName(const QString& name) {
    // Only later standard() calls see the new name; objects already created keep the domain they
    // were made with.
    configuredStandardDomain() = name;
}

// The file is read once, here. Changes made to it from outside this object are not seen
// afterwards.
UserDefaults::UserDefaults(Private, const QString& domain, const QString& path)
    : domain_(domain), path_(path), values_(readFile(path)) {}

UserDefaults::~UserDefaults() {
    // Drops pending timers. Bytes already handed to FileWriter are owned by its job and are still
    // written.
    cancelSave();
}

// Empty when there is no preferences directory, which leaves the domain without a file.
QString UserDefaults::filePathForDomain(const QString& domain) {
    const QString directory = Paths::preferencesDirectory();
    if (directory.isEmpty()) {
        return {};
    }
    // Any domain name makes one file name of its own inside the folder.
    QString fileName = QString::fromLatin1(QUrl::toPercentEncoding(domain));
    // Percent-encoding leaves "." unencoded, so a leading dot is escaped: the file is then neither
    // hidden nor "..". Example: "../x" becomes "..%2Fx", then "%2E.%2Fx.json".
    if (fileName.startsWith(QLatin1Char('.'))) {
        fileName.replace(0, 1, QStringLiteral("%2E"));
    }
    return directory + QLatin1Char('/') + fileName + QStringLiteral(".json");
}

QVariantMap UserDefaults::readFile(const QString& path) {
    // A missing file is the normal first run and is not logged; an unreadable one is logged and
    // also reads as empty.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        systemLogFormat(u"UserDefaults: cannot read %@: %@", path, file.errorString());
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        systemLogFormat(u"UserDefaults: ignoring unreadable %@: %@", path,
                        error.error != QJsonParseError::NoError ? error.errorString()
                                                                : QStringLiteral("not an object"));
        return {};
    }
    // The root goes through fromJson(), so tags inside it are undone. A tagged root that is not a
    // dictionary gives an empty map through toMap().
    return fromJson(document.object()).toMap();
}

// --- reading ----------------------------------------------------------------------------------

QVariant UserDefaults::objectForKey(const QString& key) const {
    // Returns unsaved values too; values_ is updated as soon as a setter runs.
    return values_.value(key);
}

std::int64_t UserDefaults::integerForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    // Bools give 0 or 1, doubles go through saturatingInt64(), and strings go through
    // leadingInteger(): " 42px" gives 42. Lists, maps, data and dates give 0.
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? 1 : 0;
        case QMetaType::LongLong:
            return value.toLongLong();
        case QMetaType::Double:
            return saturatingInt64(value.toDouble());
        case QMetaType::QString:
            return leadingInteger(value.toString());
        default:
            return 0;
    }
}

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::LongLong:
            return value.toLongLong() != 0;
        case QMetaType::Double:
            // NaN compares unequal to 0, so a stored NaN reads as true.
            return value.toDouble() != 0;
        case QMetaType::QString: {
            // Example: "  Yes " matches after trimming. "2" is true through its leading number.
            // "0x1" reads as 0 and so is false.
            const QString text = value.toString().trimmed();
            if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
                text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                return true;
            }
            return leadingInteger(text) != 0;
        }
        default:
            return false;
    }
}

double UserDefaults::doubleForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? 1 : 0;
        case QMetaType::LongLong:
            return static_cast<double>(value.toLongLong());
        case QMetaType::Double:
            return value.toDouble();
        case QMetaType::QString:
            // Example: "1e3" reads as 1000 and "abc" as 0.
            return leadingDouble(value.toString());
        default:
            return 0;
    }
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString();
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case QMetaType::LongLong:
            return QString::number(value.toLongLong());
        case QMetaType::Double:
            // Shortest form that reads back as the same double: 2.50 gives "2.5".
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        default:
            return {};
    }
}

std::optional<QVariantList> UserDefaults::arrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    // Only QVariantList is stored for arrays, since plistValue() converts QStringList.
    if (value.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    return value.toList();
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString& key) const {
    const auto array = arrayForKey(key);
    if (!array) {
        return std::nullopt;
    }
    QStringList strings;
    for (const QVariant& element : *array) {
        // A single non-string element rejects the whole array; an empty array gives an empty list.
        if (element.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        strings.append(element.toString());
    }
    return strings;
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value.toMap();
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QByteArray) {
        return {};
    }
    QByteArray bytes = value.toByteArray();
    // Stored data is never null, so empty but present data stays distinct from the null array
    // returned for absent or non-data values.
    return bytes.isNull() ? QByteArray("") : bytes;
}

QDateTime UserDefaults::dateForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

// --- writing ----------------------------------------------------------------------------------

void UserDefaults::setObject(const QVariant& value, const QString& key, Persist persist) {
    // An invalid QVariant or a null string removes the key; an empty, non-null string is stored.
    if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isNull())) {
        removeObjectForKey(key);
        return;
    }
    const auto stored = plistValue(value);
    if (!stored) {
        systemLogFormat(u"UserDefaults: refusing to store a value of type %@ for key %@",
                        QString::fromLatin1(value.typeName()), key);
        // A refused value leaves the stored one untouched and schedules nothing.
        return;
    }
    // QVariant's == compares numbers across types, so the type check is also needed: replacing the
    // integer 1 with the double 1.0 still counts as a change. An unchanged value neither dirties
    // the store nor schedules a save.
    if (values_.value(key) == *stored && values_.value(key).typeId() == stored->typeId()) {
        return;
    }
    values_.insert(key, *stored);
    changed(persist);
}

void UserDefaults::setInteger(std::int64_t value, const QString& key, Persist persist) {
    // std::int64_t and qlonglong are both 64 bits, so no value is changed on the way.
    setObject(QVariant(static_cast<qlonglong>(value)), key, persist);
}

void UserDefaults::setBool(bool value, const QString& key) {
    // Always saved on the next turn (Persist::Soon).
    setObject(QVariant(value), key);
}

void UserDefaults::setDouble(double value, const QString& key, Persist persist) {
    setObject(QVariant(value), key, persist);
}

void UserDefaults::setString(const QString& value, const QString& key) {
    // Goes through setObject(), so a null string removes the key.
    setObject(QVariant(value), key);
}

void UserDefaults::removeObjectForKey(const QString& key) {
    // Only an existing key dirties the store; removal always saves on the next turn.
    if (values_.remove(key) > 0) {
        changed();
    }
}

void UserDefaults::changed(Persist persist) {
    // dirty_ stays set until a save hands the contents over or synchronize() writes them.
    dirty_ = true;
    if (persist == Persist::Soon) {
        scheduleSave();
    } else {
        scheduleLaterSave();
    }
}

void UserDefaults::scheduleSave() {
    // Changes made in the same turn share the save already scheduled.
    if (save_.isValid()) {
        return;
    }
    // A zero delay runs the save on a later turn. The weak pointer lets the object be destroyed
    // before the timer fires without being kept alive or touched.
    save_ = Scheduler::main().after(0, [weak = weak_from_this()] {
        if (const auto defaults = weak.lock()) {
            defaults->saveInBackground();
        }
    });
}

void UserDefaults::scheduleLaterSave() {
    // A save already due takes the change with it.
    if (save_.isValid() || laterSave_.isValid()) {
        return;
    }
    // If a Soon change comes while this timer is pending, scheduleSave() still sets save_;
    // whichever fires first cancels both in saveInBackground().
    laterSave_ = Scheduler::main().after(kLaterSaveDelay, [weak = weak_from_this()] {
        if (const auto defaults = weak.lock()) {
            defaults->saveInBackground();
        }
    });
}

void UserDefaults::saveInBackground() {
    // Both timers are cancelled first, since this save carries every change either of them was
    // waiting for.
    cancelSave();
    // A failure of the previous handover marks the store dirty again, so its changes go out with
    // this one.
    takeBackFailedSave();
    if (!dirty_) {
        return;
    }
    if (path_.isEmpty()) {
        synchronize();  // no file to write: failed and logged as a synchronize() is
        return;
    }
    // Each handover gets a fresh flag. The new contents hold every value, so the outcome of an
    // earlier write does not matter once these bytes are queued.
    backgroundSaveFailed_ = std::make_shared<std::atomic<bool>>(false);
    FileWriter::shared().write(path_, fileContents(), backgroundSaveFailed_);
    // The store counts as clean from the handover on; a failed write comes back only through the
    // flag.
    dirty_ = false;
}

void UserDefaults::takeBackFailedSave() {
    if (backgroundSaveFailed_ && backgroundSaveFailed_->load()) {
        dirty_ = true;
        backgroundSaveFailed_.reset();
    }
}

QByteArray UserDefaults::fileContents() const {
    // The whole map is serialized on every save, compactly, on the calling thread.
    return QJsonDocument(toJson(QVariant(values_)).toObject()).toJson(QJsonDocument::Compact);
}

void UserDefaults::waitForBackgroundSaves() {
    FileWriter::shared().waitUntilWritten();
}

void UserDefaults::cancelSave() {
    // Resetting to default handles makes isValid() false, so scheduleSave() and
    // scheduleLaterSave() can set new timers.
    save_.cancel();
    save_ = {};
    laterSave_.cancel();
    laterSave_ = {};
}

// Writes on the calling thread, unlike saveInBackground(). Returns true at once when nothing is
// pending.
bool UserDefaults::synchronize() {
    cancelSave();
    // A save still on its way must not land after this one.
    waitForBackgroundSaves();
    takeBackFailedSave();
    if (!dirty_) {
        return true;
    }
    QString error;
    if (!writeFileAtomically(path_, fileContents(), {}, &error)) {
        // With no file path, the domain name is logged instead.
        systemLogFormat(u"UserDefaults: cannot write %@: %@", path_.isEmpty() ? domain_ : path_,
                        error);
        return false;
    }
    dirty_ = false;
    return true;
}

QVariantMap UserDefaults::persistentDomainForName(const QString& name) const {
    // A live object's values are returned, unsaved changes included. Otherwise the wait lets the
    // file read reflect every queued write.
    if (const auto live = findDomain(name)) {
        return live->values_;
    }
    waitForBackgroundSaves();
    return readFile(filePathForDomain(name));
}

void UserDefaults::removePersistentDomainForName(const QString& name) {
    // An empty name removes nothing, so the file for the empty domain name is never deleted.
    if (name.isEmpty()) {
        return;
    }
    if (const auto live = findDomain(name)) {
        // The live object stays in the map but empties without scheduling a save, so nothing
        // writes its file again.
        live->cancelSave();
        live->values_.clear();
        live->dirty_ = false;
    }
    // A save on its way would bring the file back.
    waitForBackgroundSaves();
    const QString path = filePathForDomain(name);
    // A file that is already missing is fine; a failed removal is only logged.
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path)) {
        systemLogFormat(u"UserDefaults: cannot remove %@", path);
    }
}

}  // namespace platform
