/*
 * Matches the search text against the session's contacts and conversations at once, then asks the
 * service for more after a delay. Each contact match is kept by account id in contactsSet_, and
 * each conversation match by conversation id in conversationMatches_. The sorted lists contacts_
 * and conversations_ hold what is shown; a contact whose one-to-one conversation is listed stays
 * in the map but not in contacts_. Change notices from the session re-match single records and
 * announce the keys they touched. The service is asked in up to two passes, topics first and
 * messages second, and the messages found build messages_.
 */
#include "ZelvoKit/model/search/ZVSearch.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRecordKind.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Member.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/ZelvoUtils.h"
#include "ZelvoKit/support/text/StringUtils.h"
#include "platform/foundation/Scheduler.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <algorithm>
#include "ZelvoKit/model/ZVRecordKeys.h"

using zvrecord::kConversationId;
using zvrecord::kMessageNr;

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kSearchMethod = u"search"_s;
const QString kKeywords = u"keywords"_s;
const QString kSearchTypes = u"search_types"_s;
const QString kIgnoreConversationIds = u"ignore_conversation_ids"_s;
const QString kMatches = u"matches"_s;
const QString kMemberSeparator = u", "_s;
// The search types sent in the message pass; the first pass sends only kTopicSearchTypes.
const QStringList kMessageSearchTypes{u"chat"_s, u"pin"_s, u"file"_s, u"task"_s, u"subject"_s};
const QStringList kTopicSearchTypes{u"topic"_s};

// Where the text begins a word of the name, highlighted. An absent name matches at its start with
// nothing to highlight, so that a record the service has not named yet is never hidden.
std::optional<platform::AttributedString> highlightedMatch(const QString& name,
                                                           const QString& text) {
    if (name.isEmpty()) {
        return platform::AttributedString(name);
    }
    const StringRange range = rangeOfPrefixString(name, text);
    if (!range.found()) {
        return std::nullopt;
    }
    return attributedStringHighlightingRange(name, range);
}

// Display names in plain code-unit order; two people of one name both stay, by id.
std::weak_ordering compareContactMatches(const ZVContactMatch& a, const ZVContactMatch& b) {
    // Example: two people both named Ann with ids "a1" and "a2" sort "a1" first; only matches with
    // one name and one account id compare equivalent.
    if (const int order = a.nameMatch().string().compare(b.nameMatch().string()); order != 0) {
        return order <=> 0;
    }
    return a.accountId().compare(b.accountId()) <=> 0;
}

// Topic matches first; then the later inbox second first, one second by id. Whole seconds keep
// the rule a strict weak ordering where "less than a second apart" would not be.
std::weak_ordering compareConversationMatches(const ZVConversationMatch& a,
                                              const ZVConversationMatch& b) {
    if (a.conversationId() == b.conversationId()) {
        return std::weak_ordering::equivalent;
    }
    const bool aTopic = a.topicMatch().has_value();
    if (aTopic != b.topicMatch().has_value()) {
        return aTopic ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    // Example: topic matches with inbox seconds 200 and 100 sort 200 first, and a members-only
    // match at 300 still follows both.
    if (a.inboxSeconds() != b.inboxSeconds()) {
        return b.inboxSeconds() <=> a.inboxSeconds();
    }
    return a.conversationId().compare(b.conversationId()) <=> 0;
}

// Heavier first, then newer; the key decides between equals so the order never depends on the
// answer's order.
std::weak_ordering compareMessages(const Message& a, const Message& b) {
    if (a.searchWeight() != b.searchWeight()) {
        return b.searchWeight() <=> a.searchWeight();
    }
    // A message without a valid posting time counts as time 0, so among equal weights it sorts
    // after every message posted after the epoch.
    const qint64 aTime = a.postedTime().isValid() ? a.postedTime().toMSecsSinceEpoch() : 0;
    const qint64 bTime = b.postedTime().isValid() ? b.postedTime().toMSecsSinceEpoch() : 0;
    if (aTime != bTime) {
        return bTime <=> aTime;
    }
    if (const int order = a.conversationId().compare(b.conversationId()); order != 0) {
        return order <=> 0;
    }
    // Conversation id and then message number keep two different messages from ever comparing
    // equivalent.
    return a.messageNr() <=> b.messageNr();
}

}  // namespace

