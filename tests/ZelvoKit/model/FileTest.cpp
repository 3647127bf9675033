/*
 * Tests the File model of a signed-in session against the service emulator. It covers preview
 * sizes for the screen, when the original serves as preview, the choice of the nearest thumbnail,
 * stream records that fill file and preview rows, uploads of picked or handed files, deletion and
 * removal of pending copies, cloning, and files too large to hold. newFile, fileRecord and pick
 * build the inputs, and scheduler().runUntil drives upload, copy and download work until a status
 * changes. The large-file tests write fixed content piece by piece, compare SHA-256 hashes and
 * read the process's peak memory from /proc to show that nothing is held whole.
 */
#include "ZelvoKit/model/File.h"

#include "tests/ZelvoKit/ZelvoApi/TransferTestSupport.h"
#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestEnvironment.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransferTask.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/support/base/DataUtils.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "ZelvoKit/support/media/ZVURLLoader.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Scheduler.h"
#include "platform/media/PhotoLibrary.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QImage>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;
using zvapitest::DownloadEnd;

const QString kConversation = u"2f1c9a4e-1b2d-4c3e-9f8a-7b6c5d4e3f21"_s;

class FileTest : public modeltest::SignedInTest {
protected:
    // Every test starts on a 768x1024 screen at scale 2; the 288x288 preview in
    // RecordsFillFilesAndPreviews depends on it.
    void SetUp() override {
        SignedInTest::SetUp();
        platform::Application::shared().setScreenSize(QSizeF(768, 1024));
        platform::Application::shared().setScreenScale(2);
    }

    // A file of kConversation with attachment id a1. A messageNr of 0 leaves it in no message,
    // which is the unattached case of the deleting test.
    std::shared_ptr<File> newFile(std::int64_t messageNr = 0) {
        auto file = session_->repository()->createObjectOfClass<File>(QString(File::kEntityName));
        file->setConversationId(kConversation);
        file->setMessageNr(messageNr);
        file->setAttachmentId(u"a1"_s);
        return file;
    }

    // A file record of the conversation's message 7 with the fields.
    static QJsonObject fileRecord(QJsonObject fields) {
        // The conversation id is always forced to kConversation; message_nr defaults to 7 only
        // when the fields do not set it.
        fields.insert(u"conversation_id"_s, kConversation);
        if (!fields.contains(u"message_nr"_s)) {
            fields.insert(u"message_nr"_s, 7);
        }
        return streamRecord(u"file"_s, fields);
    }

    std::shared_ptr<ZVURLRepresentation> pick(const QString& name, const QByteArray& bytes,
                                              const QString& folder = u"picked"_s) {
        // Each call writes into the temp folder named by folder, so two picks of one name in
        // different folders stay two files.
        const QString path = zvtest::makeTempDir(folder) + u'/' + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        std::shared_ptr<ZVURLRepresentation> picked;
        ZVURLLoader::loader().representationForUrl(
            QUrl::fromLocalFile(path),
            [&picked](const std::shared_ptr<ZVURLRepresentation>& r) { picked = r; },
            [](const ZVErrorPtr& error) { ADD_FAILURE() << error->description().toStdString(); });
        // The loader answers on the scheduler. Null comes back if the wait gives up, and an error
        // fails the test.
        EXPECT_TRUE(scheduler().runUntil([&] { return picked != nullptr; }));
        return picked;
    }
};

