/*
 * Checks ZVStoredMessageFiles, a look-up of one message's files that reads the store a block of
 * message numbers at a time and keeps the newest blocks it read. Its cache is shared and survives
 * between tests, so the fixture clears it before and after each one. The fixture stores files for
 * 70 messages in each of two conversations. Each result is compared with the session's own
 * filesInMessageNr, and differences in the store's file-fetch count measure how many reads a
 * look-up caused. The tests also cover a cap on kept blocks and file changes that must be seen on
 * the next look-up.
 */
#include "tests/toolkit/richtext/DisplayModelFixture.h"

#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVDataRepository.h"
#include "platform/store/ManagedObjectContext.h"
#include "toolkit/richtext/message/ZVStoredMessageFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace displaytest {
namespace {

// A second conversation whose files use the same message numbers, to show that look-ups keep the
// two conversations apart.
const QString kNeighbourConversationId = u"9c1d2e3f-4a5b-4c6d-8e7f-0a1b2c3d4e5f"_s;

// Sorts the keys, so the expected lists compare regardless of the order in which ByKey returns
// them.
QStringList sortedFileKeys(const ZVStoredMessageFiles::ByKey& files) {
    QStringList keys = files.keys();
    keys.sort();
    return keys;
}

// Messages 1 to 70 of the conversation (two blocks), each with files named after it; the other
// conversation has files under the same numbers.
class StoredMessageFiles : public DisplayModelTest {
protected:
    void SetUp() override {
        DisplayModelTest::SetUp();
        // Clears blocks an earlier test left, which would otherwise answer without a read and
        // spoil the counts.
        ZVStoredMessageFiles::clear();
        // The neighbour conversation is applied before its files are.
        applyConversation({}, kNeighbourConversationId);
        QList<QJsonObject> files;
        for (int nr = 1; nr <= kLast; ++nr) {
            // Each number gets one file in each conversation: here message nr's only key is m<nr>,
            // and in the neighbour it is other<nr>.
            files << fileRecord(nr, u"m%1"_s.arg(nr))
                  << fileRecord(nr, u"other%1"_s.arg(nr),
                                {{u"conversation_id"_s, kNeighbourConversationId}});
        }
        apply(files);
    }
    void TearDown() override {
        ZVStoredMessageFiles::clear();
        DisplayModelTest::TearDown();
    }

    ZVStoredMessageFiles::ByKey lookUp(std::int64_t nr, const QString& id = kConversationId) {
        return ZVStoredMessageFiles::filesInMessage(session_, nr, id);
    }
    // A running total; tests subtract an earlier value to get the reads caused by the calls in
    // between.
    std::size_t fileReads() const {
        return session_->repository()->managedObjectContext()->statistics().fileFetches;
    }
    // The look-up of every message of the conversation equals the session's own.
    void expectAllAsStored(const char* when) {
        // Runs to kLast + 1, so number 71, which has no files, is checked too and must come back
        // empty.
        for (int nr = 1; nr <= kLast + 1; ++nr) {
            EXPECT_EQ(lookUp(nr), session_->filesInMessageNr(nr, kConversationId))
                << when << ", message " << nr;
        }
    }