// start uses shared_from_this and weak_from_this, so it may only run once a shared pointer owns
// the object; making the shared pointer first here meets that rule.
std::shared_ptr<ZVSearch> ZVSearch::create(const std::shared_ptr<ZVRepositorySession>& session,
                                           const QString& text, bool allowMessageSearch) {
    auto search = std::make_shared<ZVSearch>(session, text, allowMessageSearch);
    search->start();
    return search;
}

ZVSearch::ZVSearch(const std::shared_ptr<ZVRepositorySession>& session, const QString& text,
                   bool allowMessageSearch)
    : session_(session), text_(text), allowMessageSearch_(allowMessageSearch) {
    // Only the two local lists get comparators here; messages_ gets its own when the message pass
    // ends.
    contacts_.setComparator(
        [](const std::shared_ptr<ZVContactMatch>& a, const std::shared_ptr<ZVContactMatch>& b) {
            return compareContactMatches(*a, *b);
        });
    conversations_.setComparator([](const std::shared_ptr<ZVConversationMatch>& a,
                                    const std::shared_ptr<ZVConversationMatch>& b) {
        return compareConversationMatches(*a, *b);
    });
}

ZVSearch::~ZVSearch() = default;

void ZVSearch::start() {
    // With the session gone, nothing is matched, no service search is scheduled and the search is
    // not registered.
    const std::shared_ptr<ZVRepositorySession> session = session_.lock();
    if (!session) {
        return;
    }
    // Everything is matched first and each list sorted once: inserting a few thousand matches
    // one by one would cost more than the matching itself on every keystroke.
    QList<std::shared_ptr<ZVContactMatch>> contactMatches;
    // Every matching contact enters contactsSet_, including ones later kept off the list for their
    // dialog; the map stays absent while no contact matches.
    const auto noteContact = [&](const std::shared_ptr<Contact>& contact) {
        if (auto match = contactMatchFor(contact)) {
            if (!contactsSet_) {
                contactsSet_.emplace();
            }
            contactsSet_->insert(match->accountId(), match);
            contactMatches.append(std::move(match));
        }
    };
    for (const auto& contact : session->contacts()) {
        noteContact(contact);
    }
    // When the text is a valid email address, an in-memory contact carrying it joins under the
    // fixed id kEmailContactId and is matched like any stored contact; abandon deletes it again.
    if (ZelvoUtils::isValidEmail(text_) && session->repository()) {
        emailContact_ = session->repository()->createMemoryObjectOfClass<Contact>(
            QString(Contact::kEntityName));
        if (emailContact_) {
            emailContact_->setEmail(text_);
            emailContact_->setHiddenForAdd(false);
            emailContact_->setAccountId(QString(kEmailContactId));
            emailContact_->awakeFromFetch();
            noteContact(emailContact_);
        }
    }
    // Only a person matched makes a conversation match by its members.
    static const QHash<QString, QStringList> kNoMembers;
    // Without any contact match, each conversation gets an empty member list and can match only by
    // its topic.
    const QHash<QString, QStringList>& membersByConversation =
        contactsSet_ ? session->memberIdsByConversation() : kNoMembers;
    QList<std::shared_ptr<ZVConversationMatch>> conversationMatches;
    for (const auto& conversation : session->conversations()) {
        if (auto match = conversationMatchFor(
                conversation, membersByConversation.value(conversation->conversationId()))) {
            conversationMatches_.insert(match->conversationId(), match);
            conversationMatches.append(std::move(match));
        }
    }
    // This runs only after all conversations are matched, because isListedThroughDialog looks
    // partners up in conversationMatches_.
    contactMatches.removeIf([this](const std::shared_ptr<ZVContactMatch>& match) {
        return isListedThroughDialog(*match);
    });
    contacts_.populateFromArray(contactMatches);
    conversations_.populateFromArray(conversationMatches);

    const std::weak_ptr<ZVSearch> weakSelf = weak_from_this();
    // The timer holds only a weak pointer, so a search released before the delay ends sends
    // nothing.
    serverSearchTimer_ = platform::Scheduler::main().after(kServerSearchDelay, [weakSelf] {
        if (const auto self = weakSelf.lock()) {
            self->runSearchNow();
        }
    });
    session->setSearch(shared_from_this());
}

