/*
 * Holds, per account, that account's own records of its contacts in a shared State behind one
 * mutex, and registers emulator routes that read and change those records. contact/sync and
 * contact/sync/list answer through one lookup. contact/describe and contact/hide merge a field
 * into the caller's record and append the merged record to the caller's stream. account/poll pages
 * the stream by the stored page size and adds a progress fraction. The routes capture the State by
 * shared pointer, not the model, and seeding stores a fixture's contacts, hands the rest to the
 * emulator's model, then streams records read back from it.
 */
#include "tests/emulator/ServiceModel.h"

#include "tests/emulator/AccountRecords.h"
#include "tests/emulator/EmulatorJson.h"
#include "tests/emulator/ServiceEmulator.h"

#include <QtCore/QJsonArray>

#include <algorithm>

namespace zvemu {

namespace {

using namespace Qt::Literals::StringLiterals;

// The stream's first position, as the emulator counts it.
constexpr qint64 kFirstModelHorizon = 1;

}  // namespace

// The model's data, shared by the model's methods and the route lambdas; they lock mutex around
// each access, and callers of change() hold it already.
struct ServiceModel::State {
    // Not recursive: code holding it must not call lookUp, which takes it too.
    mutable std::mutex mutex;
    // Per account: contact id -> the account's record of the contact.
    std::map<QString, std::map<QString, QJsonObject>> contacts;
    // Records per poll page; setPageSize keeps it at 1 or more.
    int pageSize = kDefaultPageSize;

    // Merges the fields into the account's record of the contact, which starts as `known` when the
    // account had none; the record to stream.
    QJsonObject change(const QString& accountId, const QString& contactId,
                       const QJsonObject& fields, const QJsonObject& known = {}) {
        // operator[] creates the account's map on its first change, so a later contact() finds the
        // account.
        auto& records = contacts[accountId];
        // `known` is copied only for a contact new to the account; an existing record keeps its
        // fields and gets only the new ones merged in.
        if (!records.contains(contactId)) {
            records[contactId] = known;
        }
        QJsonObject& record = records[contactId];
        // Type and id are set on every change, so a record carried over from `known` without them
        // still streams as a contact keyed by the contact's id.
        record.insert(u"mk_rec_type"_s, u"contact"_s);
        record.insert(u"account_id"_s, contactId);
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            // A null value deletes the field: describing with contact_name null turns
            // {display_name, email} into {email} plus type and id.
            if (it.value().isNull()) {
                record.remove(it.key());
            } else {
                record.insert(it.key(), it.value());
            }
        }
        // Returned by value, so the caller can stream it after releasing the lock.
        return record;
    }
};