TEST_F(FileTest, PreviewSizeFollowsTheScreenAndNeverEnlarges) {
    struct Case {
        const char* name;
        int width, height;
        QSizeF screen;
        double scale;
        bool avatars;
        QSizeF expected;
    };
    // The expected sizes keep the aspect: 2000x400 is cut to the 575-point width, 400 * 575 / 2000
    // = 115 high. 400x1600 is cut to 800 high, 400 * 800 / 1600 = 200 wide, and 100x50 fits and
    // stays. On the narrow screen a row with avatars leaves 260 points, and one without leaves
    // 288.
    const Case cases[] = {
        {"square on a wide 2x screen", 1000, 1000, {768, 1024}, 2, true, {288, 288}},
        {"too narrow to show", 30, 500, {768, 1024}, 2, true, {0, 0}},
        {"wide image cut to the width", 2000, 400, {768, 1024}, 1, true, {575, 115}},
        {"tall image cut to the height", 400, 1600, {768, 1024}, 1, true, {200, 800}},
        {"small image kept as it is", 100, 50, {768, 1024}, 1, true, {100, 50}},
        {"narrow screen beside avatars", 1040, 1040, {320, 568}, 2, true, {260, 260}},
        {"narrow screen without avatars", 1150, 1150, {320, 568}, 2, false, {288, 288}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Application::shared().setScreenSize(c.screen);
        platform::Application::shared().setScreenScale(c.scale);
        // The flag means no avatars, so it is set to the opposite of the case's avatars.
        session_->profile()->setClientFlag(QString(ZVUserProfile::NoAvatarInFlowFlag), !c.avatars);
        const auto file = newFile();
        file->setImageSize(c.width, c.height);
        file->calculatePreviewSize();
        EXPECT_EQ(file->previewSize(), c.expected);
    }
}

TEST_F(FileTest, OriginalServesAsPreviewOnlyForSmallImagesOnTheService) {
    struct Case {
        const char* name;
        QString fileName;
        std::int64_t size;
        QString url;
        bool expected;
    };
    // The limits as the cases trace them: a PNG passes at 524288 bytes (512 KiB) but not at
    // 600000. A GIF passes at 600000 but not at 5242881, one byte over 5 MiB. A URL still waiting
    // for upload, a PDF, or a name with no extension never passes.
    const Case cases[] = {
        {"png of 600 KB", u"a.PNG"_s, 600000, u"https://f/a.png"_s, false},
        {"png of 512 KiB", u"a.png"_s, 524288, u"https://f/a.png"_s, true},
        {"gif of 600 KB", u"a.gif"_s, 600000, u"https://f/a.gif"_s, true},
        {"gif over 5 MiB", u"a.gif"_s, 5242881, u"https://f/a.gif"_s, false},
        {"gif of a share waiting for upload", u"a.gif"_s, 600000, u"zelvo-upload:9"_s, false},
        {"not an image", u"a.pdf"_s, 100, u"https://f/a.pdf"_s, false},
        {"no extension", u"jpeg"_s, 100, u"https://f/jpeg"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = newFile();
        file->setFileName(c.fileName);
        file->setFileSize(c.size);
        file->setFileUrl(c.url);
        EXPECT_EQ(file->canUseOriginalForPreview(), c.expected);
    }
}

TEST_F(FileTest, NearestThumbnailIsChosen) {
    const auto file = newFile();
    file->setFileName(u"a.png"_s);
    file->setFileSize(1000);
    file->setFileUrl(u"https://f/full.png"_s);
    file->setImageSize(575, 300);
    ZVJsonParser thumbs(QJsonObject{{u"thumb_url_50"_s, u"https://f/50"_s},
                                    {u"thumb_url_100"_s, u"https://f/100"_s},
                                    {u"thumb_url_200"_s, u"https://f/200"_s}});
    // At 1000 bytes the PNG is under the limit traced above, and 575 is the longer side of
    // 575x300.
    const auto sizes = file->availableThumbnailSizesFromJson(&thumbs);
    ASSERT_TRUE(sizes);
    // The image itself may serve, so its longer side is one of the sizes.
    EXPECT_EQ(*sizes, (QList<std::int64_t>{50, 100, 200, 575}));
    struct Case {
        std::int64_t target;
        QString expected;
    };
    // Target 76 lies 26 above 50 and 24 below 100, so 100 wins; a target of 0 gives a null URL.
    const Case cases[] = {
        {0, QString()},
        {10, u"https://f/50"_s},  // all above: the smallest
        {75, u"https://f/50"_s},  // a tie goes to the smaller
        {76, u"https://f/100"_s},
        {320, u"https://f/200"_s},       // 120 below, 255 above
        {400, u"https://f/full.png"_s},  // the image itself, nearer than 200
        {5000, u"https://f/full.png"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(file->previweUrlForSize(c.target, *sizes, &thumbs), c.expected);
    }
    // A size without its key falls back to the file.
    EXPECT_EQ(file->previweUrlForSize(100, {50, 100, 575}, nullptr), u"https://f/full.png"_s);
    EXPECT_TRUE(file->previweUrlForSize(100, {}, &thumbs).isNull());
    // With the size zeroed and the width set to null, no size list is returned.
    file->setImageSize(0, 0);
    file->setNull(file->entity().attributeIndex(u"width"));
    EXPECT_FALSE(file->availableThumbnailSizesFromJson(&thumbs));
}

TEST_F(FileTest, RecordsFillFilesAndPreviews) {
    // The file record carries two thumbnail keys and one other key. The preview record of the same
    // message also carries file fields, and the checks below expect them to be dropped.
    ASSERT_EQ(applyLocally(session_,
                           {fileRecord({{u"attachment_id"_s, u"att-1"_s},
                                        {u"account_id"_s, session_->sessionId()},
                                        {u"file_name"_s, u"photo.jpg"_s},
                                        {u"file_size"_s, 2000000},
                                        {u"file_sha256"_s, u"abc"_s},
                                        {u"file_url"_s, u"https://f/photo.jpg"_s},
                                        {u"width"_s, 1000},
                                        {u"height"_s, 1000},
                                        {u"thumb_url_100"_s, u"https://f/t100"_s},
                                        {u"thumb_url_575"_s, u"https://f/t575"_s},
                                        {u"other_key"_s, u"x"_s}}),
                            streamRecord(u"preview"_s, {{u"conversation_id"_s, kConversation},
                                                        {u"message_nr"_s, 7},
                                                        {u"attached_url"_s, u"https://site/"_s},
                                                        {u"title"_s, u"Site"_s},
                                                        {u"file_name"_s, u"ignored.png"_s},
                                                        {u"file_url"_s, u"https://f/ignored"_s},
                                                        {u"thumb_url_50"_s, u"https://f/i"_s}})}),
              nullptr);

    // Files are found by conversation, message and attachment id; the preview below is found by
    // its attached URL at the same message.
    const auto file = session_->fileFromConversation(kConversation, 7, u"att-1"_s);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->isUrlPreview());
    EXPECT_EQ(file->fileName(), u"photo.jpg"_s);
    EXPECT_EQ(file->status(), File::Status::OnService);
    // Only the thumb_url_ keys are kept as the file's thumbnail JSON; other_key is not.
    EXPECT_EQ(QJsonDocument::fromJson(file->thumbUrls().toUtf8()).object(),
              (QJsonObject{{u"thumb_url_100"_s, u"https://f/t100"_s},
                           {u"thumb_url_575"_s, u"https://f/t575"_s}}));
    // Too big to serve itself: 100 px thumbnail on a 2x screen, 575 px for a 288-point preview.
    EXPECT_EQ(file->previewSize(), QSizeF(288, 288));
    EXPECT_EQ(file->thumbnailUrl(), u"https://f/t100"_s);
    EXPECT_EQ(file->previewUrl(), u"https://f/t575"_s);
    // file_sha256 makes the row findable by its hash.
    EXPECT_EQ(session_->fileByHash(u"abc"_s), file);

    // A preview without an image describes no file.
    const auto preview = session_->fileFromConversation(kConversation, 7, u"https://site/"_s);
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isUrlPreview());
    EXPECT_EQ(preview->urlTitle(), u"Site"_s);
    EXPECT_TRUE(preview->fileName().isEmpty());
    EXPECT_TRUE(preview->fileUrl().isEmpty());
    EXPECT_TRUE(preview->thumbUrls().isEmpty());
    EXPECT_EQ(preview->status(), File::Status::WithoutUrl);

    // The same key again updates the one row; a fragment keeps what it does not carry.
    ASSERT_EQ(
        applyLocally(session_,
                     {fileRecord({{u"attachment_id"_s, u"att-1"_s}, {u"is_deleted"_s, true}})}),
        nullptr);
    // Message 7 still holds two rows, the file and the preview, so the fragment updated the file
    // instead of adding a row.
    EXPECT_EQ(session_->filesInMessageNr(7, kConversation).size(), 2);
    EXPECT_TRUE(file->isFileDeleted());
    EXPECT_EQ(file->fileName(), u"photo.jpg"_s);
}

TEST_F(FileTest, RecordsWithoutTheirKeyAreRefused) {
    // Each record lacks a key field: the first has no attachment_id, the second no
    // conversation_id, and the preview no attached_url.
    const QList<QJsonObject> bad = {
        fileRecord({}),
        streamRecord(u"file"_s, {{u"message_nr"_s, 7}, {u"attachment_id"_s, u"x"_s}}),
        streamRecord(u"preview"_s, {{u"conversation_id"_s, kConversation}, {u"message_nr"_s, 7}}),
    };
    for (const QJsonObject& record : bad) {
        SCOPED_TRACE(QJsonDocument(record).toJson().toStdString());
        // applyLocally returns an error for each; afterwards message 7 has no rows.
        EXPECT_NE(applyLocally(session_, {record}), nullptr);
    }
    EXPECT_TRUE(session_->filesInMessageNr(7, kConversation).isEmpty());
}

// Whatever its name's length: of 255 bytes, the most a file system takes, in characters of one
// byte or of two, the copy behind it is made and the service stores the user's name.
TEST_F(FileTest, UploadTakesAPickedFileToTheService) {
    const QByteArray bytes = "not really a picture, but bytes all the same";
    // The second name is 251 + 4 = 255 bytes. The third is 125 two-byte characters (250 bytes in
    // UTF-8) plus 5 for x.txt, again 255.
    for (const QString& name :
         {u"notes.txt"_s, QString(251, u'n') + u".txt"_s, QString(125, u'\u0436') + u"x.txt"_s}) {
        SCOPED_TRACE(name.toStdString());
        const auto file = newFile();
        file->setFromUrlRepresentation(pick(name, bytes));
        EXPECT_EQ(file->fileName(), name);
        EXPECT_EQ(file->fileSize(), bytes.size());
        EXPECT_EQ(file->fileSha256(), sha256(bytes));
        // Uploading starts at once on the pick, and the file counts as pending until the service
        // has it.
        EXPECT_EQ(file->status(), File::Status::Uploading);
        EXPECT_TRUE(file->isPending());

        ASSERT_TRUE(
            scheduler().runUntil([&] { return file->status() != File::Status::Uploading; }));
        EXPECT_EQ(file->status(), File::Status::OnService);
        EXPECT_FALSE(file->isPending());
        // The emulator keeps what it received under the file's service URL, with the name given at
        // pick time.
        const auto stored = emulator.storedFile(file->fileUrl());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->data, bytes);
        EXPECT_EQ(stored->name, name);
    }
}

