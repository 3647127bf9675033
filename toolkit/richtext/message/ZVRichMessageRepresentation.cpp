/*
 * Builds and caches how one message is drawn: its attributed text, plain text, poster names,
 * files, link previews and heights for a width. The factory constructs the model, names the
 * poster, calls refresh() and then starts the phone-number scan. refresh() picks one of three
 * paths: a deleted-message notice, an event sentence from formatSystemMessage(), or
 * buildMessageText(), which parses the markup with ZVMessageParser and then updates expandability
 * and files. formattedHeightForWidth() and foldsAtWidth() measure through measureText(), which may
 * read a longer start of a long text and rebuild it. Measurements are cached by width and
 * revision, and each change that views must re-read calls touchRevision().
 */
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/markup/ZVMessageStripper.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "ZelvoKit/support/text/ZVNameUtils.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/view/View.h"
#include "toolkit/richtext/ZVMessageParser.h"
#include "toolkit/richtext/ZVRichTextLayout.h"
#include "toolkit/richtext/message/ZVFileThumbnailReset.h"
#include "toolkit/richtext/message/ZVStoredMessageFiles.h"
#include "toolkit/style/RichTextAttributes.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text styles of the model.
constexpr int kBodyStyle = 0;
constexpr int kTaskTitleStyle = 4;
constexpr int kLineStyle = 5;
constexpr int kNoticeStyle = 16;
constexpr int kLargeEmoticonStyle = 31;

// %1 is filled in refresh() with the full name of the account that deleted the message, when that
// account is not the poster.
const QString kDeletedByText = u"This message has been deleted by %1."_s;
const QString kDeletedText = u"This message has been deleted."_s;
const QString kFailedText = u"Failed message: %1"_s;
const QString kNoTextText = u"This message contains no text."_s;
const QString kCheckboxCharacter = u"X"_s;

// Callers pass bit 0 or an index that toggleQuote() has checked against kLastQuoteIndex, because
// shifting a 32-bit value by 32 or more is undefined.
bool isBitSet(std::uint32_t mask, int bit) {
    return (mask & (std::uint32_t{1} << bit)) != 0;
}

// A separator of the conversation's history starts open; every other message folded.
bool startsExpanded(const Message& message) {
    // A messageNr of 0 or less keeps even a separator folded.
    return message.isOfType(Message::TypeSeparator) && message.messageNr() > 0;
}

}  // namespace

// A null message leaves every field at its default. attributedText() later fills in an empty text.
ZVRichMessageRepresentation::ZVRichMessageRepresentation(const std::shared_ptr<Message>& message)
    : ZVMessageRepresentation(message) {
    if (!message) {
        return;
    }
    const QString body = message->message();
    // Only a body that starts with '{' is read as event JSON. Markup or plain text leaves json_
    // empty, so hangoutUrl() returns a null string.
    if (body.startsWith(u'{')) {
        json_ = ZVJsonParser::jsonParserForString(body);
    }
    expanded_ = startsExpanded(*message);
    // E-mails start with all 32 quote bits set. Bit 0 also hides files marked hidden and makes the
    // height use the collapsed limit.
    if (message->isOfType(Message::TypeEmail)) {
        hiddenQuotes_ = kAllQuotesHidden;
    }
    // The scan and the first refresh run from factory(), once the model is held by a shared
    // pointer: the scan keeps a weak reference to it.
}

ZVRichMessageRepresentation::~ZVRichMessageRepresentation() = default;

ZVMessageRepresentation::Factory ZVRichMessageRepresentation::factory() {
    return factoryOf<ZVRichMessageRepresentation>();
}

std::shared_ptr<ZVRichMessageRepresentation> ZVRichMessageRepresentation::of(
    const std::shared_ptr<Message>& message) {
    // Returns null when the message is null or its representation is of another class.
    return message
               ? std::dynamic_pointer_cast<ZVRichMessageRepresentation>(message->representation())
               : nullptr;
}