ServiceModel::ServiceModel(ServiceEmulator& emulator)
    : state_(std::make_shared<State>()), emulator_(emulator) {
    // Copied into each lambda's capture, so the State lives as long as any registered route does.
    const std::shared_ptr<State> state = state_;

    // What the caller knows of a contact: its own record of them, else the person's record as the
    // service keeps it; none for an id the service does not know.
    const auto lookUp = [state](const Call& call,
                                const QString& contactId) -> std::optional<QJsonObject> {
        // Asking about oneself yields the caller's account record from contactRecord, never a
        // stored contact record.
        if (contactId == call.account->accountId) {
            return contactRecord(*call.emulator.account(contactId));
        }
        {
            // Held only for the map lookup, released before the emulator is asked; operator[] adds
            // an empty map for a caller with no records yet.
            const std::lock_guard lock(state->mutex);
            const auto& known = state->contacts[call.account->accountId];
            if (const auto found = known.find(contactId); found != known.end()) {
                return found->second;
            }
        }
        // Falls back to the service's public record of the person; an id the emulator has no
        // account for gives none.
        const std::optional<Account> person = call.emulator.account(contactId);
        return person ? std::optional(publicContactRecord(*person)) : std::nullopt;
    };

    // One contact: the lookup's record, or error 430 unknown_contact when it gives none.
    emulator.route(u"contact/sync"_s, ServiceEmulator::Access::Session, [lookUp](Call& call) {
        const std::optional<QJsonObject> record =
            lookUp(call, call.body().value(u"contact_id"_s).toString());
        return record ? Reply::ok(*record) : Reply::error(430, u"unknown_contact"_s);
    });

    emulator.route(u"contact/sync/list"_s, ServiceEmulator::Access::Session, [lookUp](Call& call) {
        QJsonArray contacts;
        // Ids without a record are left out rather than failing the call, so the reply can hold
        // fewer contacts than asked; a non-string id reads as an empty string.
        for (const QJsonValue& id : call.body().value(u"contacts"_s).toArray()) {
            if (const std::optional<QJsonObject> record = lookUp(call, id.toString())) {
                contacts.append(*record);
            }
        }
        return Reply::ok({{u"contacts"_s, contacts}});
    });

    emulator.route(u"contact/describe"_s, ServiceEmulator::Access::Session,
                   [state, lookUp](Call& call) {
                       const QString contactId = call.body().value(u"contact_id"_s).toString();
                       const QJsonValue name = call.body().value(u"contact_name"_s);
                       // A missing contact_name is an undefined value, neither string nor null, so
                       // it is a bad request; null is allowed and clears the name through
                       // change().
                       if (contactId.isEmpty() || !(name.isString() || name.isNull())) {
                           return Reply::error(400, u"bad_request"_s);
                       }
                       // Looked up before locking, since lookUp takes the mutex itself; it seeds
                       // the record only when the caller had none, so a first rename keeps the
                       // person's public fields.
                       const QJsonObject known = lookUp(call, contactId).value_or(QJsonObject());
                       QJsonObject record;
                       {
                           const std::lock_guard lock(state->mutex);
                           record = state->change(call.account->accountId, contactId,
                                                  {{u"display_name"_s, name}}, known);
                       }
                       call.emulator.appendEvent(call.account->accountId, record);
                       return Reply::ok();
                   });

    emulator.route(
        u"contact/hide"_s, ServiceEmulator::Access::Session, [state, lookUp](Call& call) {
            const QJsonValue contacts = call.body().value(u"contacts"_s);
            // Anything but an array, a missing key included, is a bad request; an empty array
            // changes no record.
            if (!contacts.isArray()) {
                return Reply::error(400, u"bad_request"_s);
            }
            QList<QJsonObject> records;
            for (const QJsonValue& id : contacts.toArray()) {
                // Per id, the lookup runs unlocked, then the lock is taken only around that id's
                // change; all changed records go to the stream in one append after the loop.
                const QJsonObject known = lookUp(call, id.toString()).value_or(QJsonObject());
                const std::lock_guard lock(state->mutex);
                records.append(state->change(call.account->accountId, id.toString(),
                                             {{u"is_hidden_for_add"_s, true}}, known));
            }
            call.emulator.appendEvents(call.account->accountId, records);
            return Reply::ok();
        });

    // The standard poll, answered a page at a time.
    emulator.route(u"account/poll"_s, ServiceEmulator::Access::Session, [state](Call& call) {
        // A missing horizon reads as -1; wait is handed on to pollEvents.
        const qint64 horizon = call.body().value(u"event_horizon"_s).toInteger(-1);
        const bool wait = call.body().value(u"wait"_s).toBool();
        int pageSize = 0;
        {
            // Copied out so the mutex is not held across pollEvents.
            const std::lock_guard lock(state->mutex);
            pageSize = state->pageSize;
        }
        // Events in the account's stream counted from the first position: an emulator horizon of
        // 11 gives 10.
        const qint64 total =
            call.emulator.eventHorizon(call.account->accountId) - kFirstModelHorizon;
        const EventBatch batch = call.emulator.pollEvents(call, horizon, wait, pageSize);
        // Share of the stream the returned page reaches: total 10 and batch horizon 6 give (6 - 1)
        // / 10 = 0.5; capped at 1.0, and 1.0 when total is 0 or less.
        const double progress =
            total <= 0
                ? 1.0
                : std::min(1.0, static_cast<double>(batch.eventHorizon - kFirstModelHorizon) /
                                    static_cast<double>(total));
        return Reply::ok({{u"stream"_s, toArray(batch.records)},
                          {u"event_horizon"_s, batch.eventHorizon},
                          {u"sync_progress"_s, progress}});
    });
}

ServiceModel::~ServiceModel() = default;