    // 70 messages fill the first block and reach into the second.
    static constexpr int kLast = 70;
};

TEST_F(StoredMessageFiles, ARunOfNeighboursReadsItsBlockOnceAndKeepsConversationsApart) {
    const std::size_t before = fileReads();
    std::vector<ZVStoredMessageFiles::ByKey> found;
    for (int nr = 1; nr <= kLast + 1; ++nr) {
        found.push_back(lookUp(nr));
    }
    // Counts only the reads made by the 71 look-ups above.
    const std::size_t reads = fileReads() - before;
    for (int nr = 1; nr <= kLast + 1; ++nr) {
        const auto stored = session_->filesInMessageNr(nr, kConversationId);
        const auto& files = found[std::size_t(nr - 1)];
        EXPECT_EQ(sortedFileKeys(files),
                  nr <= kLast ? QStringList{u"m%1"_s.arg(nr)} : QStringList())
            << "message " << nr;
        // The store's own objects, as the session hands them out.
        EXPECT_EQ(files, stored) << "message " << nr;
    }
    // Per block (numbers 0-63, 64-127): one message on its own, then the whole block.
    EXPECT_EQ(reads, 4u);

    // The main conversation's blocks for these numbers are kept, yet the neighbour's look-up
    // returns only its own file.
    EXPECT_EQ(sortedFileKeys(lookUp(5, kNeighbourConversationId)), QStringList{u"other5"_s});
    const std::size_t again = fileReads();
    for (int nr = 1; nr <= kLast; ++nr) {
        lookUp(nr);
    }
    EXPECT_EQ(fileReads(), again) << "the kept blocks answered";
}

TEST_F(StoredMessageFiles, OnlyTheNewestBlocksAreKept) {
    // One block more than the cache keeps, so the first block read must be pushed out.
    constexpr auto kBlocks = std::int64_t(ZVStoredMessageFiles::kKeptBlocks) + 1;
    constexpr std::int64_t kSize = ZVStoredMessageFiles::kBlockSize;
    QList<QJsonObject> files;
    // Starts at block 2, past the blocks holding messages 1 to 70, so these blocks hold only the
    // far files.
    for (std::int64_t block = 2; block < 2 + kBlocks; ++block) {
        files << fileRecord(block * kSize, u"far%1"_s.arg(block));
    }
    apply(files);
    // Two look-ups in each block read it whole.
    for (std::int64_t block = 2; block < 2 + kBlocks; ++block) {
        lookUp(block * kSize);
        lookUp(block * kSize + 1);
    }
    std::size_t before = fileReads();
    // The last block read is the newest, so it is answered without a read.
    EXPECT_EQ(sortedFileKeys(lookUp((1 + kBlocks) * kSize)),
              QStringList{u"far%1"_s.arg(1 + kBlocks)});
    EXPECT_EQ(fileReads(), before) << "the newest block is kept";
    before = fileReads();
    EXPECT_EQ(sortedFileKeys(lookUp(2 * kSize)), QStringList{u"far2"_s});
    // Block 2 was read first and so was dropped; asking for it again costs exactly one read.
    EXPECT_EQ(fileReads(), before + 1) << "the oldest block went";
}

TEST_F(StoredMessageFiles, AChangedFileIsReadAgain) {
    expectAllAsStored("first read");
    // A file added, one deleted, one moved to another message, all of kept blocks.
    apply({fileRecord(3, u"late"_s), fileRecord(4, u"m4"_s, {{u"is_deleted"_s, true}})});
    // The session's own object, changed in place, so the move happens without a new record.
    const auto moved = session_->filesInMessageNr(10, kConversationId).value(u"m10"_s);
    ASSERT_TRUE(moved);
    // Moves the file from message 10 in block 0 to message 65 in block 1; both kept blocks must
    // then answer the change.
    moved->setMessageNr(65);
    expectAllAsStored("after the changes");
    EXPECT_EQ(sortedFileKeys(lookUp(3)), (QStringList{u"late"_s, u"m3"_s}));
    EXPECT_TRUE(lookUp(10).isEmpty());
    EXPECT_EQ(sortedFileKeys(lookUp(65)), (QStringList{u"m10"_s, u"m65"_s}));
}

TEST_F(StoredMessageFiles, TheDisplayModelListsTheFilesOfItsMessageAfterAChange) {
    std::vector<std::shared_ptr<ZVRichMessageRepresentation>> models;
    for (int nr = 1; nr <= 5; ++nr) {
        // Each body names a stored file m<nr> and a file new<nr> that does not exist yet; only the
        // stored one is listed.
        models.push_back(model(message(
            nr, u"text"_s,
            u"<msg>see <file key=\"m%1\">m%1.png</file><file key=\"new%1\">n</file></msg>"_s.arg(
                nr))));
    }
    for (int nr = 1; nr <= 5; ++nr) {
        const auto files = models[std::size_t(nr - 1)]->files();
        ASSERT_TRUE(files);
        ASSERT_EQ(files->size(), 1u);
        EXPECT_EQ(files->front()->attachmentId(), u"m%1"_s.arg(nr));
    }
    // The file the body names arrives after the models were built.
    apply({fileRecord(4, u"new4"_s)});
    // Without this refresh the model would keep the list it built before new4 arrived.
    models[3]->refresh();
    const auto files = models[3]->files();
    ASSERT_TRUE(files);
    QStringList keys;
    for (const auto& file : *files) {
        keys.append(file->attachmentId());
    }
    // m4 comes before new4, in the order the body names them.
    EXPECT_EQ(keys, (QStringList{u"m4"_s, u"new4"_s}));
}

}  // namespace
}  // namespace displaytest
