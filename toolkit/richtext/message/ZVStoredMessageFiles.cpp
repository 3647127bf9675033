#include "toolkit/richtext/message/ZVStoredMessageFiles.h"

#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVDataRepository.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "platform/foundation/SharedState.h"
#include "platform/store/ManagedObjectContext.h"

#include <deque>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The conversation is tested as "not unequal" so that SQLite reads by the index of message
// numbers: with a plain equality it takes the conversation's index instead and reads every file
// of the conversation for each block.
const QString kFilesOfBlock =
    u"not (conversation_id != $id) and (message_nr >= $from) and (message_nr <= $to)"_s;

struct Block {
    std::weak_ptr<ZVRepositorySession> session;
    std::uint64_t revision = 0;
    QString conversationId;
    std::int64_t first = 0;
    QHash<std::int64_t, ZVStoredMessageFiles::ByKey> byMessage;
    qsizetype files = 0;
};

// The last single look-up, to tell a run of neighbours from a look-up on its own.
struct LastLookUp {
    std::weak_ptr<ZVRepositorySession> session;
    std::uint64_t revision = 0;
    QString conversationId;
    std::int64_t first = 0;
};

struct Kept {
    std::deque<Block> blocks;
    qsizetype files = 0;
    std::optional<LastLookUp> last;
};

// Never destroyed; emptied with the other shared state, before the stores its files belong to
// (registered later, so reset earlier).
Kept& kept() {
    static auto* made = [] {
        platform::onResetSharedState(&ZVStoredMessageFiles::clear);
        return new Kept();
    }();
    return *made;
}

std::int64_t blockStart(std::int64_t messageNr) {
    // Floor division, so that numbers below zero fall in blocks of their own.
    const std::int64_t block = messageNr / ZVStoredMessageFiles::kBlockSize -
                               (messageNr % ZVStoredMessageFiles::kBlockSize < 0 ? 1 : 0);
    return block * ZVStoredMessageFiles::kBlockSize;
}

void insertByKey(ZVStoredMessageFiles::ByKey& byKey, const std::shared_ptr<File>& file) {
    const QString attachmentId = file->attachmentId();
    byKey.insert(attachmentId.isEmpty() ? file->fileName() : attachmentId, file);
}

}  // namespace

ZVStoredMessageFiles::ByKey ZVStoredMessageFiles::filesInMessage(
    const std::shared_ptr<ZVRepositorySession>& session, std::int64_t messageNr,
    const QString& conversationId) {
    const auto& repository = session ? session->repository() : nullptr;
    const platform::ManagedObjectContext* context =
        repository ? repository->managedObjectContext() : nullptr;
    if (!context) {
        return session ? session->filesInMessageNr(messageNr, conversationId) : ByKey();
    }
    const std::uint64_t revision = context->entityRevision(QString(File::kEntityName));
    const std::int64_t first = blockStart(messageNr);
    Kept& state = kept();
    // Blocks of a gone session, or read before the files last changed, can never answer again.
    std::erase_if(state.blocks, [&](const Block& block) {
        const auto owner = block.session.lock();
        const bool gone = !owner || (owner == session && block.revision != revision);
        if (gone) {
            state.files -= block.files;
        }
        return gone;
    });
    for (const Block& block : state.blocks) {
        if (block.first == first && block.conversationId == conversationId &&
            block.session.lock() == session) {
            return block.byMessage.value(messageNr);
        }
    }
    const bool sameRun =
        state.last && state.last->revision == revision && state.last->first == first &&
        state.last->conversationId == conversationId && state.last->session.lock() == session;
    if (!sameRun || revision == 0) {
        state.last = LastLookUp{session, revision, conversationId, first};
        return session->filesInMessageNr(messageNr, conversationId);
    }
    state.last.reset();
    Block block{session, revision, conversationId, first, {}};
    const auto files =
        repository->fetchObjects<File>(QString(File::kEntityName), kFilesOfBlock,
                                       {{u"id"_s, conversationId},
                                        {u"from"_s, QVariant::fromValue(first)},
                                        {u"to"_s, QVariant::fromValue(first + kBlockSize - 1)}});
    if (!files) {
        return session->filesInMessageNr(messageNr, conversationId);
    }
    for (const auto& file : *files) {
        insertByKey(block.byMessage[file->messageNr()], file);
    }
    block.files = qsizetype(files->size());
    ByKey found = block.byMessage.value(messageNr);
    while (!state.blocks.empty() &&
           (state.blocks.size() >= kKeptBlocks || state.files + block.files > kKeptFiles)) {
        state.files -= state.blocks.front().files;
        state.blocks.pop_front();
    }
    state.files += block.files;
    state.blocks.push_back(std::move(block));
    return found;
}

void ZVStoredMessageFiles::clear() {
    Kept& state = kept();
    state.blocks.clear();
    state.files = 0;
    state.last.reset();
}