void ServiceModel::seed(const QString& accountId, const Fixture& fixture) {
    {
        // Fixture contacts replace any stored record of the same id outright, without merging; one
        // without account_id is stored under an empty id.
        const std::lock_guard lock(state_->mutex);
        for (const QJsonObject& contact : fixture.contacts) {
            state_->contacts[accountId][contact.value(u"account_id"_s).toString()] = contact;
        }
    }
    // Runs after the lock is released; it puts conversations and messages in the emulator's model
    // so the reads below find them.
    keep(accountId, fixture);
    // The conversations and messages as the service's model now has them, and the account's own
    // record with its settings.
    QList<QJsonObject> records;
    for (const QJsonObject& contact : fixture.contacts) {
        // Only the account's own entry starts from its account record, and the fixture's fields
        // then overwrite it; other contacts stream as given.
        const std::optional<Account> own = contact.value(u"account_id"_s) == accountId
                                               ? emulator_.account(accountId)
                                               : std::nullopt;
        QJsonObject record = own ? contactRecord(*own) : QJsonObject();
        for (auto it = contact.begin(); it != contact.end(); ++it) {
            record.insert(it.key(), it.value());
        }
        records.append(record);
    }
    // Stream order is contacts, organisations, teams, hooks, conversations, messages, files.
    records << fixture.organisations << fixture.teams << fixture.hooks;
    for (const QJsonObject& conversation : fixture.conversations) {
        // Read back from the emulator's model, not the fixture, so the streamed records carry the
        // model's fields; ones it cannot produce are skipped.
        if (const auto record = emulator_.conversationRecord(
                conversation.value(u"conversation_id"_s).toString(), accountId)) {
            records.append(*record);
        }
    }
    for (const QJsonObject& message : fixture.messages) {
        if (const auto record =
                emulator_.messageRecord(message.value(u"conversation_id"_s).toString(),
                                        message.value(u"message_nr"_s).toInteger())) {
            records.append(*record);
        }
    }
    records << fixture.files;
    emulator_.appendEvents(accountId, records);
}

void ServiceModel::seedUnstreamed(const QString& accountId, const Fixture& fixture) {
    // The same model contents as seed, but no contact records kept and nothing streamed.
    keep(accountId, fixture);
}

void ServiceModel::keep(const QString& accountId, const Fixture& fixture) {
    // The people the account is sent are people of the service: calls may name them.
    for (const QJsonObject& contact : fixture.contacts) {
        // Contacts without an id are not made people of the service.
        if (const QString id = contact.value(u"account_id"_s).toString(); !id.isEmpty()) {
            emulator_.seedPerson(contact.value(u"email"_s).toString(), id);
        }
    }
    for (const QJsonObject& conversation : fixture.conversations) {
        emulator_.seedConversation(conversation, accountId);
    }
    for (const QJsonObject& message : fixture.messages) {
        emulator_.seedMessage(message);
    }
    for (const QJsonObject& file : fixture.files) {
        emulator_.seedFile(file);
    }
}

std::optional<QJsonObject> ServiceModel::contact(const QString& accountId,
                                                 const QString& contactId) const {
    const std::lock_guard lock(state_->mutex);
    // find, not operator[], so asking about an unknown account adds nothing.
    const auto account = state_->contacts.find(accountId);
    if (account == state_->contacts.end()) {
        return std::nullopt;
    }
    const auto found = account->second.find(contactId);
    if (found == account->second.end()) {
        return std::nullopt;
    }
    return found->second;
}

void ServiceModel::changeContact(const QString& accountId, const QJsonObject& fields) {
    QJsonObject record;
    {
        const std::lock_guard lock(state_->mutex);
        // The contact is named by the fields' own account_id; one new to the account starts from
        // an empty record, not the person's public one.
        record = state_->change(accountId, fields.value(u"account_id"_s).toString(), fields);
    }
    emulator_.appendEvent(accountId, record);
}

int ServiceModel::pageSize() const {
    const std::lock_guard lock(state_->mutex);
    return state_->pageSize;
}

void ServiceModel::setPageSize(int records) {
    const std::lock_guard lock(state_->mutex);
    // Zero or a negative count gives a page size of 1.
    state_->pageSize = std::max(1, records);
}

}  // namespace zvemu
