/*
 * Turns a system or event message into a styled sentence with an optional trailing link.
 * formatSystemMessage asks systemTemplate for a sentence template and link by the message's event
 * type, then fills each {name} placeholder through getMessageVar, which reads the message's JSON
 * data in json_ and the repository session for people, teams, dates and topics. Separator messages
 * skip this and show their stripped plain text. plainText_ gets the sentence without the link, and
 * setText receives the finished text.
 */
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/markup/ZVMessageStripper.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "ZelvoKit/support/url/ZVURLHandler.h"
#include "toolkit/style/AttributedStringUtils.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSystemBodyStyle = 0;
constexpr int kEventStyle = 17;
// Name lists of event sentences give way to "and others" past this many characters.
constexpr qsizetype kNameListLimit = 40;
// The conversation lets people join through its link.
constexpr int kAutoJoinFlag = 5;

// Event types that have a sentence of their own; any other reads the service's "sysmsg_text".
enum EventType : int {
    kCreate = 2,
    kAdd = 3,
    kLeave = 4,
    kTopic = 5,
    // Also used for every text message, whatever its stored type.
    kSpamEmail = 9,
    kKick = 10,
    kFile = 11,
    kDisclose = 12,
    kHook = 13,
    kHangout = 19,
    kSeparator = 20,
    kUnhook = 22,
    kShare = 23,
    kUnshare = 24,
    kAddTeam = 25,
    kRemoveTeam = 26,
    kShowHistory = 27,
    kHideHistory = 28,
    kFork = 29,
};

// Sentences with nothing to choose between.
const QHash<int, QString>& fixedSentences() {
    // Built once on first use. Types whose wording depends on the data, such as create, add, topic
    // and fork, are worded in systemTemplate, which also adds links to some fixed ones.
    static const QHash<int, QString> sentences{
        {kLeave, u"{author} left the conversation."_s},
        {kSpamEmail, u"{editor} marked this message as spam."_s},
        {kKick, u"{author} removed {members} from the conversation."_s},
        {kFile, u"{author} posted file \"{file_name}\"."_s},
        {kDisclose,
         u"{author} disclosed previous messages to {members}, starting from "
         u"{disclose_time_localized}."_s},
        {kHook, u"{author} added {hook_name} integration to the conversation."_s},
        {kHangout, u"{author} has started a video call."_s},
        {kUnhook, u"{author} removed {hook_name} integration from the conversation."_s},
        {kShare,
         u"{author} enabled conversation sharing, anyone can join the conversation via: "_s},
        {kUnshare, u"{author} disabled conversation sharing."_s},
        {kAddTeam, u"{author} added team {team_name} to the conversation."_s},
        {kRemoveTeam, u"{author} removed team {team_name}."_s},
        {kShowHistory,
         u"{author} enabled automated disclosing of message history, new members will now see "
         u"previous messages."_s},
        {kHideHistory,
         u"{author} disabled automated disclosing of message history, new members will only see "
         u"new messages."_s},
    };
    return sentences;
}

// Bold means only the font attribute, set to the main bold font.
platform::TextAttributes boldAttributes() {
    return {{QString(platform::TextAttribute::Font),
             QVariant::fromValue(ZVTextStyles::mainBoldFont())}};
}

platform::AttributedString bold(const QString& text) {
    return platform::AttributedString(text, boldAttributes());
}

// Strings pass through and numbers are printed, so 42 reads "42"; booleans, objects, arrays and
// null give an empty string.
QString jsonText(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    return value.isDouble() ? QString::number(value.toDouble()) : QString();
}

}  // namespace

// What systemTemplate chose: a sentence with {name} placeholders and a link whose text may be
// absent and whose target may be empty, as for the spam notice.
struct ZVRichMessageRepresentation::SystemTemplate {
    // Null: no sentence at all.
    QString sentence;
    // Appended after a blank, in the link colour, when there is text.
    QString linkText;
    QString linkTarget;
};

// False with no session or no signed-in profile.
bool ZVRichMessageRepresentation::isSelf(const QString& accountId) const {
    const auto session = repositorySession();
    return session && session->profile() && session->profile()->isSelf(accountId);
}

// Reads the array under key and turns each element into text; a missing key, a non-array value or
// no JSON at all gives an empty list.
QStringList ZVRichMessageRepresentation::dataList(const QString& key) {
    QStringList list;
    if (!json_) {
        return list;
    }
    const QJsonValue value =
        json_->extractObject(key, ZVJsonParser::JsonClass::Array, QJsonValue());
    for (const QJsonValue& element : value.toArray()) {
        list.append(jsonText(element));
    }
    return list;
}

// Leaves out the signed-in user's contact id and the message's author; with no profile only the
// author is left out.
QStringList ZVRichMessageRepresentation::messageMembersWithoutSelf(const QStringList& members,
                                                                   Message& message) const {
    const auto session = repositorySession();
    const QString self =
        session && session->profile() ? session->profile()->contactId() : QString();
    QStringList others;
    for (const QString& id : members) {
        if (id != self && id != message.accountId()) {
            others.append(id);
        }
    }
    return others;
}