TEST_F(FileTest, PicksOfTheSameNameKeepTheirOwnBytes) {
    const auto first = newFile();
    first->setFromUrlRepresentation(pick(u"image.jpg"_s, "first bytes"));
    const auto second = newFile();
    second->setFromUrlRepresentation(pick(u"image.jpg"_s, "second bytes", u"other"_s));
    // Two picks named image.jpg get copies of their own: their URLs differ, and the first copy
    // still holds the first bytes.
    ASSERT_NE(first->fileUrl(), second->fileUrl());
    QFile written(QUrl(first->fileUrl()).toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "first bytes");
    EXPECT_EQ(first->fileName(), u"image.jpg"_s);
    ASSERT_TRUE(scheduler().runUntil([&] {
        return first->status() == File::Status::OnService &&
               second->status() == File::Status::OnService;
    }));
    EXPECT_EQ(emulator.storedFile(first->fileUrl())->data, "first bytes");
    EXPECT_EQ(emulator.storedFile(second->fileUrl())->name, u"image.jpg"_s);
}

TEST_F(FileTest, PickedPicturesAreSentReducedUnlessTheAccountSaysOtherwise) {
    QImage picture(2000, 1000, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString path = zvtest::makeTempDir(u"camera"_s) + u"/wide.png"_s;
    ASSERT_TRUE(picture.save(path));
    struct Case {
        const char* name;
        bool noResize;
        std::int64_t width;
        bool fullSizeKept;
    };
    // Reduced, the 2000x1000 picture comes down to 1024 wide and keeps its source as the full-size
    // URL. With NoResizePostedImagesFlag set, it is sent at 2000 wide and the full-size URL is not
    // the source.
    const Case cases[] = {{"reduced", false, 1024, true}, {"as it is", true, 2000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_->profile()->setClientFlag(QString(ZVUserProfile::NoResizePostedImagesFlag),
                                           c.noResize);
        std::shared_ptr<File> file;
        session_->fileWithLocalUrl(
            QUrl::fromLocalFile(path), [&](std::shared_ptr<File> made) { file = made; },
            [](const ZVErrorPtr& error) { ADD_FAILURE() << error->description().toStdString(); });
        ASSERT_TRUE(scheduler().runUntil([&] { return file != nullptr; }));
        EXPECT_EQ(file->width(), c.width);
        EXPECT_EQ(file->fullSizeUrl() == QUrl::fromLocalFile(path), c.fullSizeKept);
        EXPECT_EQ(file->accountId(), session_->sessionId());
        // Made from a local URL, the file belongs to the signed-in account and to no message yet.
        EXPECT_EQ(file->messageNr(), 0);
        ASSERT_TRUE(
            scheduler().runUntil([&] { return file->status() == File::Status::OnService; }));
    }
    // Files of no conversation yet are stored like any other.
    EXPECT_EQ(session_->repository()->saveContext(), nullptr);
}

TEST_F(FileTest, LocalFilesFromBytesOrNowhere) {
    // Made from bytes, the file exists at once and starts uploading.
    const auto file = session_->fileWithData("some bytes", u"notes.txt"_s);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status(), File::Status::Uploading);
    ASSERT_TRUE(scheduler().runUntil([&] { return file->status() == File::Status::OnService; }));
    EXPECT_EQ(emulator.storedFile(file->fileUrl())->data, "some bytes");

    ZVErrorPtr failure;
    // A web URL is refused through the failure callback, and the success callback must not run.
    session_->fileWithLocalUrl(
        QUrl(u"https://example.com/a.png"_s),
        [](std::shared_ptr<File>) { ADD_FAILURE() << "no file from the web"; },
        [&](const ZVErrorPtr& error) { failure = error; });
    ASSERT_TRUE(scheduler().runUntil([&] { return failure != nullptr; }));
    EXPECT_EQ(failure->code(), 1015);
}

TEST_F(FileTest, TheMessageWaitingForAnUploadGoesOnceItEnds) {
    const auto conversation = postableConversation(u"Plans"_s);
    ASSERT_TRUE(conversation);
    const QString conversationId = conversation->conversationId();

    // The upload's answer waits long enough for the message to be posted first.
    zvemu::Fault slow;
    // The 300 ms delay keeps the upload out while postMessage runs.
    slow.delay = std::chrono::milliseconds(300);
    emulator.injectFault(u"file/upload"_s, slow);
    const auto file = session_->fileWithData("attached bytes", u"a.txt"_s);
    ASSERT_EQ(file->status(), File::Status::Uploading);
    conversation->postMessage(u"see the file"_s, QString(), {file});
    // Attached to a message still in the queue, the file takes a local message number, and the
    // queue waits for the upload.
    EXPECT_GE(file->messageNr(), File::kFirstLocalMessageNr);
    EXPECT_EQ(conversation->messageQueue()->status(), ZVMessageQueue::WaitingForUpload);

    ASSERT_TRUE(scheduler().runUntil([&] { return file->status() == File::Status::OnService; }));
    const QString path = u"message/store/"_s + conversationId;
    // Sent on the upload's answer, not on a later retry.
    scheduler().advance(ZVMessageQueue::kNextSendDelay);
    ASSERT_TRUE(scheduler().runUntil([&] { return emulator.requestCount(path) == 1; }));
}

TEST_F(FileTest, FailedUploadWaitsForARetry) {
    // With the upload answered 500, the file falls back to LocalIdle and stays pending; the test
    // expects the retry to reach the service.
    zvemu::Fault fault = zvemu::Fault::of(zvemu::Fault::Kind::Status);
    fault.status = 500;
    emulator.injectFault(u"file/upload"_s, fault);
    const auto file = newFile();
    file->setFromUrlRepresentation(pick(u"a.txt"_s, "abc"));
    ASSERT_TRUE(scheduler().runUntil([&] { return file->status() != File::Status::Uploading; }));
    EXPECT_EQ(file->status(), File::Status::LocalIdle);
    EXPECT_TRUE(file->isPending());

    file->retryUpload();
    ASSERT_TRUE(scheduler().runUntil([&] { return file->status() != File::Status::Uploading; }));
    EXPECT_EQ(file->status(), File::Status::OnService);
}

TEST_F(FileTest, VanishedLocalFileLosesItsUrlInsteadOfUploading) {
    const auto file = newFile();
    // The URL points at a file that does not exist in the test root. The status is LocalIdle as
    // for a local file, then WithoutUrl once the retry finds nothing, and no upload is requested.
    file->setFileUrl(QUrl::fromLocalFile(zvtest::testRoot() + u"/gone.txt"_s).toString());
    EXPECT_EQ(file->status(), File::Status::LocalIdle);
    file->retryUpload();
    EXPECT_EQ(file->status(), File::Status::WithoutUrl);
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 0);
}