std::shared_ptr<ZVRepositorySession> ZVRichMessageRepresentation::repositorySession() const {
    const std::shared_ptr<Message> owner = message();
    // Returns null when the message is gone or its session is not a ZVRepositorySession.
    return owner ? std::dynamic_pointer_cast<ZVRepositorySession>(owner->session()) : nullptr;
}

namespace {}  // namespace

std::shared_ptr<Conversation> ZVRichMessageRepresentation::conversationOf(
    const Message& message) const {
    // The message's own conversation wins. Otherwise it is looked up by id, and an empty id or no
    // session gives null.
    if (auto conversation = message.conversation()) {
        return conversation;
    }
    const auto session = repositorySession();
    const QString id = message.conversationId();
    return session && !id.isEmpty() ? session->conversationFromId(id) : nullptr;
}

namespace {

bool clientFlag(const std::shared_ptr<ZVRepositorySession>& session, const QString& flag) {
    // A missing session or profile reads as the flag being unset.
    return session && session->profile() && session->profile()->isClientFlagSet(flag);
}

}  // namespace

// --- reading ---

const platform::AttributedString& ZVRichMessageRepresentation::attributedText() {
    // The dereference relies on sharedAttributedText() never returning null: it sets an empty text
    // when refresh() built none.
    return *sharedAttributedText();
}

std::shared_ptr<const platform::AttributedString>
ZVRichMessageRepresentation::sharedAttributedText() {
    if (!attributedText_) {
        // refresh() can leave the text unset: when the message is gone, or when highlighted_ makes
        // it skip the build before any text exists.
        refresh();
    }
    if (!attributedText_) {
        // An event without a sentence (no data at all): nothing to draw.
        setText(platform::AttributedString());
    }
    return attributedText_;
}

void ZVRichMessageRepresentation::setText(platform::AttributedString text) {
    // The text is replaced through a new pointer, not edited, so a view still holding the old one
    // keeps a consistent text. The view sees the new pointer as a change.
    attributedText_ = std::make_shared<const platform::AttributedString>(std::move(text));
    // Cleared here, so buildMessageText() must set textGoesOn_ again after calling setText().
    textGoesOn_ = false;
}

std::optional<ZVMessageRepresentation::Files> ZVRichMessageRepresentation::files() {
    // Called only to build the text on first use, which also fills files_.
    attributedText();
    return files_;
}

ZVMessageRepresentation::Files ZVRichMessageRepresentation::urlPreviews() {
    attributedText();
    // Gives an empty list both when previews are off and when there are none.
    return urlPreviews_.value_or(Files());
}

QString ZVRichMessageRepresentation::localizedText() {
    // The markup is stripped once, on the first request. The kept body is then dropped to free it.
    // Deleted messages fill plainText_ directly and leave the pending flag off.
    if (plainTextPending_) {
        plainTextPending_ = false;
        plainText_ = plainTextOf(plainTextSource_, plainTextFailed_);
        plainTextSource_.clear();
    }
    // A null plain text, such as one never built, comes back as an empty string.
    return plainText_.isNull() ? u""_s : plainText_;
}

QString ZVRichMessageRepresentation::plainTextOf(const QString& body, bool failed) {
    const QString text = ZVMessageStripper::extractPlainText(body);
    // For example, a failed body whose stripped text is "hi" gives "Failed message: hi".
    return failed ? kFailedText.arg(text) : text;
}

bool ZVRichMessageRepresentation::containsFilesOnly() {
    // Builds the text first, so files_ is current. It is true only for an empty text with at least
    // one kept file.
    return attributedText().isEmpty() && files_ && !files_->empty();
}

QString ZVRichMessageRepresentation::hangoutUrl() {
    return json_ ? json_->extractString(u"hangout_url", QString()) : QString();
}

