/*
 * Reads the user's contacts from a vCard file, gated by an access flag kept in the user defaults.
 * authorizationStatus() reads NotDetermined while the key is absent, and otherwise reads the
 * stored bool. requestAccess() writes true only on the first request, then reports the stored
 * answer later on the main scheduler. people() parses the file only while access is Authorized.
 * Each name is ordered by the format fixed at construction.
 */
#include "platform/ui/standins/VCardAddressBook.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/standins/LibraryFile.h"
#include "platform/ui/standins/VCardReader.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>

namespace platform {

const QString VCardAddressBook::kAccessKey = QStringLiteral("AddressBookAccess");

VCardAddressBook::VCardAddressBook(QString path)
    : VCardAddressBook(std::move(path), systemNameFormat()) {}

VCardAddressBook::VCardAddressBook(QString path, CompositeNameFormat nameFormat)
    : path_(std::move(path)), nameFormat_(nameFormat) {}

QString VCardAddressBook::defaultPath() {
    return libraryFilePath(QStringLiteral("AddressBook/Contacts.vcf"));
}

CompositeNameFormat VCardAddressBook::systemNameFormat() {
    // Languages whose names are written family name first.
    switch (QLocale::system().language()) {
        case QLocale::Chinese:
        case QLocale::Japanese:
        case QLocale::Korean:
        case QLocale::Hungarian:
        case QLocale::Vietnamese:
            return CompositeNameFormat::LastNameFirst;
        default:
            return CompositeNameFormat::FirstNameFirst;
    }
}

AddressBookAuthorizationStatus VCardAddressBook::authorizationStatus() const {
    const QVariant stored = UserDefaults::standard()->objectForKey(kAccessKey);
    // An absent key means the key was never written. A stored false is a real denial.
    if (!stored.isValid()) {
        return AddressBookAuthorizationStatus::NotDetermined;
    }
    return UserDefaults::standard()->boolForKey(kAccessKey)
               ? AddressBookAuthorizationStatus::Authorized
               : AddressBookAuthorizationStatus::Denied;
}

void VCardAddressBook::requestAccess(AccessHandler handler) {
    // Only an undetermined status is turned into a grant. A stored false stays Denied, and the
    // handler then receives false.
    if (authorizationStatus() == AddressBookAuthorizationStatus::NotDetermined) {
        UserDefaults::standard()->setBool(true, kAccessKey);
    }
    const bool granted = authorizationStatus() == AddressBookAuthorizationStatus::Authorized;
    // The answer is captured now, but the handler runs on a later turn of the main scheduler,
    // never inside requestAccess. A null handler is skipped.
    Scheduler::main().post([handler = std::move(handler), granted] {
        if (handler) {
            handler(granted);
        }
    });
}

AddressBook::People VCardAddressBook::people() const {
    const auto none = [] { return std::make_shared<const std::vector<AddressBookPerson>>(); };
    if (authorizationStatus() != AddressBookAuthorizationStatus::Authorized || path_.isEmpty()) {
        return none();
    }
    QFile file(path_);
    // A missing file is silently empty. Only a file that exists but fails to open is logged.
    if (!file.exists()) {
        return none();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        systemLog(
            QStringLiteral("Address book %1 cannot be read: %2").arg(path_, file.errorString()));
        return none();
    }
    return std::make_shared<const std::vector<AddressBookPerson>>(
        VCardReader::read(file.readAll(), nameFormat_));
}

}  // namespace platform