// The signed-in user reads as lowercase "you" inside a list; with no session the other names are
// empty.
platform::AttributedString ZVRichMessageRepresentation::formatMemberNames(
    const QStringList& accountIds) const {
    const auto session = repositorySession();
    QStringList names;
    for (const QString& id : accountIds) {
        names.append(isSelf(id) ? u"you"_s
                                : (session ? session->fullNameOfContact(id) : QString()));
    }
    return ZVLocalization::nameListAsAttributedString(names, kNameListLimit, false);
}

platform::AttributedString ZVRichMessageRepresentation::formatTeamNames(
    const QStringList& teamIds) const {
    const auto session = repositorySession();
    QStringList names;
    for (const QString& id : teamIds) {
        names.append(session ? session->teamName(id) : QString());
    }
    return ZVLocalization::nameListAsAttributedString(names, kNameListLimit, false);
}

// Fills one placeholder. Author, editor, disclosure time and the generic values are bold, while
// timestamp uses the regular main font. team_name reads the teams list only when present and
// otherwise falls through to the generic case, which joins an array's elements with commas, each
// bold, or shows the named string in bold; without JSON the value is empty.
platform::AttributedString ZVRichMessageRepresentation::getMessageVar(const QString& name,
                                                                      Message& message) {
    const auto session = repositorySession();
    if (name == u"author") {
        return bold(isSelf(message.accountId()) ? u"You"_s : posterName_);
    }
    if (name == u"ref_members") {
        const QString id = json_ ? json_->extractString(u"conversation_id", u""_s) : u""_s;
        // No id, no session or an unknown conversation gives an empty member list.
        const auto conversation =
            session && !id.isEmpty() ? session->conversationFromId(id) : nullptr;
        QStringList ids;
        if (conversation) {
            for (const auto& member : *conversation->sortedMembers()) {
                if (member->accountId() != message.accountId()) {
                    ids.append(member->accountId());
                }
            }
        }
        return formatMemberNames(ids);
    }
    if (name == u"editor") {
        return bold(session ? session->fullNameOfContact(message.editAccountId()) : QString());
    }
    if (name == u"team_name" && json_ && json_->containsValue(u"teams")) {
        return formatTeamNames(dataList(u"teams"_s));
    }
    if (name == u"timestamp") {
        return platform::AttributedString(
            ZVLocalization::formatDateAndTime(message.postedTime(), true),
            {{QString(platform::TextAttribute::Font),
              QVariant::fromValue(ZVTextStyles::mainFont())}});
    }
    if (name == u"disclose_time_localized") {
        const QDateTime date = json_ ? json_->extractDate(u"disclose_time") : QDateTime();
        return bold(date.isValid() ? ZVLocalization::formatDateAndTime(date) : u""_s);
    }
    if (name == u"members") {
        const bool isList =
            json_ && json_->extractObject(u"members", ZVJsonParser::JsonClass::Array, QJsonValue())
                         .isArray();
        if (!isList) {
            return platform::AttributedString(u""_s);
        }
        QStringList members = dataList(u"members"_s);
        // On creation the creator and the current user are left out, so the sentence names only
        // the others who were added.
        if (message.isOfType(kCreate)) {
            members = messageMembersWithoutSelf(members, message);
        }
        return formatMemberNames(members);
    }
    if (!json_) {
        return bold(u""_s);
    }
    const QJsonValue value = json_->extractObject(name, ZVJsonParser::JsonClass::Any, QJsonValue());
    if (value.isArray()) {
        platform::AttributedString joined;
        const QStringList elements = dataList(name);
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (i > 0) {
                joined.append(u", "_s, {});
            }
            joined.append(bold(elements[i]));
        }
        return joined;
    }
    return bold(json_->extractString(name, u""_s));
}