QString ZVRichMessageRepresentation::assigneeList() {
    const std::shared_ptr<Message> owner = message();
    const auto session = repositorySession();
    if (!owner || !session) {
        return u""_s;
    }
    QStringList names;
    // The ids are space-separated. SkipEmptyParts drops doubled or trailing spaces, so "a  b "
    // gives two names.
    for (const QString& id : owner->assigneeIdsText().split(u' ', Qt::SkipEmptyParts)) {
        names.append(session->fullNameOfContact(id));
    }
    return names.isEmpty() ? u""_s : ZVLocalization::nameListAsString(names);
}

QString ZVRichMessageRepresentation::quoteHeader() {
    const std::shared_ptr<Message> owner = message();
    if (!owner) {
        return u""_s;
    }
    // Uses the cached posterName_, so the name shown is the one last set by updatePosterName().
    return u"On %1 %2 wrote:"_s.arg(ZVLocalization::formatDateAndTime(owner->postedTime(), true),
                                    posterName_);
}

// --- names ---

void ZVRichMessageRepresentation::updatePosterName() {
    const std::shared_ptr<Message> owner = message();
    const auto session = repositorySession();
    if (!owner) {
        return;
    }
    // Touched before the names change, so views re-read them even when one of the early returns
    // below is taken.
    touchRevision();
    const QString senderName = owner->senderName();
    // A message with a hook key uses the hook's name unless it carries a sender name. Its short
    // name equals the full name.
    if (!owner->hookKey().isEmpty()) {
        hookName_ = session ? session->hookName(owner->hookKey()) : QString();
        posterName_ = senderName.isEmpty() ? hookName_ : senderName;
        posterShortName_ = posterName_;
        return;
    }
    // A sender name stored on the message takes precedence over any contact lookup.
    if (!senderName.isEmpty()) {
        posterName_ = senderName;
        posterShortName_ = ZVNameUtils::shortenName(senderName);
        return;
    }
    const QString accountId = owner->accountId();
    // Without a session this leaves the name null.
    posterName_ = session ? session->fullNameOfContact(accountId) : QString();
    const auto conversation = conversationOf(*owner);
    // The short name is the member's unique short name when the poster is found in the
    // conversation. Otherwise it falls back to the full name.
    const auto member =
        conversation ? conversation->sortedMembers()->memberByAccountId(accountId) : nullptr;
    posterShortName_ = member ? member->uniqueShortName() : posterName_;
}

// --- building the text ---

void ZVRichMessageRepresentation::refresh() {
    const std::shared_ptr<Message> owner = message();
    if (!owner) {
        // Nothing to rebuild from: what was built stays, measurements included.
        return;
    }
    // Zeroing the cached width makes the next formattedHeightForWidth() measure again, unless it
    // is asked for a width under 1.
    formattedHeight_ = 0;
    formattedWidth_ = 0;
    filesHeight_.reset();
    touchRevision();
    plainTextPending_ = false;
    // The notice names the deleter only when the editing account is set and differs from the
    // poster. A self-deletion, or no editor, gives the plain notice. Files and previews are
    // dropped so nothing shows under it.
    if (owner->isDeletedMessage()) {
        const QString editor = owner->editAccountId();
        const auto session = repositorySession();
        plainText_ =
            !editor.isEmpty() && editor != owner->accountId()
                ? kDeletedByText.arg(session ? session->fullNameOfContact(editor) : QString())
                : kDeletedText;
        setText(
            platform::AttributedString(plainText_, ZVTextStyles::attributesForStyle(kNoticeStyle)));
        files_.reset();
        urlPreviews_.reset();
        return;
    }
    // Spam of any text type reads as the notice with its "Show message" link until expanded;
    // left to the parser it would be shown as if it were not spam.
    if (!owner->isTextMessage() || (owner->hasTag(kSpamTag) && !expanded_)) {
        // Builds the sentence of a conversation event, or the spam notice, into the text.
        formatSystemMessage();
        return;
    }
    // The plain text takes a second pass over the markup; most rows never ask for it.
    plainText_.clear();
    plainTextPending_ = true;
    // Kept, as the message may be gone by the time the plain text is asked for.
    plainTextSource_ = owner->message();
    plainTextFailed_ = owner->isFailed();
    // While highlighted_ is set, the shown text and poster name are kept as they are. Only the
    // plain-text source above is renewed.
    if (highlighted_) {
        return;
    }
    buildMessageText(*owner);
    // Called after the build, which may have replaced the text the names go with.
    updatePosterName();
}

