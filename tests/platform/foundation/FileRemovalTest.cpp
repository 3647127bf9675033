#include "platform/foundation/FileRemoval.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

// The process's descriptors that still name a file removed from `folder`.
QStringList openRemovedFiles(const QString& folder) {
    QStringList open;
    const QFileInfoList descriptors =
        QDir(u"/proc/self/fd"_s).entryInfoList(QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& descriptor : descriptors) {
        const QString target = descriptor.symLinkTarget();
        if (target.startsWith(folder) && target.endsWith(u" (deleted)"_s)) {
            open.append(target);
        }
    }
    return open;
}

}  // namespace

// The name goes at once, whatever it names; the file itself is let go by the worker, and only
// ever what the name is: a link goes, never what it points at.
TEST(FileRemoval, AFilesNameGoesAtOnceAndNothingStaysHeldOpen) {
    const QString folder = zvtest::makeTempDir(u"files"_s);
    const QString target = folder + u"/target.bin"_s;
    zvtest::writeFileBytes(target, "the target");
    const QString file = folder + u"/file.bin"_s;
    zvtest::writeFileBytes(file, QByteArray(64 * 1024, 'f'));
    const QString link = folder + u"/link.bin"_s;
    ASSERT_TRUE(QFile::link(target, link));
    const QString secondName = folder + u"/second.bin"_s;
    ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                     QFile::encodeName(secondName).constData()),
              0);
    const QString unreadable = folder + u"/unreadable.bin"_s;
    zvtest::writeFileBytes(unreadable, "no one may read this");
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFile::WriteOwner));
    const QString subfolder = folder + u"/sub"_s;
    ASSERT_TRUE(QDir().mkpath(subfolder));
    struct Case {
        const char* name;
        QString path;
        bool removed;
    };
    const Case cases[] = {
        {"a file", file, true},
        {"a symbolic link", link, true},
        {"one name of two", secondName, true},
        {"a file not to be read", unreadable, true},
        {"nothing there", folder + u"/missing.bin"_s, false},
        {"a folder", subfolder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::removeFileSoon(c.path), c.removed);
        if (c.removed) {
            EXPECT_FALSE(QFileInfo(c.path).exists() || QFileInfo(c.path).isSymLink());
        }
    }
    platform::waitForRemovals();
    EXPECT_EQ(zvtest::fileBytes(target), "the target");
    EXPECT_TRUE(QFileInfo(subfolder).isDir());
    EXPECT_EQ(openRemovedFiles(folder), QStringList());
}

// A replacement takes the target's name in one step; the file it replaces is let go of on the
// worker, and a rename that fails leaves both as they were.
TEST(FileRemoval, AReplacedFileIsLetGoOfAndAFailedReplacementChangesNothing) {
    const QString folder = zvtest::makeTempDir(u"replaced"_s);
    const QString target = folder + u"/copy.bin"_s;
    const QString source = folder + u"/.second.link"_s;
    zvtest::writeFileBytes(target, QByteArray(64 * 1024, 'o'));
    zvtest::writeFileBytes(source, "the new bytes");

    EXPECT_TRUE(platform::replaceFileSoon(source, target));
    EXPECT_EQ(zvtest::fileBytes(target), "the new bytes");
    EXPECT_FALSE(QFileInfo::exists(source));

    EXPECT_FALSE(platform::replaceFileSoon(folder + u"/missing.bin"_s, target));
    EXPECT_EQ(zvtest::fileBytes(target), "the new bytes");
    platform::waitForRemovals();
    EXPECT_EQ(openRemovedFiles(folder), QStringList());
}

// A folder is out of the way at once: one made again at its name right after, as a new store of
// the same account is, keeps what it holds when the old one's removal ends.
TEST(FileRemoval, AFolderMadeAgainAtOnceKeepsWhatItHolds) {
    const QString parent = zvtest::makeTempDir(u"folders"_s);
    const QString folder = parent + u"/account"_s;
    ASSERT_TRUE(QDir().mkpath(folder + u"/Uploads"_s));
    for (int i = 0; i < 20; ++i) {
        zvtest::writeFileBytes(folder + u"/Uploads/file%1.bin"_s.arg(i), QByteArray(256 * 1024, 'o'));
    }
    // What a link in it points at lies outside, and stays.
    const QString outside = zvtest::makeTempDir(u"outside"_s);
    zvtest::writeFileBytes(outside + u"/kept.bin"_s, "kept");
    ASSERT_TRUE(QFile::link(outside, folder + u"/link"_s));

    ASSERT_TRUE(platform::removeFolderSoon(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_TRUE(QDir().mkpath(folder + u"/Uploads"_s));
    zvtest::writeFileBytes(folder + u"/Uploads/file0.bin"_s, "new");
    platform::waitForRemovals();

    EXPECT_EQ(zvtest::fileBytes(folder + u"/Uploads/file0.bin"_s), "new");
    EXPECT_EQ(QDir(folder + u"/Uploads"_s).entryList(QDir::Files), QStringList{u"file0.bin"_s});
    EXPECT_EQ(zvtest::fileBytes(outside + u"/kept.bin"_s), "kept");
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"account"_s});
    EXPECT_TRUE(platform::removeFolderSoon(parent + u"/missing"_s));
}

// A process that ended during a removal left the folder under its hidden name: the next removal
// beside it takes it too, and nothing else hidden there.
TEST(FileRemoval, AFolderLeftByAnEndedProcessGoesWithTheNextRemoval) {
    const QString parent = zvtest::makeTempDir(u"left"_s);
    const QString left = parent + u"/.0b9e8d7c-6f5a-4b3c-8d2e-1f0a9b8c7d6e.removed"_s;
    ASSERT_TRUE(QDir().mkpath(left + u"/Uploads"_s));
    zvtest::writeFileBytes(left + u"/Uploads/film.mov"_s, QByteArray(1024, 'm'));
    const QString hidden = parent + u"/.hidden"_s;
    ASSERT_TRUE(QDir().mkpath(hidden));
    zvtest::writeFileBytes(parent + u"/.named.removed"_s, "a file, not a folder");
    ASSERT_TRUE(QDir().mkpath(parent + u"/other"_s));

    ASSERT_TRUE(platform::removeFolderSoon(parent + u"/other"_s));
    platform::waitForRemovals();

    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo(hidden).isDir());
    EXPECT_EQ(zvtest::fileBytes(parent + u"/.named.removed"_s), "a file, not a folder");
}