// Text messages read as the spam notice. The fixed sentence is looked up first, and the switch may
// replace it or add a link. A creation with other members and a non-empty topic names both; with
// neither it names only the time. Any other type without a fixed sentence falls back to
// sysmsg_text and stays null without JSON, which means no sentence.
ZVRichMessageRepresentation::SystemTemplate ZVRichMessageRepresentation::systemTemplate(
    Message& message) {
    const bool spamNotice = message.isTextMessage();
    const int type = spamNotice ? kSpamEmail : message.messageType().value_or(0);
    const auto session = repositorySession();
    const auto conversation = conversationOf(message);
    // Builds an in-app link to a conversation: zelvo: followed by the encoded id.
    const auto appLink = [](const QString& conversationId) {
        return u"zelvo:"_s + ZVURLHandler::urlEncodeUUID(conversationId);
    };
    SystemTemplate chosen;
    if (const auto fixed = fixedSentences().constFind(type); fixed != fixedSentences().cend()) {
        chosen.sentence = *fixed;
    }
    switch (type) {
        case kCreate: {
            const bool members =
                !messageMembersWithoutSelf(dataList(u"members"_s), message).isEmpty();
            const bool topic = json_ && !json_->extractString(u"topic", u""_s).isEmpty();
            chosen.sentence = members && topic ? u"{author} created new conversation \"{topic}\" "
                                                 u"with {members} on {timestamp}."_s
                              : members ? u"{author} created new conversation with {members} on "
                                          u"{timestamp}."_s
                              : topic ? u"{author} created new conversation \"{topic}\" on "
                                        u"{timestamp}."_s
                                      : u"{author} created new conversation on {timestamp}."_s;
            break;
        }
        case kAdd:
            // The time is added only when this message's number equals the conversation's join
            // message number.
            chosen.sentence =
                conversation && conversation->joinMessageNr() == message.messageNr()
                    ? u"{author} added {members} to the conversation on {timestamp}."_s
                    : u"{author} added {members} to the conversation."_s;
            break;
        case kLeave:
            // A rejoin link is offered only when the current user left, the conversation lets
            // people join by link, and this leave is still its last message.
            if (conversation && isSelf(message.accountId()) &&
                conversation->hasFlag(kAutoJoinFlag) &&
                conversation->lastMessageNr() == message.messageNr()) {
                chosen.linkText = u"Rejoin conversation"_s;
                chosen.linkTarget = appLink(message.conversationId());
            }
            break;
        case kTopic:
            chosen.sentence = json_ && !json_->extractString(u"topic", u""_s).isEmpty()
                                  ? u"{author} changed the topic to \"{topic}\"."_s
                                  : u"{author} deleted the topic of this conversation."_s;
            break;
        case kSpamEmail:
            chosen.linkText = u"Show message"_s;
            // An empty target: the link has text but no address.
            chosen.linkTarget = u""_s;
            break;
        case kHangout:
            if (json_ && json_->containsValue(u"hangout_url")) {
                chosen.linkText = u"JOIN"_s;
                chosen.linkTarget = json_->extractString(u"hangout_url", u""_s);
            }
            break;
        case kShare:
            if (conversation && !conversation->autojoinUrl().isEmpty()) {
                chosen.linkText = conversation->autojoinUrl();
                chosen.linkTarget = conversation->autojoinUrl();
            }
            break;
        case kFork: {
            const QString id = json_ ? json_->extractString(u"conversation_id", u""_s) : u""_s;
            // A referenced conversation known to the session lets the sentence list its members;
            // otherwise a generic wording is used, and the OPEN link is added either way.
            const bool known = session && !id.isEmpty() && session->conversationFromId(id);
            chosen.sentence = known ? u"{author} created a new conversation with {ref_members}."_s
                                    : u"{author} created a new group conversation."_s;
            chosen.linkText = u"OPEN"_s;
            chosen.linkTarget = appLink(id);
            break;
        }
        default:
            if (chosen.sentence.isNull() && json_) {
                chosen.sentence = json_->extractString(u"sysmsg_text", u""_s);
            }
            break;
    }
    return chosen;
}

// Separators use their stripped text in the body style. Otherwise a null sentence leaves the
// current text as it is and only copies it into plainText_. A sentence is filled in the event
// style and shown, then, when there is link text, shown again as sentence, blank and link.
void ZVRichMessageRepresentation::formatSystemMessage() {
    const std::shared_ptr<Message> owner = message();
    if (!owner) {
        return;
    }
    if (owner->isOfType(kSeparator)) {
        plainText_ = ZVMessageStripper::extractPlainText(owner->message());
        setText(platform::AttributedString(plainText_,
                                           ZVTextStyles::attributesForStyle(kSystemBodyStyle)));
        return;
    }
    const SystemTemplate chosen = systemTemplate(*owner);
    if (chosen.sentence.isNull()) {
        plainText_ = attributedText_ ? attributedText_->string() : u""_s;
        return;
    }
    const platform::TextAttributes& defaults = ZVTextStyles::attributesForStyle(kEventStyle);
    Message& source = *owner;
    const platform::AttributedString sentence = attributedStringWithFormat(
        chosen.sentence,
        [this, &source](const QString& name) -> TemplateValue {
            return getMessageVar(name, source);
        },
        defaults);
    // Taken before the link is added, so plainText_ holds the sentence alone.
    plainText_ = sentence.string();
    setText(sentence);
    if (chosen.linkText.isEmpty()) {
        return;
    }
    const platform::AttributedString link(
        chosen.linkText, {{QString(platform::TextAttribute::Link), chosen.linkTarget},
                          {QString(platform::TextAttribute::ForegroundColor),
                           QVariant::fromValue(ZVColors::logo())}});
    // Placeholder t takes the sentence, and any other name, here s, takes the link.
    setText(attributedStringWithFormat(
        u"{t} {s}"_s,
        [&sentence, &link](const QString& name) -> TemplateValue {
            return name == u"t" ? sentence : link;
        },
        defaults));
}
