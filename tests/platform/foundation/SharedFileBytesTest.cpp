#include "platform/foundation/SharedFileBytes.h"

#include "tests/support/FileModes.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

ino_t inodeOf(const QString& path) {
    struct ::stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
}

}  // namespace

// The bytes are shared, never read, where the disk allows; where it does not, or the names are
// wrong, nothing is left behind and the caller hears why.
TEST(SharedFileBytes, ANewNameSharesTheBytesOrLeavesNothing) {
    struct Case {
        const char* name;
        bool allowed;
        bool sourceThere;
        bool targetThere;
        bool shared;
    };
    const Case cases[] = {
        {"shared", true, true, false, true},
        {"a disk that cannot", false, true, false, false},
        {"no source", true, false, false, false},
        {"a target already there", true, true, true, false},
    };
    struct PutBack {
        ~PutBack() { platform::setFileBytesSharingAllowed(true); }
    } putBack;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = zvtest::makeTempDir(QString::fromUtf8(c.name));
        const QString source = folder + u"/source.bin"_s;
        const QString target = folder + u"/target.bin"_s;
        const QByteArray bytes = QByteArray("the bytes of ") + c.name;
        if (c.sourceThere) {
            zvtest::writeFileBytes(source, bytes);
        }
        if (c.targetThere) {
            zvtest::writeFileBytes(target, "earlier");
        }
        platform::setFileBytesSharingAllowed(c.allowed);
        QString error;
        EXPECT_EQ(platform::shareFileBytes(source, target, &error), c.shared);
        if (c.shared) {
            EXPECT_EQ(inodeOf(target), inodeOf(source));
            EXPECT_EQ(zvtest::fileBytes(target), bytes);
        } else {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(QFile::exists(target), c.targetThere);
            if (c.targetThere) {
                EXPECT_EQ(zvtest::fileBytes(target), "earlier");
            }
        }
    }
}

// A copy of many pieces and an odd end is the source's bytes whole, owner-only, from the start of
// the file whatever was read of it before; a target already there is never written over.
TEST(SharedFileBytes, ACopyInPiecesIsWholeAndOwnerOnly) {
    const QString folder = zvtest::makeTempDir(u"pieces"_s);
    const QString source = folder + u"/source.bin"_s;
    // Each piece's place marked, so that a piece written twice or out of order shows.
    QByteArray bytes(3 * 1024 * 1024 + 5, ' ');
    for (qsizetype at = 0; at + 16 <= bytes.size(); at += 4096) {
        bytes.replace(at, 16, QByteArray::number(at).rightJustified(16, '0'));
    }
    zvtest::writeFileBytes(source, bytes);
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0644), 0);
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char skipped[10];
    ASSERT_EQ(::read(fd, skipped, sizeof skipped), ssize_t(sizeof skipped));

    const QString target = folder + u"/copy.bin"_s;
    QString error;
    EXPECT_TRUE(platform::copyDescriptorInPieces(fd, target, &error)) << error.toStdString();
    EXPECT_TRUE(zvtest::fileBytes(target) == bytes);
    EXPECT_EQ(zvtest::fileMode(target), 0600u);

    EXPECT_FALSE(platform::copyDescriptorInPieces(fd, target, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(zvtest::fileBytes(target) == bytes);
    ::close(fd);
}