void ZVRichMessageRepresentation::configureParser(ZVMessageParser& parser, Message& message) const {
    const auto session = repositorySession();
    parser.allowFormatting = true;
    parser.defaultAttributes = ZVTextStyles::attributesForStyle(kBodyStyle);
    parser.setRecognizePhones(containsPhoneNumbers_);
    // Only e-mails collapse quotes. The mask is passed to the parser for every message.
    parser.hideQuotes = message.isOfType(Message::TypeEmail);
    parser.hiddenQuotes = hiddenQuotes_;
    parser.localUserAccountId =
        session && session->credentials() ? session->credentials()->uuid() : QString();
    parser.useZelvoEmoticons = clientFlag(session, ZVUserProfile::OldEmoticonsFlag.toString());
    // A failed or sending message is drawn in gray, on top of the body style.
    if (message.isFailed() || message.isSending()) {
        parser.defaultAttributes.insert(platform::TextAttribute::ForegroundColor,
                                        QVariant::fromValue(ZVColors::gray()));
    }
    if (message.isTask()) {
        // A task's first paragraph takes the task-title style.
        parser.firstParagraphAttributes = ZVTextStyles::attributesForStyle(kTaskTitleStyle);
    }
}

void ZVRichMessageRepresentation::buildMessageText(Message& message) {
    const bool isTaskOrPin = message.isTask() || message.isPinned();
    isShowingMatch_ = false;

    ZVMessageParser parser;
    configureParser(parser, message);
    // When the whole text is wanted, 0 is passed instead of the current start length.
    parser.shownLength = wholeTextWanted_ ? 0 : shownLength_;
    const QString body = message.message();
    parser.parseMessage(body);

    const qsizetype length = parser.attributedText().length();
    const auto session = repositorySession();
    // The length is measured in UTF-16 units after the first parse, from 2 to 10 inclusive. For
    // example, one emoticon encoded as a surrogate pair (length 2) qualifies, but a single
    // one-unit character does not. A match parses the body a second time in the large style.
    if (length >= kLargeEmoticonsMinLength && length <= kLargeEmoticonsMaxLength &&
        !clientFlag(session, ZVUserProfile::LargeEmoticonsDisabledFlag.toString()) &&
        parser.containsOnlyEmoticons()) {
        parser.defaultAttributes = ZVTextStyles::attributesForStyle(kLargeEmoticonStyle);
        parser.largeEmoticons = true;
        parser.parseMessage(body);
    }

    // Taken, not copied: a long message's text holds many thousands of runs.
    platform::AttributedString text = parser.takeAttributedText();
    if (message.isTask()) {
        // The checkbox is prepended after the emoticon check, so its "X" never counts toward that
        // length.
        text = prependCheckbox(text, message.isCompletedTask());
    }

    const bool wasTaskOrPin = isTaskOrPin_;
    isTaskOrPin_ = isTaskOrPin;
    if (isTaskOrPin != wasTaskOrPin) {
        // Folded as a message of its new form starts: a pin is always expandable and opens when
        // pinned, which left an unpinned message a "Show less" with nothing to fold.
        expandable_ = false;
        expanded_ = startsExpanded(message);
        formattedWidth_ = 0;
    }
    // Must follow the isTaskOrPin_ update above, because updateExpandability() reads it.
    updateExpandability(message);
    // Runs before the thumbnail reset below, so the reset applies to the file list just rebuilt.
    updateFiles(message, parser);

    // Tasks and pins show their files at another size.
    if (isTaskOrPin != wasTaskOrPin && files_) {
        for (const auto& file : *files_) {
            ZVFileThumbnailReset::resetCachedImage(file);
        }
    }

    filesHeight_.reset();
    // The notice is added only when there are neither text nor files. A files-only message keeps
    // an empty text, which containsFilesOnly() relies on.
    if (text.isEmpty() && !files_) {
        text =
            platform::AttributedString(kNoTextText, ZVTextStyles::attributesForStyle(kNoticeStyle));
    }
    setText(std::move(text));
    // Set after setText(), which clears it.
    textGoesOn_ = parser.textGoesOn();
}