// An upload copy that is not the size its record says (one left empty by a process that ended
// while writing it) is refused, with the reason its row shows, on every try.
TEST_F(FileTest, AnUploadCopyOfAnotherSizeThanItsRecordIsNeverSent) {
    const auto transfers = ZVApi::api().fileTransfers();
    ASSERT_TRUE(transfers);
    // The upload copy is empty, while the record below claims 100663296 bytes (96 MiB).
    const QUrl copy = transfers->createUploadFileWithName(u"large.bin"_s, session_, QByteArray());
    ASSERT_FALSE(copy.isEmpty());
    const auto file = newFile(File::kFirstLocalMessageNr);
    file->setFileName(u"large.bin"_s);
    file->setFileSize(100663296);
    file->setFileUrl(copy.toString());
    // Two tries give the same refusal and the same reason each time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        file->retryUpload();
        EXPECT_EQ(file->status(), File::Status::LocalIdle);
        EXPECT_EQ(file->failureReason(), u"File incomplete on this device"_s);
    }
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 0);
}

TEST_F(FileTest, AnswersOfAnotherTaskAreIgnored) {
    const auto file = newFile();
    file->setFromUrlRepresentation(pick(u"a.txt"_s, "abc"));
    const QString localUrl = file->fileUrl();
    // A task of the same session and URL that is not the file's own upload task. Its completion
    // and its failure leave URL and status as they were.
    const auto stranger = std::make_shared<ZVFileTransferTask>(session_->sessionId(), localUrl);
    ZVJsonParser reply(QJsonObject{
        {u"files"_s, QJsonArray{QJsonObject{{u"upload_url"_s, u"zelvo-upload:other"_s}}}}});
    file->uploadCompleted(stranger, reply);
    file->transferFailed(stranger, nullptr, {});
    EXPECT_EQ(file->fileUrl(), localUrl);
    EXPECT_EQ(file->status(), File::Status::Uploading);
}

TEST_F(FileTest, ReplyWithoutUrlKeepsTheLocalFile) {
    const auto file = newFile();
    file->setFromUrlRepresentation(pick(u"a.txt"_s, "abc"));
    const QString localUrl = file->fileUrl();
    // The file's own task answers with a files entry that has no upload_url: the local URL stays
    // and the file goes idle.
    ZVJsonParser reply(QJsonObject{{u"files"_s, QJsonArray{QJsonObject{}}}});
    file->uploadCompleted(file->uploadTask(), reply);
    EXPECT_EQ(file->fileUrl(), localUrl);
    EXPECT_EQ(file->status(), File::Status::LocalIdle);
}

