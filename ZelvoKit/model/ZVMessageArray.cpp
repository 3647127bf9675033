/*
 * Keeps shared message pointers sorted by a comparator chosen from the order number. Each new
 * message is inserted at its lower-bound position, so the vector stays sorted without re-sorting,
 * as long as it was already sorted by the current comparator. Lookups by number use binary search
 * only in the two number orders, where position follows number, and scan otherwise. The static
 * gap, grouping and day tests meet in relationsAcross, which the index methods apply to adjacent
 * elements.
 */
#include "ZelvoKit/model/ZVMessageArray.h"

#include "ZelvoKit/support/base/ZelvoUtils.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace Qt::Literals::StringLiterals;

// Strict "goes before" rules of the orders.
bool ascending(const Message& a, const Message& b) {
    return a.messageNr() < b.messageNr();
}

bool descending(const Message& a, const Message& b) {
    return a.messageNr() > b.messageNr();
}

// A missing pin weight counts as 0. For example, an unarchived message without a pin still goes
// before an archived one with weight 5.
bool pinboard(const Message& a, const Message& b) {
    if (a.isArchived() != b.isArchived()) {
        return !a.isArchived();
    }
    return a.pinWeight().value_or(0) > b.pinWeight().value_or(0);
}

// Equal weights fall back to posting time, so the newer message comes first.
bool searchRank(const Message& a, const Message& b) {
    if (a.searchWeight() != b.searchWeight()) {
        return a.searchWeight() > b.searchWeight();
    }
    return a.postedTime() > b.postedTime();
}

bool isMembershipMessage(const Message& message) {
    return message.isOfType(Message::TypeLeave) || message.isOfType(Message::TypeKick) ||
           message.isOfType(Message::TypeAdd);
}