// Each round multiplies the start length by 4 and rebuilds: 32768, then 131072, then 524288. It
// stops once the layout no longer reaches the end of the shown text, the parser reports nothing
// more, or the message is gone. `truncated` holds the last round's answer.
double ZVRichMessageRepresentation::measureText(QSizeF size, bool* truncated) {
    for (;;) {
        bool reachesEnd = false;
        const double height =
            ZVRichTextLayout::heightForText(attributedText(), size, truncated, &reachesEnd);
        const std::shared_ptr<Message> owner = message();
        if (!reachesEnd || !textGoesOn_ || !owner) {
            return height;
        }
        // The start ends in sight at this size: a longer one, which the views take up anew.
        shownLength_ *= kShownLengthGrowth;
        buildMessageText(*owner);
        // The rebuild installs a new text pointer. Touching the revision makes views fetch it.
        touchRevision();
    }
}

void ZVRichMessageRepresentation::updateExpandability(Message& message) {
    if (isBitSet(hiddenQuotes_, 0)) {
        // With bit 0 of the quote mask set, expandability starts from the expanded state instead
        // of its previous value.
        expandable_ = expanded_;
    }
    expandable_ = expandable_ || isTaskOrPin_;
    if (!expandable_ || message.isOfType(Message::TypeEmail)) {
        return;
    }
    const QDateTime posted = message.postedTime();
    // The age is in seconds, since the posted time's milliseconds are divided by 1000. An invalid
    // time counts as exactly kRecentMessageAge, which is not below it, so it is not treated as
    // recent.
    const double age = posted.isValid()
                           ? platform::Scheduler::main().now() - posted.toMSecsSinceEpoch() / 1000.0
                           : kRecentMessageAge;
    // This only ever sets expanded_. For example, an expandable message posted 30 seconds ago, or
    // one not yet consumed, opens.
    if (message.isUnconsumed() || age < kRecentMessageAge) {
        expanded_ = true;
    }
}

void ZVRichMessageRepresentation::updateFiles(Message& message, const ZVMessageParser& parser) {
    const auto session = repositorySession();
    std::optional<QHash<QString, std::shared_ptr<File>>> fileList;
    // The store is read only when the parser found file or URL keys and there is a session. The
    // same lookup serves both files and previews.
    if ((!parser.files().isEmpty() || !parser.urls().isEmpty()) && session) {
        fileList = ZVStoredMessageFiles::filesInMessage(session, message.messageNr(),
                                                        message.conversationId());
        files_ = populateFileListWithIds(parser.files(), &*fileList, files_);
    }
    const auto conversation = conversationOf(message);
    // Previews are off when the profile hides them, when the message's preview field is dirty, or
    // when the conversation disables them.
    const bool previewsOff = clientFlag(session, ZVUserProfile::HideUrlPreviewsFlag.toString()) ||
                             message.isFieldDirty(Message::FieldUrlPreviews) ||
                             (conversation && conversation->isUrlPreviewDisabled());
    urlPreviews_ = previewsOff ? std::nullopt
                               : populateFileListWithIds(
                                     parser.urls(), fileList ? &*fileList : nullptr, urlPreviews_);
}