TEST_F(FileTest, DeletingFollowsWhetherTheMessageIsPosted) {
    struct Case {
        const char* name;
        std::int64_t messageNr;
        QString attachmentId;
        bool keptLocally;
        QJsonObject sent;
    };
    // Unattached (0) or in a pending local message, the file is deleted here and nothing is sent.
    // In a posted message it stays locally and a delete goes to message/delete/<conversation>. The
    // attachment id "file" sends only message_nr; any other id adds attachment_id.
    const Case cases[] = {
        {"unattached", 0, u"a1"_s, false, {}},
        {"of a pending message", File::kFirstLocalMessageNr + 3, u"a1"_s, false, {}},
        {"the single file of a posted message", 12, u"file"_s, true, {{u"message_nr"_s, 12}}},
        {"one attachment of a posted message",
         13,
         u"a2"_s,
         true,
         {{u"message_nr"_s, 13}, {u"attachment_id"_s, u"a2"_s}}},
    };
    const QString path = u"message/delete/"_s + kConversation;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are cleared so each case counts only its own.
        emulator.clearRequests();
        const auto file = newFile(c.messageNr);
        file->setAttachmentId(c.attachmentId);
        file->deleteFile();
        EXPECT_EQ(file->isDeleted(), !c.keptLocally);
        if (c.sent.isEmpty()) {
            // After one scheduler tick, no delete request has been made.
            scheduler().advance(1);
            EXPECT_EQ(emulator.requestCount(path), 0);
        } else {
            // Sent at once, not queued.
            ASSERT_TRUE(scheduler().runUntil([&] { return emulator.requestCount(path) == 1; }));
            // Only the keys the case expects are checked in the request body.
            for (auto it = c.sent.begin(); it != c.sent.end(); ++it) {
                EXPECT_EQ(emulator.lastRequest(path)->body.value(it.key()), it.value());
            }
        }
    }
}

// A pick the user takes back takes its copy with it at once, whichever way it goes; a copy that a
// file still to go names (a paste shares it) stays for that one. The picked file itself stays.
TEST_F(FileTest, ARemovedPicksCopyGoesUnlessAFileStillToGoNamesIt) {
    // The conversation is made at the emulator and delivered with is_init, so pending files can be
    // added to it.
    const QString id = emulator.addConversation(u"Plans"_s, {session_->sessionId()});
    QJsonObject record = *emulator.conversationRecord(id);
    record.insert(u"is_init"_s, true);
    ASSERT_TRUE(deliver(session_, {record}));
    const auto conversation = session_->conversationFromId(id);
    ASSERT_TRUE(conversation);
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<File>&)> remove;
        bool copyKept;
    };
    const Case cases[] = {
        {"removed from the composer",
         [&](const std::shared_ptr<File>& file) {
             conversation->addPendingFile(file);
             conversation->removePendingFile(file);
         },
         false},
        {"removed from the composer as the list's own first entry, another behind it",
         [&](const std::shared_ptr<File>& file) {
             // The file is first in the pending list and other is second. Removing the front must
             // leave other, undeleted, as the only entry.
             conversation->addPendingFile(file);
             const auto other = newFile();
             other->setConversationId(QString());
             conversation->addPendingFile(other);
             conversation->removePendingFile(conversation->pendingFiles().front());
             ASSERT_EQ(conversation->pendingFiles().size(), 1u);
             EXPECT_EQ(conversation->pendingFiles().front(), other);
             EXPECT_FALSE(other->isDeleted());
             conversation->removePendingFile(other);
         },
         false},
        {"picked into an edit, the editor cancelled",
         [&](const std::shared_ptr<File>& file) {
             // kEditorFileNr marks a file picked into an edit; deleting it stands for cancelling
             // the editor.
             file->setConversationId(id);
             file->setMessageNr(File::kEditorFileNr);
             file->deleteFile();
         },
         false},
        {"in a new conversation's draft, dropped",
         [&](const std::shared_ptr<File>& file) {
             // Starting another new conversation is expected to drop the first draft's pending
             // file along with its copy.
             session_->createNewConversation()->addPendingFile(file);
             session_->createNewConversation();
         },
         false},
        {"of a message waiting to go, pasted into a draft and removed there",
         [&](const std::shared_ptr<File>& file) {
             // Because the file belongs to a waiting message of kConversation, the draft gets a
             // separate pasted file that names the same copy. Removing that one keeps the copy for
             // the waiting message.
             file->setConversationId(kConversation);
             file->setMessageNr(File::kFirstLocalMessageNr + 1);
             conversation->addPendingFile(file);
             ASSERT_EQ(conversation->pendingFiles().size(), 1u);
             const auto pasted = conversation->pendingFiles().front();
             ASSERT_NE(pasted, file);
             conversation->removePendingFile(pasted);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = newFile();
        // Each case starts from a fresh pick of its own with no conversation. The copy must exist
        // before removal, and the picked source must still exist after it.
        file->setConversationId(QString());
        const auto picked = pick(u"notes.txt"_s, "my notes");
        file->setFromUrlRepresentation(picked, false);
        const QString copy = QUrl(file->fileUrl()).toLocalFile();
        ASSERT_TRUE(QFile::exists(copy));
        c.remove(file);
        EXPECT_EQ(QFile::exists(copy), c.copyKept);
        EXPECT_TRUE(QFile::exists(picked->sourceUrl().toLocalFile()));
    }
}

TEST_F(FileTest, CopiesAndClonesTakeTheContentOnly) {
    // The original is message 9, deleted, with a 50 px thumbnail. The clone keeps URL, hash and
    // thumbnails but not the deleted flag or the message number. Its thumbnail URL is the file's
    // own, the 10-byte PNG being small enough to serve itself.
    const auto original = newFile(9);
    original->setFileName(u"a.png"_s);
    original->setFileSize(10);
    original->setFileUrl(u"https://f/a.png"_s);
    original->setFileSha256(u"h"_s);
    original->setImageSize(100, 100);
    original->setFileDeleted(true);
    original->setThumbUrls(u"{\"thumb_url_50\":\"https://f/50\"}"_s);
    const auto copy = original->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->fileUrl(), original->fileUrl());
    EXPECT_EQ(copy->fileSha256(), u"h"_s);
    EXPECT_EQ(copy->thumbUrls(), original->thumbUrls());
    EXPECT_FALSE(copy->isFileDeleted());
    EXPECT_NE(copy->messageNr(), 9);
    EXPECT_EQ(copy->thumbnailUrl(), u"https://f/a.png"_s);
}

// --- files too large to hold ---

