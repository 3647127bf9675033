#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <cstdint>
#include <memory>

class Contact;
class Team;

// One entry of the contact list: a team of the user's, a contact of the account, a person of the
// address book or an address the user typed. Entries sort teams first, then by name without
// regard to case or accents. A name of common Latin letters, digits and punctuation gets its
// order's key when it is set, a byte per character; other names are compared by the collator.
class ZVContact {
public:
    // "%ld members" of a team entry.
    static QString membersText(qsizetype count);

    ZVContact(const QString& name, const QString& email, const QString& accountId);
    // A name of two parts joined by a space, as an address-book person's.
    struct TwoPartName {
        const QString& first;
        const QString& second;
    };
    // An address-book person: the name is put together when it is first read (on the main
    // thread, as the list is used), as most entries of a long list are never shown; its key is
    // made from the parts at once.
    ZVContact(TwoPartName name, QString email);
    explicit ZVContact(const std::shared_ptr<Contact>& contact);
    explicit ZVContact(const Team& team);

    const QString& name() const {
        if (namePending_) {
            composeName();
        }
        return name_;
    }
    const QString& email() const { return email_; }
    // Account id of a contact, team id of a team; null for address-book people and typed
    // addresses.
    const QString& objectId() const { return objectId_; }
    const std::shared_ptr<Contact>& contact() const { return contact_; }
    bool checked() const { return checked_; }
    void setChecked(bool checked) { checked_ = checked; }
    bool alwaysChecked() const { return alwaysChecked_; }
    void setAlwaysChecked(bool alwaysChecked) { alwaysChecked_ = alwaysChecked; }
    bool isTeam() const { return isTeam_; }

    // Negative, zero or positive.
    int compare(const ZVContact& other) const;
    bool operator<(const ZVContact& other) const { return compare(other) < 0; }
    // Whether the name has a key of its own (see sortPrefix()).
    bool hasKey() const { return hasKey_; }
    // The order's first bytes (teams first, then the key's first fifteen bytes): two entries with
    // keys whose prefixes differ are ordered by them; others need compare(). Sorting thousands of
    // entries by it reads one array instead of every entry.
    using SortPrefix = std::array<std::uint64_t, 2>;
    SortPrefix sortPrefix() const;
    // The collator's key for any text: case and accents are ignored.
    static QByteArray collationKeyFor(const QString& text);

private:
    // Longer names are compared by the collator; a key inside the entry spares the list's
    // thousands of entries an allocation each.
    static constexpr qsizetype kKeyBytes = 48;

    // Whether the text's ranks fit after the key's first `size` bytes; `size` grows by them.
    bool appendKey(QStringView text, qsizetype& size);
    void setKey(QStringView text);
    void composeName() const;

    mutable QString name_;
    // The name's parts until it is composed.
    mutable QString firstPart_;
    mutable QString secondPart_;
    QString email_;
    QString objectId_;
    std::shared_ptr<Contact> contact_;
    std::array<std::uint8_t, kKeyBytes> key_{};
    qsizetype keySize_ = 0;
    bool hasKey_ = false;
    bool checked_ = false;
    bool alwaysChecked_ = false;
    bool isTeam_ = false;
    mutable bool namePending_ = false;
};