std::optional<ZVMessageRepresentation::Files> ZVRichMessageRepresentation::populateFileListWithIds(
    const QStringList& keys, const QHash<QString, std::shared_ptr<File>>* list,
    const std::optional<Files>& current) {
    // No store lookup means no list at all, rather than an empty one.
    if (!list) {
        return std::nullopt;
    }
    const std::shared_ptr<Message> owner = message();
    const bool hideHidden = isBitSet(hiddenQuotes_, 0);
    Files kept;
    for (const QString& key : keys) {
        std::shared_ptr<File> file;
        if (current) {
            // A file already shown under the same attachment id is reused, so state built on it
            // survives a rebuild. Otherwise the store's file is taken.
            for (const auto& shown : *current) {
                if (shown && shown->attachmentId() == key) {
                    file = shown;
                    break;
                }
            }
        }
        if (!file) {
            file = list->value(key);
        }
        // Skips keys with no file, files deleted in either way, and hidden files while quote bit 0
        // is set. The kept files follow the order of the keys.
        if (!file || file->isFileDeleted() || file->isDeleted() ||
            (file->isHidden() && hideHidden)) {
            continue;
        }
        // Each kept file is tied to this model's message, which is null once the message is gone.
        file->setMessage(owner);
        kept.push_back(file);
    }
    // An empty result becomes nullopt, so callers test both presence and emptiness.
    return kept.empty() ? std::nullopt : std::optional<Files>(std::move(kept));
}

platform::AttributedString ZVRichMessageRepresentation::prependCheckbox(
    const platform::AttributedString& text, bool checked) {
    // The checkbox is one "X" carrying ZVCheckboxAttributeName with the completed state as a bool.
    platform::AttributedString result(kCheckboxCharacter,
                                      {{QString(ZVCheckboxAttributeName), checked}});
    result.append(text);
    return result;
}

// --- heights ---

double ZVRichMessageRepresentation::formattedHeightForWidth(double width) {
    // Widths within 1.0 of the last one reuse the cached height. For example, 300.5 after 300
    // returns at once.
    if (std::abs(width - formattedWidth_) < kWidthTolerance) {
        return formattedHeight_;
    }
    const std::shared_ptr<Message> owner = message();
    if (!owner) {
        return formattedHeight_;
    }
    const bool isText = owner->isTextMessage();
    // Only text messages are rebuilt here. attributedText() below builds any other kind on first
    // use.
    if (!attributedText_ && isText) {
        refresh();
    }
    const double line = ZVTextStyles::lineHeightForStyle(kLineStyle);
    // The collapsed limit is line height times line count. With a 16-point line, a text message
    // gets 320 and a task 48. It is raised to 9000 when the message is expanded, an unread text
    // message, or an e-mail whose quote bit 0 is clear.
    double limit = collapsedHeightLimit(*owner);
    if (expanded_ || (owner->isUnconsumed() && isText) ||
        (!isBitSet(hiddenQuotes_, 0) && owner->isOfType(Message::TypeEmail))) {
        limit = kExpandedHeightLimit;
    }
    double height = 0;
    bool truncated = false;
    if (!attributedText().isEmpty()) {
        height = measureText(QSizeF(width, limit), &truncated);
        if (truncated && !isText) {
            // A cut non-text message is capped at two lines, for example 32 with a 16-point line.
            height = std::min(height, line * kTruncatedOtherLines);
        }
    }
    const bool wasExpandable = expandable_;
    const bool wasTruncated = textIsTruncated_;
    // Whether the text is cut follows the width measured now: a narrow measure must not leave
    // "Show more" behind at a wider one. Expanded, it stays expandable so that it can collapse.
    expandable_ = truncated || isTaskOrPin_ || (expanded_ && expandable_);
    textIsTruncated_ = truncated;
    // A deleted message is never expandable, whatever its measurement says.
    if (owner->isDeletedMessage()) {
        expandable_ = false;
    }
    // Another width's measure that flips these changes what the views add under the text.
    if (wasExpandable != expandable_ || wasTruncated != textIsTruncated_) {
        touchRevision();
    }
    formattedWidth_ = width;
    // Rounded up, so 41.2 gives 42.
    formattedHeight_ = std::ceil(height);
    return formattedHeight_;
}