// Writes `size` bytes in pieces, each piece told apart by its number and `seed`, and returns their
// SHA-256 in hex; the file is never held whole.
QString writeLargeFile(const QString& path, qint64 size, char seed) {
    // Pieces are 1 MiB filled with seed, and each piece's first bytes are overwritten by its
    // number in decimal, so no two pieces match. For 256 MiB + 7 this writes 256 full pieces, then
    // one of 7 bytes starting with "256". The hash sees exactly the bytes written.
    constexpr qint64 kPiece = 1024 * 1024;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece(kPiece, seed);
    for (qint64 written = 0, n = 0; written < size; written += piece.size(), ++n) {
        // Only the last piece shrinks, to what is left.
        piece.resize(static_cast<qsizetype>(std::min(kPiece, size - written)));
        const QByteArray number = QByteArray::number(n);
        piece.replace(0, std::min(number.size(), piece.size()), number);
        hash.addData(piece);
        EXPECT_EQ(out.write(piece), piece.size());
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The process's peak memory starts afresh at what it holds now.
void resetPeakMemory() {
    // On Linux, writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one.
    QFile refs(u"/proc/self/clear_refs"_s);
    ASSERT_TRUE(refs.open(QIODevice::WriteOnly));
    ASSERT_EQ(refs.write("5"), 1);
}

qint64 peakMemory() {
    QFile status(u"/proc/self/status"_s);
    EXPECT_TRUE(status.open(QIODevice::ReadOnly));
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // VmHWM is given in kB, hence the factor of 1024; the result is 0 when the line is
            // missing.
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
        }
    }
    return 0;
}

QString sha256OfFile(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Streams the file into the hash. An empty string comes back when the file cannot be opened or
    // read, and it matches no real hash.
    return file.open(QIODevice::ReadOnly) && hash.addData(&file)
               ? QString::fromLatin1(hash.result().toHex())
               : QString();
}

// A few hundred MiB: far above what is read into memory, and a copy that takes a while.
constexpr qint64 kLargeFileSize = 256 * 1024 * 1024 + 7;
// What a path may add to the process's peak memory for such a file: far less than the file, so
// that one read or buffer of it whole shows.
constexpr qint64 kAllowedGrowth = 64LL * 1024 * 1024;

TEST_F(FileTest, ALargeFileIsAttachedUnreadAndItsCopyTakesItsHash) {
    const QString path = zvtest::makeTempDir(u"large"_s) + u"/film.mov"_s;
    const QString hash = writeLargeFile(path, kLargeFileSize, 'f');
    struct Case {
        const char* name;
        ZVRepositorySession::Upload upload;
    };
    const Case cases[] = {{"handed, sent later", ZVRepositorySession::Upload::Later},
                          {"picked, sent now", ZVRepositorySession::Upload::Now}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ZVURLRepresentation> read;
        // No error callback is given, and the ASSERT right after expects the answer before the
        // call returns.
        ZVURLLoader::loader().representationForUrl(
            QUrl::fromLocalFile(path), [&](const auto& r) { read = r; }, nullptr);
        // Answered at once, with no bytes: they stay in the file.
        ASSERT_TRUE(read);
        EXPECT_FALSE(read->data());
        EXPECT_EQ(read->fileSize(), kLargeFileSize);

        std::shared_ptr<File> file;
        // Upload::Later only copies; Upload::Now also sends once the copy is whole.
        session_->fileWithLocalUrl(
            QUrl::fromLocalFile(path), [&](std::shared_ptr<File> made) { file = made; },
            [](const ZVErrorPtr& error) { ADD_FAILURE() << error->description().toStdString(); },
            c.upload);
        ASSERT_TRUE(file);
        // Shown at once, copying: the hash comes with the copy.
        EXPECT_EQ(file->status(), File::Status::Uploading);
        // Until its copy is done, the file names the source path itself.
        EXPECT_EQ(QUrl(file->fileUrl()).toLocalFile(), path);
        EXPECT_TRUE(file->fileSha256().isEmpty());
        bool progressShown = false;
        ASSERT_TRUE(scheduler().runUntil([&] {
            progressShown =
                progressShown || (file->fileSha256().isEmpty() && file->uploadProgress() > 0 &&
                                  file->uploadProgress() < 1);
            return !file->fileSha256().isEmpty();
        }));
        EXPECT_TRUE(progressShown);
        EXPECT_EQ(file->fileSha256(), hash);
        const QString copy = QUrl(file->fileUrl()).toLocalFile();
        // The copy's name starts with the first 16 hex digits of the content hash.
        EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(hash.left(16)));
        EXPECT_EQ(sha256OfFile(copy), hash);
        if (c.upload == ZVRepositorySession::Upload::Now) {
            ASSERT_TRUE(
                scheduler().runUntil([&] { return file->status() != File::Status::Uploading; }));
            ASSERT_EQ(file->status(), File::Status::OnService);
            const auto stored = emulator.storedFile(file->fileUrl());
            ASSERT_TRUE(stored);
            // The service keeps it on disk, and gives it back whole.
            EXPECT_TRUE(stored->data.isEmpty());
            EXPECT_EQ(stored->size, kLargeFileSize);
            EXPECT_EQ(stored->sha256, hash.toLatin1());
            EXPECT_EQ(sha256OfFile(stored->path), hash);
            // Taken back a range at a time, each written before the next comes: the process
            // grows by far less than the file, however fast the service sends.
            resetPeakMemory();
            // The peak is read right after the reset, so growth counts only the download.
            const qint64 peakBefore = peakMemory();
            const auto downloaded = std::make_shared<DownloadEnd>();
            ASSERT_TRUE(ZVApi::api().fileTransfers()->downloadWithUrl(
                stored->url, u"Downloads/film.mov"_s, session_, downloaded));
            ASSERT_TRUE(scheduler().runUntil([&] { return downloaded->ended; }));
            const qint64 growth = peakMemory() - peakBefore;
            // Under AddressSanitizer the transport's freed buffers, as many bytes as the file, are
            // held back for a while: only a plain build's peak is the program's own.
            if (!zvtest::kAddressSanitized) {
                EXPECT_LT(growth, kAllowedGrowth) << growth / (1024 * 1024) << " MiB more";
            }
            ASSERT_FALSE(downloaded->fileUrl.isEmpty());
            EXPECT_EQ(sha256OfFile(downloaded->fileUrl.toLocalFile()), hash);
            // The downloaded file is removed so the next case starts without it.
            QFile::remove(downloaded->fileUrl.toLocalFile());
        } else {
            // Handed over for later, the file rests idle once copied.
            EXPECT_EQ(file->status(), File::Status::LocalIdle);
        }
        file->deleteFile();
    }
}

