#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

class File;
class ZVRepositorySession;

// The stored files of a message by attachment id (by file name where it has none), as the
// session's filesInMessageNr() answers, for display models being built.
//
// Lists are measured row after row: once two look-ups in a row fall in the same block of message
// numbers of a conversation, the whole block is read at once and later look-ups in it read
// nothing, also when the display models are made again (a conversation opened again). A block is
// kept only while the store's files are what they were when it was read (the context's revision
// of the file entity, which every insert, change or delete of a file moves on), and only while its
// session lives. Main thread only.
class ZVStoredMessageFiles {
public:
    using ByKey = QHash<QString, std::shared_ptr<File>>;

    // Message numbers read together.
    static constexpr std::int64_t kBlockSize = 64;
    // Blocks and files held at most (a long conversation's worth), the oldest blocks going first.
    static constexpr std::size_t kKeptBlocks = 32;
    static constexpr qsizetype kKeptFiles = 4096;

    ZVStoredMessageFiles() = delete;

    static ByKey filesInMessage(const std::shared_ptr<ZVRepositorySession>& session,
                                std::int64_t messageNr, const QString& conversationId);
    // Lets every kept block go.
    static void clear();
};