qsizetype ZVSearch::totalMatchCount() const {
    // messages_ stays null, and counts as 0, until the message pass finishes.
    return contacts_.count() + conversations_.count() + (messages_ ? messages_->count() : 0);
}

bool ZVSearch::messageSearchAllowed() const {
    // Example: with more than kMaxConversationsForMessageSearch conversation matches listed, the
    // message pass never runs.
    return !text_.isEmpty() && conversations_.count() <= kMaxConversationsForMessageSearch &&
           allowMessageSearch_;
}

// --- matching ---

bool ZVSearch::matchContact(const std::shared_ptr<Contact>& contact) {
    std::shared_ptr<ZVContactMatch> match = contactMatchFor(contact);
    if (!match) {
        return false;
    }
    // Returns true for any match, even one that the dialog rule keeps out of contacts_.
    if (!contactsSet_) {
        contactsSet_.emplace();
    }
    // A contact seen again (renamed, say) replaces its earlier match instead of appearing twice.
    if (const auto earlier = contactsSet_->value(match->accountId())) {
        contacts_.removeItem(earlier);
    }
    contactsSet_->insert(match->accountId(), match);
    // The map is updated even when the contact is not listed, so group conversations still name it
    // among their members.
    if (!isListedThroughDialog(*match)) {
        contacts_.addItem(match);
    }
    return true;
}

std::shared_ptr<ZVContactMatch> ZVSearch::contactMatchFor(
    const std::shared_ptr<Contact>& contact) const {
    // A null contact is no match.
    if (!contact) {
        return nullptr;
    }
    std::optional<platform::AttributedString> name =
        highlightedMatch(contact->displayName(), text_);
    if (!name) {
        return nullptr;
    }
    return std::make_shared<ZVContactMatch>(contact, std::move(*name));
}

bool ZVSearch::isListedThroughDialog(const ZVContactMatch& match) const {
    // Whoever's one-to-one conversation is listed is not listed again as a contact.
    return !match.dialogId().isEmpty() && conversationMatches_.contains(match.dialogId());
}

bool ZVSearch::matchConversation(const std::shared_ptr<Conversation>& conversation) {
    QStringList memberIds;
    // Member ids are gathered only when some contact matched, since memberMatchFor reads
    // contactsSet_ and conversationMatchFor skips members without it.
    if (conversation && contactsSet_) {
        for (const auto& member : conversation->members()) {
            memberIds.append(member->accountId());
        }
    }
    std::shared_ptr<ZVConversationMatch> match = conversationMatchFor(conversation, memberIds);
    if (!match) {
        return false;
    }
    // The earlier match is removed by pointer before the new one goes in, so a changed
    // conversation is listed once, at its new place.
    if (const auto earlier = conversationMatches_.value(match->conversationId())) {
        conversations_.removeItem(earlier);
    }
    conversationMatches_.insert(match->conversationId(), match);
    conversations_.addItem(match);
    // Its one-to-one partner, if listed as a contact, is taken off now that the conversation is
    // listed.
    unlistDialogPartner(match->conversationId());
    return true;
}

std::shared_ptr<ZVConversationMatch> ZVSearch::conversationMatchFor(
    const std::shared_ptr<Conversation>& conversation, const QStringList& memberIds) const {
    // Conversations below RecordTiny completeness are never matched; the service request builds
    // its ignore list with the same threshold.
    if (!conversation || conversation->recordCompleteness() < Conversation::RecordTiny) {
        return nullptr;
    }
    std::optional<platform::AttributedString> topic =
        highlightedMatch(conversation->topicText(), text_);
    std::optional<platform::AttributedString> members;
    if (contactsSet_) {
        platform::AttributedString names = memberMatchFor(memberIds);
        if (!names.isEmpty()) {
            members = std::move(names);
        }
    }
    // Topic and member matches are both kept when present; a match exists if either does.
    if (!topic && !members) {
        return nullptr;
    }
    return std::make_shared<ZVConversationMatch>(conversation, std::move(topic),
                                                 std::move(members));
}