// The same large file taken again while an earlier file still names its upload copy (handed over
// twice, or handed again once the first was sent) is held once on the disk: the new copy is a
// second name of the same bytes. Each file keeps a name of its own, which outlives the other's;
// other bytes of the same name and size keep a copy of their own.
TEST_F(FileTest, TheSameLargeFileTakenAgainIsHeldOnceOnTheDisk) {
    // 2 MiB + 3 bytes gives two full pieces and a third of 3 bytes. Both files are named film.mov
    // and have this size, but each uses a different seed.
    constexpr qint64 kSize = 2 * 1024 * 1024 + 3;
    const QString path = zvtest::makeTempDir(u"twice"_s) + u"/film.mov"_s;
    const QString hash = writeLargeFile(path, kSize, 't');
    const QString otherPath = zvtest::makeTempDir(u"other"_s) + u"/film.mov"_s;
    writeLargeFile(otherPath, kSize, 'o');
    const auto transfers = ZVApi::api().fileTransfers();
    ASSERT_TRUE(transfers);
    // A file taken as a hand-off or a pick takes it, its copy whole.
    const auto take = [&](const QString& source, ZVRepositorySession::Upload upload) {
        std::shared_ptr<File> file;
        session_->fileWithLocalUrl(
            QUrl::fromLocalFile(source), [&](std::shared_ptr<File> made) { file = made; },
            [](const ZVErrorPtr& error) { ADD_FAILURE() << error->description().toStdString(); },
            upload);
        EXPECT_TRUE(scheduler().runUntil(
            [&] { return file && file->status() != File::Status::Uploading; }));
        return file;
    };
    // The upload copy a file names, by its URL or by the picture it shows until its record comes.
    const auto copyOf = [&](const File& file) {
        // The first of the file's local files that the transfers treat as an upload copy; empty
        // when none is.
        for (const QString& named : file.localFiles()) {
            if (transfers->isUploadFile(QUrl::fromLocalFile(named))) {
                return named;
            }
        }
        return QString();
    };
    // The inode, or 0 when stat fails, so the EXPECT_NE below also checks that the copy exists.
    // Two names with one inode share their bytes on disk.
    const auto inode = [](const QString& named) {
        struct stat status {};
        return ::stat(QFile::encodeName(named).constData(), &status) == 0 ? status.st_ino : 0;
    };
    struct Case {
        const char* name;
        ZVRepositorySession::Upload first;
    };
    const Case cases[] = {
        {"handed twice", ZVRepositorySession::Upload::Later},
        {"handed again once the first was sent", ZVRepositorySession::Upload::Now}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = take(path, c.first);
        ASSERT_TRUE(first);
        ASSERT_EQ(first->status(), c.first == ZVRepositorySession::Upload::Now
                                       ? File::Status::OnService
                                       : File::Status::LocalIdle);
        const auto second = take(path, ZVRepositorySession::Upload::Later);
        const auto other = take(otherPath, ZVRepositorySession::Upload::Later);
        ASSERT_TRUE(second && other);
        const QString firstCopy = copyOf(*first);
        const QString secondCopy = copyOf(*second);
        ASSERT_FALSE(firstCopy.isEmpty());
        ASSERT_FALSE(secondCopy.isEmpty());
        EXPECT_NE(firstCopy, secondCopy);
        EXPECT_EQ(second->fileSha256(), hash);
        EXPECT_NE(inode(firstCopy), 0U);
        EXPECT_EQ(inode(firstCopy), inode(secondCopy));
        EXPECT_NE(inode(copyOf(*other)), inode(firstCopy));
        // Deleting the first file removes only its name. The second name still reaches the whole
        // bytes, and it goes in turn with the second file.
        first->deleteFile();
        EXPECT_FALSE(QFile::exists(firstCopy));
        EXPECT_EQ(sha256OfFile(secondCopy), hash);
        second->deleteFile();
        other->deleteFile();
        EXPECT_FALSE(QFile::exists(secondCopy));
    }
}

// The photo library's URL of its file of that name, as the picker hands it over.
QUrl libraryUrl(const QString& name) {
    // Enumerates the library's saved assets; when several share the name, the last one wins.
    // answered is set on success and on error, so the wait ends either way, and an empty URL means
    // no asset had the name.
    QUrl found;
    bool answered = false;
    platform::PhotoLibrary::shared().enumerateSavedPhotos(
        platform::AssetsFilter::AllAssets,
        [&](const std::vector<platform::PhotoLibrary::AssetPtr>& assets) {
            for (const auto& asset : assets) {
                if (asset->defaultRepresentation()->filename() == name) {
                    found = asset->url();
                }
            }
            answered = true;
        },
        [&](const platform::PhotoLibraryError&) { answered = true; });
    EXPECT_TRUE(platform::Scheduler::main().runUntil([&] { return answered; }));
    EXPECT_FALSE(found.isEmpty()) << "no asset named " << name.toStdString();
    return found;
}

// A video picked from the photo library is read through the library in pieces, never whole: the
// process grows by far less than the video, and the upload copy holds the video's bytes.
TEST_F(FileTest, ALargeLibraryVideoIsCopiedInPiecesNotHeld) {
    const QString library = platform::PhotoLibrary::shared().directory();
    ASSERT_TRUE(QDir().mkpath(library));
    // The video is written straight into the library's directory so the library lists it.
    const QString path = library + u"/IMG_0042.MOV"_s;
    const QString hash = writeLargeFile(path, kLargeFileSize, 'v');
    const QUrl url = libraryUrl(u"IMG_0042.MOV"_s);

    // The peak is reset before the pick, so growth covers the whole copy through the library.
    resetPeakMemory();
    const qint64 peakBefore = peakMemory();
    std::shared_ptr<File> file;
    session_->fileWithLocalUrl(
        url, [&](std::shared_ptr<File> made) { file = std::move(made); },
        [](const ZVErrorPtr& error) { ADD_FAILURE() << error->description().toStdString(); },
        ZVRepositorySession::Upload::Later);
    ASSERT_TRUE(scheduler().runUntil([&] { return file != nullptr; }));
    // Copying, its URL naming the asset until the copy is whole, and no hash yet.
    EXPECT_EQ(file->status(), File::Status::Uploading);
    // The fragment is removed before comparing, since while copying the file's URL is the asset's
    // URL.
    EXPECT_EQ(QUrl(file->fileUrl()).adjusted(QUrl::RemoveFragment), url);
    EXPECT_TRUE(file->fileSha256().isEmpty());
    // The size is known before any hash.
    EXPECT_EQ(file->fileSize(), kLargeFileSize);
    bool progressShown = false;
    ASSERT_TRUE(scheduler().runUntil([&] {
        progressShown = progressShown || (file->fileSha256().isEmpty() &&
                                          file->uploadProgress() > 0 && file->uploadProgress() < 1);
        return file->status() != File::Status::Uploading;
    }));
    const qint64 growth = peakMemory() - peakBefore;

    // Unlike the download check, this limit is checked in every build.
    EXPECT_LT(growth, kAllowedGrowth) << growth / (1024 * 1024) << " MiB more";
    EXPECT_TRUE(progressShown);
    // Handed over for later, the file ends idle with no failure reason, and its copy has the
    // video's size and hash.
    EXPECT_EQ(file->status(), File::Status::LocalIdle);
    EXPECT_TRUE(file->failureReason().isNull());
    EXPECT_EQ(file->fileSha256(), hash);
    const QString copy = QUrl(file->fileUrl()).toLocalFile();
    EXPECT_TRUE(api().fileTransfers()->isUploadFile(QUrl(file->fileUrl())));
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(hash.left(16)));
    EXPECT_EQ(QFileInfo(copy).size(), kLargeFileSize);
    EXPECT_EQ(sha256OfFile(copy), hash);
    file->deleteFile();
    QFile::remove(path);
}