double ZVRichMessageRepresentation::collapsedHeightLimit(const Message& message) const {
    // Tasks and pins use 3 lines whatever their type. Other text messages use 20, and everything
    // else uses 3.
    const int lines =
        isTaskOrPin_ ? kShortLines : (message.isTextMessage() ? kTextLines : kShortLines);
    return ZVTextStyles::lineHeightForStyle(kLineStyle) * lines;
}

bool ZVRichMessageRepresentation::foldsAtWidth(double width) {
    const std::shared_ptr<Message> owner = message();
    if (!owner) {
        return false;
    }
    const bool empty = attributedText().isEmpty();
    // Asked at each layout of the row: measured once per state and width.
    if (foldRevision_ == revision() && std::abs(width - foldWidth_) < kWidthTolerance) {
        return folds_;
    }
    const bool unconsumed = owner->isUnconsumed();
    // Collapsed, link cards are left out, and files of a read message show as names or not at
    // all; an unread text message is never cut.
    if ((urlPreviews_ && !urlPreviews_->empty()) || (!unconsumed && files_ && !files_->empty())) {
        folds_ = true;
    } else if (empty || (unconsumed && owner->isTextMessage())) {
        folds_ = false;
    } else {
        // Measures at the collapsed limit. Whether the text was cut becomes the answer.
        measureText(QSizeF(width, collapsedHeightLimit(*owner)), &folds_);
    }
    // After the measure, which may read a longer start of the text.
    foldRevision_ = revision();
    foldWidth_ = width;
    return folds_;
}

// --- expanding, quotes, files ---

void ZVRichMessageRepresentation::setExpanded(bool expanded) {
    // A repeat call with the same state does nothing.
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    // Forces the next height request to measure again under the new limit.
    formattedWidth_ = 0;
    touchRevision();
    // An e-mail shows or hides its quotes; spam shows itself instead of the notice.
    const std::shared_ptr<Message> owner = message();
    if (owner && (owner->isOfType(Message::TypeEmail) || owner->hasTag(kSpamTag))) {
        refresh();
    }
}

std::optional<double> ZVRichMessageRepresentation::filesHeight(int kind, int expandState,
                                                               std::size_t form) const {
    // The cached height is valid only for the same kind, expand state and form. refresh() and each
    // text build clear it.
    if (!filesHeight_ || filesHeight_->kind != kind || filesHeight_->expandState != expandState ||
        filesHeight_->form != form) {
        return std::nullopt;
    }
    return filesHeight_->height;
}

void ZVRichMessageRepresentation::setFilesHeight(double height, int kind, int expandState,
                                                 std::size_t form) {
    filesHeight_ = FilesHeight{height, kind, expandState, form};
}

void ZVRichMessageRepresentation::toggleQuote(int index) {
    // Indexes outside 0 to 31 are ignored.
    if (index < 0 || index > kLastQuoteIndex) {
        return;
    }
    // XOR flips one bit. For example, a mask of 0 toggled at 0 becomes 1. The rebuild then applies
    // the new mask to quotes and hidden files.
    hiddenQuotes_ ^= std::uint32_t{1} << index;
    refresh();
}

void ZVRichMessageRepresentation::absorbFiles(const Files& files) {
    touchRevision();
    if (!files_) {
        // With no list yet, the given files are copied in. Otherwise they are appended without
        // checking for duplicates.
        files_ = files;
        return;
    }
    files_->insert(files_->end(), files.begin(), files.end());
}

void ZVRichMessageRepresentation::setContainsPhoneNumbers(bool contains) {
    if (contains == containsPhoneNumbers_) {
        return;
    }
    // Turning recognition off records the state without rebuilding. The next refresh() applies it.
    containsPhoneNumbers_ = contains;
    if (!contains) {
        return;
    }
    refresh();
    // The view is held weakly. A gone view, or one that does not implement ZVMessageUpdating, is
    // not notified.
    if (auto* view = dynamic_cast<ZVMessageUpdating*>(presentingView().get())) {
        view->updateMessage();
    }
}