// Precondition: contactsSet_ is set, which both callers check. Example: members whose matches are
// named Bob and Ann give "Ann, Bob", the separator without attributes and each name with its own
// highlight.
platform::AttributedString ZVSearch::memberMatchFor(const QStringList& memberIds) const {
    // The matched members in the contact list's order, whether or not each is listed there:
    // a partner taken off the list for its dialog still names the group conversations it is in.
    QList<std::shared_ptr<ZVContactMatch>> matched;
    for (const QString& accountId : memberIds) {
        if (const auto match = contactsSet_->value(accountId)) {
            matched.append(match);
        }
    }
    std::sort(matched.begin(), matched.end(),
              [](const auto& a, const auto& b) { return compareContactMatches(*a, *b) < 0; });
    platform::AttributedString names;
    for (const auto& match : matched) {
        if (!names.isEmpty()) {
            names.append(kMemberSeparator, {});
        }
        names.append(match->nameMatch());
    }
    return names;
}

void ZVSearch::unlistDialogPartner(const QString& conversationId) {
    // A linear scan on dialogId, because contacts_ is sorted by name rather than by dialog.
    const auto& listed = contacts_.items();
    const auto partner = std::find_if(listed.begin(), listed.end(), [&](const auto& match) {
        return match->dialogId() == conversationId;
    });
    if (partner != listed.end()) {
        // The match is copied out first, since the iterator points into the list that removeItem
        // changes.
        contacts_.removeItem(std::shared_ptr<ZVContactMatch>(*partner));
    }
}

void ZVSearch::notifyContactsChanged(const QSet<QString>& accountIds) {
    const std::shared_ptr<ZVRepositorySession> session = session_.lock();
    // A null text marks an abandoned search, which ignores every later notice.
    if (!session || text_.isNull()) {
        return;
    }
    bool matched = false;
    for (const QString& accountId : accountIds) {
        if (matchContact(session->contactFromId(accountId))) {
            matched = true;
        }
    }
    if (matched) {
        // Only the contacts key is announced; contact changes do not re-match conversations.
        changeValueForKey(QString(kContactsKey));
    }
}

void ZVSearch::notifyConversationsChanged(
    const QHash<QString, std::shared_ptr<Conversation>>& changes) {
    if (text_.isNull()) {
        return;
    }
    bool matched = false;
    for (const auto& conversation : changes) {
        if (conversation && conversation->isDeleted()) {
            // Its hit goes with it: a tap on it would open nothing.
            if (const auto earlier = conversationMatches_.take(conversation->conversationId())) {
                conversations_.removeItem(earlier);
                matched = true;
            }
        } else if (matchConversation(conversation)) {
            matched = true;
        }
    }
    // Both keys are announced because a conversation match can also take its partner off the
    // contact list.
    if (matched) {
        changeValueForKey(QString(kContactsKey));
        changeValueForKey(QString(kConversationsKey));
    }
}

// --- the service ---

void ZVSearch::runSearchNow() {
    runSearchMessagesAllowed(false);
}