TEST_F(FileTest, ALargeFileThatIsNotWhatWasAttachedIsNeverCopied) {
    // Large enough to be attached unread and copied in many pieces.
    constexpr qint64 kSize = 16 * 1024 * 1024 + 3;
    const QString folder = zvtest::makeTempDir(u"changing"_s);
    const QString library = platform::PhotoLibrary::shared().directory();
    ASSERT_TRUE(QDir().mkpath(library));
    struct Case {
        const char* name;
        bool fromLibrary;
        std::function<void(const QString& path)> change;
        const char* reason;  // none: the session ends, and nothing is left
    };
    // Each change is made while the copy is held back: same size with other bytes, one byte more,
    // or removed, for a plain file and for a library video. The last case ends the session
    // instead.
    const Case cases[] = {
        {"other bytes of the same size", false,
         [](const QString& path) { writeLargeFile(path, kSize, 'x'); },
         "File changed since it was attached"},
        {"grown", false, [](const QString& path) { writeLargeFile(path, kSize + 1, 'a'); },
         "File changed since it was attached"},
        {"removed", false, [](const QString& path) { QFile::remove(path); },
         "File not found on this device"},
        {"a library video rewritten to other bytes of its size", true,
         [](const QString& path) { writeLargeFile(path, kSize, 'x'); },
         "File changed since it was attached"},
        {"a library video removed", true, [](const QString& path) { QFile::remove(path); },
         "File not found on this device"},
        // Last: the session is not made again.
        {"its session ended", false, {}, nullptr},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbered names keep the cases apart: round 1 uses 1-data.bin, and library cases use
        // .mp4.
        const QString name = u"%1-data.%2"_s.arg(++round).arg(c.fromLibrary ? u"mp4"_s : u"bin"_s);
        const QString path = (c.fromLibrary ? library : folder) + u'/' + name;
        writeLargeFile(path, kSize, 'a');
        const QUrl picked = c.fromLibrary ? libraryUrl(name) : QUrl::fromLocalFile(path);
        // The worker copies one file at a time: held by a copy from a pipe, the file's copy
        // starts only once the change is made.
        const QString pipe = folder + u"/held-%1"_s.arg(round);
        // Opening a FIFO for reading blocks until a writer opens it, which holds the one-at-a-time
        // copy worker on this pipe.
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        bool heldEnded = false;
        // Its callback ignores its arguments and sets heldEnded however the held copy ends.
        api().fileTransfers()->copyUploadFileWithName(
            u"held.bin"_s, session_, pipe, 1, QString(),
            [&](const QUrl&, const ZVErrorPtr&) { heldEnded = true; });
        std::shared_ptr<File> file;
        session_->fileWithLocalUrl(
            picked, [&](std::shared_ptr<File> made) { file = made; }, nullptr);
        ASSERT_TRUE(scheduler().runUntil([&] { return file != nullptr; }));
        // A local copy of the session pointer keeps its session id at hand after the session is
        // ended.
        const auto owner = session_;
        if (c.change) {
            c.change(path);
        } else {
            owner->endSession(ZVApiSession::EndReason::Resync);
        }
        // Opening the pipe for writing and closing it as the temporary goes releases the held copy
        // with end of file. Only then does the file's copy start, after the change.
        QFile(pipe).open(QIODevice::WriteOnly);
        ASSERT_TRUE(scheduler().runUntil([&] { return heldEnded; }));
        // The session's upload copies live in the Uploads folder under its base path.
        const QString uploads =
            api().fileTransfers()->basePathForSession(owner->sessionId()) + u"/Uploads"_s;
        if (c.change) {
            ASSERT_TRUE(
                scheduler().runUntil([&] { return file->status() != File::Status::Uploading; }));
            // The failure reason names the change. There is no hash and nothing stored at the
            // service, while the URL still names the picked source.
            EXPECT_EQ(file->failureReason(), QString::fromUtf8(c.reason));
            EXPECT_TRUE(file->fileSha256().isEmpty());
            // Still names its source, from which a retry copies again.
            EXPECT_EQ(QUrl(file->fileUrl()).adjusted(QUrl::RemoveFragment), picked);
            EXPECT_FALSE(emulator.storedFile(file->fileUrl()));
        } else {
            // Its end reaches the file no more; what was copied for it is gone once it ends.
            const auto copying = [&] {
                // Hidden entries are included in the listing.
                return !QDir(uploads).entryList(QDir::Files | QDir::Hidden).isEmpty();
            };
            // A copy first appears in Uploads, then goes away once its work ends.
            ASSERT_TRUE(scheduler().runUntil(copying));
            ASSERT_TRUE(scheduler().runUntil([&] { return !copying(); }));
            EXPECT_TRUE(file->fileSha256().isEmpty());
            EXPECT_EQ(QUrl(file->fileUrl()).adjusted(QUrl::RemoveFragment), picked);
        }
        // In every case, the session's Uploads folder ends up empty.
        EXPECT_TRUE(QDir(uploads).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QFile::remove(path);
    }
}

}  // namespace