// Equal ignoring case; absent only equals absent.
bool sameOptionalText(const QString& a, const QString& b) {
    // Two empty strings match, and one empty string against a non-empty one does not, so "Abc"
    // matches "abc" but not "".
    if (a.isEmpty() || b.isEmpty()) {
        return a.isEmpty() == b.isEmpty();
    }
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

// The comparator starts as ascending so that an order number setOrder does not know still leaves a
// usable rule.
ZVMessageArray::ZVMessageArray(int order) : comparator_(ascending) {
    setOrder(order);
}

ZVMessageArray::ZVMessageArray(Messages messages, int order) : ZVMessageArray(order) {
    messages_ = std::move(messages);
    // A stable sort keeps the input order of messages the comparator deems equal, such as two with
    // the same pin weight.
    std::stable_sort(
        messages_.begin(), messages_.end(),
        [this](const MessagePtr& a, const MessagePtr& b) { return comparator_(*a, *b); });
}

void ZVMessageArray::setOrder(int order) {
    order_ = order;
    switch (order) {
        case AscendingNumber:
            comparator_ = ascending;
            break;
        case DescendingNumber:
            comparator_ = descending;
            break;
        case Pinboard:
            comparator_ = pinboard;
            break;
        case SearchRank:
            comparator_ = searchRank;
            break;
        default:
            break;
    }
}

bool ZVMessageArray::isNumberOrder() const {
    return order_ == AscendingNumber || order_ == DescendingNumber;
}

qsizetype ZVMessageArray::indexOfMessageNr(std::int64_t messageNr) const {
    if (isNumberOrder()) {
        // The lambda is the order's own "before" test. In descending [9,7,4], searching 7 skips 9,
        // because 9 > 7, and lands on index 1.
        const bool up = order_ == AscendingNumber;
        const auto found =
            std::lower_bound(messages_.begin(), messages_.end(), messageNr,
                             [up](const MessagePtr& message, std::int64_t nr) {
                                 return up ? message->messageNr() < nr : message->messageNr() > nr;
                             });
        if (found != messages_.end() && (*found)->messageNr() == messageNr) {
            return found - messages_.begin();
        }
        return kNotFound;
    }
    // The other orders are not sorted by number, so the first element with that number is
    // returned.
    const auto found = std::find_if(
        messages_.begin(), messages_.end(),
        [messageNr](const MessagePtr& message) { return message->messageNr() == messageNr; });
    return found == messages_.end() ? kNotFound : found - messages_.begin();
}

ZVMessageArray::MessagePtr ZVMessageArray::messageByNr(std::int64_t messageNr) const {
    const qsizetype index = indexOfMessageNr(messageNr);
    return index == kNotFound ? nullptr : (*this)[index];
}

qsizetype ZVMessageArray::insertionIndexForMessage(const Message& message) const {
    // The lower bound is the first element the message does not go before, so a new message lands
    // ahead of any the order deems equal.
    const auto found = std::lower_bound(messages_.begin(), messages_.end(), &message,
                                        [this](const MessagePtr& element, const Message* wanted) {
                                            return comparator_(*element, *wanted);
                                        });
    return found - messages_.begin();
}

bool ZVMessageArray::addMessage(MessagePtr message) {
    const qsizetype index = insertionIndexForMessage(*message);
    // Only the element at the insertion index is compared. In the number orders, that is where an
    // equal number sits.
    if (index < count() && (*this)[index]->messageNr() == message->messageNr()) {
        return false;
    }
    messages_.insert(messages_.begin() + index, std::move(message));
    return true;
}

void ZVMessageArray::addMessages(const ZVMessageArray& other) {
    // Under different orders, each message has to find its own place.
    if (other.order_ != order_) {
        for (const MessagePtr& message : other) {
            addMessage(message);
        }
        return;
    }
    if (other.isEmpty()) {
        return;
    }
    const Message& first = *other.messages_.front();
    const Message& last = *other.messages_.back();
    const qsizetype index = insertionIndexForMessage(first);
    // Take [1,2,8,9] and ascending [4,5,6]. Both ends get index 2, and 8 is above 4 and 6, so the
    // block goes in at once. With [4,9], the last message's index is 3, so the messages go one by
    // one and 9 is refused.
    const bool fitsWhole = index == insertionIndexForMessage(last) &&
                           (index == count() || ((*this)[index]->messageNr() > first.messageNr() &&
                                                 (*this)[index]->messageNr() > last.messageNr()));
    if (fitsWhole) {
        messages_.insert(messages_.begin() + index, other.begin(), other.end());
        return;
    }
    for (const MessagePtr& message : other) {
        addMessage(message);
    }
}

void ZVMessageArray::removeMessageAtIndex(qsizetype index) {
    // Out-of-range indexes are ignored, kNotFound among them, so removing an absent number changes
    // nothing.
    if (index >= 0 && index < count()) {
        messages_.erase(messages_.begin() + index);
    }
}

void ZVMessageArray::removeMessageNr(std::int64_t messageNr) {
    removeMessageAtIndex(indexOfMessageNr(messageNr));
}

ZVMessageArray ZVMessageArray::messagesMatchingText(const QString& text) const {
    // The result is in ascending number order, whatever the order of this array.
    ZVMessageArray matches(AscendingNumber);
    for (const MessagePtr& message : messages_) {
        if (message->representation()->highlightMatch(text)) {
            matches.addMessage(message);
        }
    }
    return matches;
}

bool ZVMessageArray::isMessageGappedWith(const Message& a, const Message& b) {
    if (a.isPending() || b.isPending() || isMembershipMessage(a) || isMembershipMessage(b)) {
        return false;
    }
    // A gap exists when neither message names the other as its predecessor.
    return a.prevMessageNr() != b.messageNr() && b.prevMessageNr() != a.messageNr();
}

bool ZVMessageArray::isMessageGroupedWith(const Message& a, const Message& b) {
    if (!a.isTextMessage() && !b.isTextMessage()) {
        return true;
    }
    // Once at least one is a text message, both must be of the plain text type to group.
    if (!a.isOfType(Message::TypeText) || !b.isOfType(Message::TypeText)) {
        return false;
    }
    const bool alike = a.accountId() == b.accountId() && a.hookKey() == b.hookKey() &&
                       sameOptionalText(a.senderName(), b.senderName()) &&
                       sameOptionalText(a.subject(), b.subject()) && !a.isPinned() &&
                       !b.isPinned() && !a.isTask() && !b.isTask();
    if (!alike) {
        return false;
    }
    // Posting times 899 s apart still group; 901 s apart do not.
    const double apart = std::abs(double(a.postedTime().msecsTo(b.postedTime()))) / 1000.0;
    if (apart > kGroupingInterval) {
        return false;
    }
    // Only the later message, by number, can start a new sheet.
    const Message& later = a.messageNr() > b.messageNr() ? a : b;
    return !later.hasTag(Message::TagNewSheet);
}

ZVMessageArray::Relations ZVMessageArray::relationsAcross(const Message& earlier,
                                                          const Message& later) {
    if (isMessageGappedWith(earlier, later)) {
        // A gap replaces the relation in both directions.
        return {RelationGap, RelationGap};
    }
    const Relation grouped = isMessageGroupedWith(earlier, later) ? RelationGrouped : RelationNone;
    const bool sameDay = ZelvoUtils::isDate(earlier.postedTime(), later.postedTime());
    // A day change affects only the later message's backward relation. Two grouped messages across
    // a day boundary give NewDay backward and Grouped forward.
    return {sameDay ? grouped : RelationNewDay, grouped};
}

ZVMessageArray::Relation ZVMessageArray::backwardRelationshipOfMessageAtIndex(
    qsizetype index) const {
    // The first element has no predecessor.
    if (index <= 0 || index >= count()) {
        return RelationNone;
    }
    return relationsAcross(*(*this)[index - 1], *(*this)[index]).backward;
}

ZVMessageArray::Relation ZVMessageArray::forwardRelationshipOfMessageAtIndex(
    qsizetype index) const {
    // The last element has no successor; an empty array also ends here, since count() - 1 is -1.
    if (index < 0 || index >= count() - 1) {
        return RelationNone;
    }
    return relationsAcross(*(*this)[index], *(*this)[index + 1]).forward;
}

QString ZVMessageArray::description() const {
    QString text = u"["_s;
    for (qsizetype i = 0; i < count(); ++i) {
        const Message& message = *(*this)[i];
        if (i > 0) {
            text += u' ';
            const std::optional<std::int64_t> previous = message.prevMessageNr();
            if (previous && *previous != (*this)[i - 1]->messageNr()) {
                text += u"< (%1)"_s.arg(*previous);
            }
        }
        text += QString::number(message.messageNr());
    }
    return text + u"] (%1)"_s.arg(count());
}