void ZVSearch::runSearchMessagesAllowed(bool messagesAllowed) {
    const std::shared_ptr<ZVRepositorySession> session = session_.lock();
    // serverSearchRunning_ is cleared only on the way into the message pass, so one search object
    // sends at most one topic request and one message request.
    if (text_.isNull() || serverSearchRunning_ || !session) {
        return;
    }
    serverSearchRunning_ = true;
    // Cancelling the timer keeps a scheduled run from following an explicit one; any search the
    // session still has pending is cancelled before this one is sent.
    serverSearchTimer_.cancel();
    session->cancelPendingSearch();

    const bool withMessages = messagesAllowed && messageSearchAllowed();
    QJsonArray ignore;
    // Every conversation held locally at RecordTiny or better is sent as ignored, the same ones
    // the local matching reads.
    for (const auto& conversation : session->conversations()) {
        if (conversation->recordCompleteness() >= Conversation::RecordTiny) {
            ignore.append(conversation->conversationId());
        }
    }
    const auto request = std::make_shared<ZVApiRequest>(
        kSearchMethod,
        QJsonObject{{kKeywords, text_},
                    {kSearchTypes, QJsonArray::fromStringList(withMessages ? kMessageSearchTypes
                                                                           : kTopicSearchTypes)},
                    {kIgnoreConversationIds, ignore}});
    request->setTag(ZVApiRequest::TagMessageSearch);
    // The conversations and messages the answer names exist by the time the handler reads it.
    request->setProcessStreamFirst(true);
    const std::shared_ptr<ZVSearch> self = shared_from_this();

    if (withMessages) {
        // found is shared by the answer handler, which fills it, and the success handler, which
        // hands it to finishMessageSearch.
        auto found = std::make_shared<QList<std::shared_ptr<Message>>>();
        request->setHandler([self, found](ZVJsonParser& answer) -> ZVErrorPtr {
            const auto session = self->session_.lock();
            if (!session) {
                return nullptr;
            }
            const QJsonValue none(QJsonValue::Undefined);
            const QJsonArray matches =
                answer.extractObject(kMatches, ZVJsonParser::JsonClass::Array, none).toArray();
            for (const QJsonValue& match : matches) {
                ZVJsonParser record(match);
                if (recordKindOf(record) != ZVApiRecordKind::Message) {
                    continue;
                }
                const QString conversationId = record.extractString(kConversationId);
                const std::optional<std::int64_t> messageNr = record.extractInt(kMessageNr);
                // fieldsRead is false when either read failed, and such a record is skipped before
                // messageNr is dereferenced.
                const bool fieldsRead = !record.error();
                // A match that cannot be applied or found is left out, not reported.
                if (session->handleMessage(record) || !fieldsRead) {
                    continue;
                }
                const auto conversation = session->conversationChangedWithId(conversationId);
                const auto message =
                    conversation ? conversation->messageByNumber(*messageNr, true) : nullptr;
                if (message) {
                    // Each found message is also marked as a match on its conversation.
                    conversation->addMatchingMessage(message);
                    found->append(message);
                }
            }
            return nullptr;
        });
        request->setSuccessHandler([self, found] { self->finishMessageSearch(*found); });
    } else if (messageSearchAllowed()) {
        request->setSuccessHandler([self] {
            self->serverSearchRunning_ = false;
            self->runSearchMessagesAllowed(true);
        });
    } else {
        // Without a message pass, the topic pass's success ends the search.
        request->setSuccessHandler([self] { self->setInProgress(false); });
    }
    // A failed search ends; the API client still reports the failure as it would have.
    request->setErrorHandler([self](const ZVErrorPtr& error) {
        self->setInProgress(false);
        ZVApi::api().reportError(error);
    });
    session->sendRequest(request);
}

void ZVSearch::finishMessageSearch(const QList<std::shared_ptr<Message>>& found) {
    // In-progress ends even for an abandoned search, but an abandoned one leaves messages_ as it
    // was.
    setInProgress(false);
    if (text_.isNull()) {
        return;
    }
    // The whole array is replaced inside the change block, so observers of kMessagesKey see one
    // change; the found list is copied into its source.
    changeValueForKey(QString(kMessagesKey), [&] {
        messages_ = std::make_shared<ZVSortedArray<Message>>();
        messages_->setComparator(
            [](const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b) {
                return compareMessages(*a, *b);
            });
        messages_->setSourceArray(found);
    });
}

void ZVSearch::setInProgress(bool inProgress) {
    // Observers of kInProgressKey hear only of real changes.
    if (inProgress_ != inProgress) {
        changeValueForKey(QString(kInProgressKey), [&] { inProgress_ = inProgress; });
    }
}

void ZVSearch::abandon() {
    text_ = QString();
    serverSearchTimer_.cancel();
    const std::shared_ptr<ZVRepositorySession> session = session_.lock();
    // The session is unregistered only while this search is its current one, so a newer search
    // stays registered.
    if (session && session->search().get() == this) {
        session->setSearch(nullptr);
    }
    // The in-memory email contact is deleted only while the session and its repository still
    // exist.
    if (emailContact_ && session && session->repository()) {
        session->repository()->deleteMemoryObject(emailContact_);
    }
}
