/*
 * Helpers for inbox tests. They build stream records for conversations, labels, contacts and
 * messages through modeltest::streamRecord, and they find the inbox controller and the row it
 * currently draws for a conversation. They also keep every search made through search() so that
 * TearDown can abandon it before the signed-in base tears down. conversation() reads session_ and
 * so is not static, while the other record builders are.
 */
#include "tests/app/inbox/InboxTestSupport.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/search/ZVSearch.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/decorators/ZVInboxRowItem.h"
#include "app/inbox/screen/ZVInboxViewController.h"
#include "app/shell/ZVGlobals.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Window.h"

#include <QtCore/QJsonArray>

#include <utility>

namespace inboxtest {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;

// Null before the inbox screen exists, or when its controller is not a ZVInboxViewController.
std::shared_ptr<ZVInboxViewController> inboxOf(ZVGlobals& globals) {
    auto* screen = globals.inboxViewController();
    return screen ? std::dynamic_pointer_cast<ZVInboxViewController>(screen->viewController())
                  : nullptr;
}

std::shared_ptr<ZVInboxTableViewCell> inboxRowOf(ZVGlobals& globals,
                                                 const QString& conversationId) {
    const auto inbox = inboxOf(globals);
    if (!inbox) {
        return nullptr;
    }
    // The window is updated before the scan, so the visible cells are the ones drawn now rather
    // than those from before the latest model change.
    globals.window()->updateNow();
    for (const auto& cell : inbox->tableView()->visibleCells()) {
        auto row = std::dynamic_pointer_cast<ZVInboxTableViewCell>(cell);
        // Cells that are not inbox rows, or whose item has no conversation, are skipped.
        const auto shown = row ? conversationOfRowItem(row->item()) : nullptr;
        if (shown && shown->conversationId() == conversationId) {
            return row;
        }
    }
    // Also null when the conversation's row is scrolled out of view, because only visible cells
    // are scanned.
    return nullptr;
}

void InboxTest::TearDown() {
    // Searches are abandoned before SignedInTest::TearDown, which runs last, while the session
    // they were made with still exists.
    for (const auto& made : searches_) {
        made->abandon();
    }
    searches_.clear();
    SignedInTest::TearDown();
}

QString InboxTest::id(int n) {
    // Pads n to twelve decimal digits, so id(7) ends in "000000000007". personId uses a different
    // fourth group, so the same n gives a conversation id and a person id that differ.
    return u"00000000-0000-4000-8000-%1"_s.arg(n, 12, 10, QChar(u'0'));
}

QString InboxTest::personId(int n) {
    return u"00000000-0000-4000-9000-%1"_s.arg(n, 12, 10, QChar(u'0'));
}

QJsonObject InboxTest::conversation(int n, const QString& topic, qint64 inboxTime,
                                    const QStringList& labels, QJsonObject fields) const {
    // These keys always override the caller's fields. show_message_nr, last_message_nr and members
    // are filled in only when the caller left them out.
    fields.insert(u"conversation_id"_s, id(n));
    fields.insert(u"topic"_s, topic);
    fields.insert(u"is_init"_s, true);
    // A message shown, so that the conversation is not archived.
    if (!fields.contains(u"show_message_nr"_s)) {
        fields.insert(u"show_message_nr"_s, 1);
    }
    if (!fields.contains(u"last_message_nr"_s)) {
        fields.insert(u"last_message_nr"_s, 1);
    }
    fields.insert(u"inbox_time"_s, inboxTime);
    fields.insert(u"label_ids"_s, QJsonArray::fromStringList(labels));
    if (!fields.contains(u"members"_s)) {
        // By default the signed-in session's own id is the only member.
        fields.insert(u"members"_s, QJsonArray{session_->sessionId()});
    }
    return streamRecord(u"conv"_s, fields);
}

QJsonObject labelRecord(const QString& labelId, const QString& name, const QString& kind, int index,
                        QJsonObject fields) {
    fields.insert(u"label_id"_s, labelId);
    fields.insert(u"label"_s, name);
    fields.insert(u"index"_s, index);
    // Status and sync time are always forced. Left-pane and expanded are defaults that the fields
    // may override.
    fields.insert(u"mk_label_status"_s, u"active"_s);
    fields.insert(u"mk_label_subtype"_s, kind);
    if (!fields.contains(u"is_on_left_pane"_s)) {
        fields.insert(u"is_on_left_pane"_s, true);
    }
    if (!fields.contains(u"is_expanded"_s)) {
        fields.insert(u"is_expanded"_s, true);
    }
    fields.insert(u"sync_inbox_time"_s, 0);
    return streamRecord(u"label"_s, fields);
}

QJsonObject InboxTest::label(const QString& labelId, const QString& name, const QString& kind,
                             int index, QJsonObject fields) {
    return labelRecord(labelId, name, kind, index, std::move(fields));
}

QJsonObject InboxTest::contact(int n, const QString& name, const QString& dialogId) {
    QJsonObject fields{{u"account_id"_s, personId(n)},
                       {u"email"_s, u"person%1@example.com"_s.arg(n)},
                       {u"display_name"_s, name}};
    // An empty dialogId leaves the key out entirely.
    if (!dialogId.isEmpty()) {
        fields.insert(u"dialog_id"_s, dialogId);
    }
    return streamRecord(u"contact"_s, fields);
}

QJsonObject InboxTest::message(int conversation, int nr, const QString& text, qint64 time) {
    return streamRecord(u"message"_s, {{u"conversation_id"_s, id(conversation)},
                                       {u"message_nr"_s, nr},
                                       {u"mk_message_type"_s, u"text"_s},
                                       {u"message"_s, u"<msg>"_s + text + u"</msg>"_s},
                                       {u"time"_s, time},
                                       {u"posted_time"_s, time}});
}

std::shared_ptr<ZVSearch> InboxTest::search(const QString& text) {
    // Each search is kept in searches_ so that TearDown can abandon it.
    auto made = ZVSearch::create(session_, text, true);
    searches_.push_back(made);
    return made;
}

}  // namespace inboxtest
