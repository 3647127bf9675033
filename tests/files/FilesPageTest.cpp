#include "tests/MessageFlow/pages/side/SidePagesTestSupport.h"

#include "MessageFlow/menus/ZVFileMenu.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVFileArray.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "files/page/ZVFileCell.h"
#include "files/page/ZVFilesViewController.h"
#include "files/views/ZVDetailedFileView.h"
#include "files/views/ZVFileMenuHandler.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/tables/ZVTableMessage.h"
#include "toolkit/widgets/ZVBackgroundView.h"
#include "toolkit/widgets/ZVSearchBar.h"

#include <QtCore/QMap>

#include <gtest/gtest.h>

namespace sidetest {
namespace {

class FilesPage : public SidePagesTest {
protected:
    void TearDown() override {
        page.reset();
        SidePagesTest::TearDown();
    }
    // The conversation with the fields, kept by the service too, so that the page's loads are
    // answered (a conversation only applied here is unknown to it, and its loads fail).
    void serveConversation(const QJsonObject& fields) {
        zvemu::Fixture held;
        held.conversations = {applyConversation(fields)};
        service.seedUnstreamed(session_->sessionId(), held);
    }
    void open() {
        page = ZVConversationTableViewController::create<ZVFilesViewController>(conversation(), 3);
        show(*page);
    }
    void addFile(std::int64_t nr, const QString& name) {
        apply({fileRecord(nr, u"k%1"_s.arg(nr), {{u"file_name"_s, name}})});
        message(nr, u"text"_s, u"<msg>%1</msg>"_s.arg(fileElement(u"k%1"_s.arg(nr))));
    }
    std::shared_ptr<ZVBackgroundView> background() const {
        return std::dynamic_pointer_cast<ZVBackgroundView>(page->table()->backgroundView());
    }
    QStringList listedNames() const {
        QStringList names;
        const auto table = page->table();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
            const auto cell = std::dynamic_pointer_cast<ZVFileCell>(
                page->tableViewCellForRowAtIndexPath(*table, {0, row}));
            names.append(cell && cell->file() ? cell->file()->fileName() : QString());
        }
        names.sort();
        return names;
    }
    void search(const QString& text) {
        page->searchBar()->setText(text);
        page->searchBarTextDidChange(page->searchBar()->dummySearchBar(), text);
    }
    bool hasNewButton() const {
        const auto& items = page->navigationItem().rightBarButtonItems();
        return std::find(items.begin(), items.end(), page->newButton()) != items.end();
    }

    std::shared_ptr<ZVFilesViewController> page;
};

// A conversation without files says so, offering to add one only to a user who may post; losing
// the right to post takes the button and the link away at once.
TEST_F(FilesPage, AnEmptyConversationSaysSo) {
    for (const bool canPost : {true, false}) {
        SCOPED_TRACE(canPost ? "may post" : "may not post");
        serveConversation({{u"can_post"_s, canPost}});
        open();
        // Said once the first load has found nothing.
        ASSERT_TRUE(settle([&] { return background() != nullptr; }));
        const auto empty = background();
        EXPECT_EQ(empty->text(), u"This conversation has no files yet"_s);
        EXPECT_EQ(empty->linkText(), canPost ? u"Add a file"_s : QString());
        EXPECT_EQ(hasNewButton(), canPost);
        page.reset();
    }
    serveConversation({{u"can_post"_s, true}});
    open();
    ASSERT_TRUE(hasNewButton());
    serveConversation({{u"can_post"_s, false}});
    ASSERT_TRUE(settle([&] { return !hasNewButton(); }));
    EXPECT_TRUE(background()->linkText().isEmpty());
}

// The page shows one state at a time: loading (the footer's spinner, no empty text), then a
// failed load with a retry link and no footer; the link, tapped, loads again, and a load that
// finds nothing says the conversation has none.
TEST_F(FilesPage, LoadingFailedAndEmptyShowOneAtATime) {
    // Files not loaded yet: the record says where their first page starts.
    serveConversation({{u"can_post"_s, true}, {u"file_horizon"_s, 1}});
    emulator.injectFault(u"conversation/sync/"_s + displaytest::kConversationId,
                         zvemu::Fault::withStatus(403, u"forbidden"_s));
    open();
    ASSERT_EQ(page->state(), ZVFilesViewController::State::Loading);
    EXPECT_FALSE(background());
    EXPECT_EQ(page->table()->tableFooterView(), page->statusText());

    ASSERT_TRUE(settle([&] { return page->state() == ZVFilesViewController::State::Failed; }));
    ASSERT_TRUE(background());
    EXPECT_EQ(background()->text(), ZVFilesViewController::kFailedText);
    EXPECT_EQ(background()->linkText(), ZVFilesViewController::kRetryText);
    EXPECT_FALSE(page->table()->tableFooterView());

    scheduler().advance(0.3);
    const auto label = background()->label();
    window->updateNow();
    const QPointF at = label->convertPointTo(label->highlightFrame().center(), nullptr);
    window->sendTouch(1, platform::TouchPhase::Began, at);
    window->sendTouch(1, platform::TouchPhase::Ended, at);
    ASSERT_TRUE(settle([&] { return page->state() == ZVFilesViewController::State::Empty; }));
    ASSERT_TRUE(background());
    EXPECT_EQ(background()->text(), ZVFilesViewController::kEmptyText);
    EXPECT_FALSE(page->table()->tableFooterView());
}

// A search lists the files whose names have a word starting with the text; one that matches
// nothing leaves every file listed; clearing it, or leaving the page, drops the highlights.
TEST_F(FilesPage, SearchNarrowsByNamePrefix) {
    addFile(1, u"Quarterly report.pdf"_s);
    addFile(2, u"receipt.png"_s);
    addFile(3, u"agenda.pdf"_s);
    open();
    const QStringList all{u"Quarterly report.pdf"_s, u"agenda.pdf"_s, u"receipt.png"_s};
    ASSERT_EQ(listedNames(), all);
    EXPECT_FALSE(background());

    search(u"re"_s);
    EXPECT_EQ(listedNames(), (QStringList{u"Quarterly report.pdf"_s, u"receipt.png"_s}));
    const auto files = conversation()->files();
    const auto highlighted = [&] {
        int count = 0;
        for (const auto& file : *files) {
            count += file->highlightedName().isEmpty() ? 0 : 1;
        }
        return count;
    };
    EXPECT_EQ(highlighted(), 2);

    search(u"zzz"_s);
    EXPECT_EQ(listedNames(), all);

    search(u"agen"_s);
    ASSERT_EQ(listedNames(), QStringList{u"agenda.pdf"_s});
    search(QString());
    EXPECT_EQ(listedNames(), all);
    EXPECT_EQ(highlighted(), 0);

    search(u"agen"_s);
    page->viewWillDisappear(false);
    EXPECT_EQ(highlighted(), 0);
}

// Each row says when its file was posted; a file without a time says nothing of one.
TEST_F(FilesPage, ARowSaysWhenItsFileWasPosted) {
    const qint64 posted = postedLongAgo();
    apply({fileRecord(1, u"k1"_s, {{u"file_name"_s, u"dated.pdf"_s}, {u"posted_time"_s, posted}})});
    message(1, u"text"_s, u"<msg>%1</msg>"_s.arg(fileElement(u"k1"_s)));
    addFile(2, u"undated.pdf"_s);
    open();
    QMap<QString, QString> stamps;
    const auto table = page->table();
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
        const auto cell = std::dynamic_pointer_cast<ZVFileCell>(
            page->tableViewCellForRowAtIndexPath(*table, {0, row}));
        ASSERT_TRUE(cell && cell->file());
        const auto view = std::dynamic_pointer_cast<ZVDetailedFileView>(cell->fileView());
        ASSERT_TRUE(view);
        stamps.insert(cell->file()->fileName(), view->timestampLabel()->text());
    }
    ASSERT_EQ(stamps.size(), 2);
    EXPECT_EQ(
        stamps.value(u"dated.pdf"_s).toStdString(),
        ZVLocalization::formatDate(QDateTime::fromSecsSinceEpoch(posted), true).toStdString());
    EXPECT_EQ(stamps.value(u"undated.pdf"_s).toStdString(), "");
}

// A picked file goes out at once as a message of its own, holding that file alone.
TEST_F(FilesPage, APickedFileIsPostedAlone) {
    serveConversation({{u"can_post"_s, true}});
    open();
    const auto picked = session_->fileWithData("minutes", u"minutes.txt"_s);
    ASSERT_TRUE(picked);
    page->postPickedFile(picked);
    const auto queue = conversation()->messageQueue();
    ASSERT_EQ(queue->messages().count(), 1);
    const auto posted = queue->messages()[0];
    const auto postedFiles = model(posted)->files().value_or(Message::Files{});
    ASSERT_EQ(postedFiles.size(), 1u);
    EXPECT_EQ(postedFiles.front()->fileName(), u"minutes.txt"_s);
    EXPECT_TRUE(model(posted)->containsFilesOnly());
}

// The file menu is installed on the page's table and finds each row's file through the row.
TEST_F(FilesPage, TheFileMenuReadsTheRowsFiles) {
    struct Menu : ZVFileMenuHandler {
        bool menuShowing() const override { return false; }
    };
    std::shared_ptr<ZVTableView> installedOn;
    ZVFileMenuFactory::setFactory([&](const std::shared_ptr<ZVTableView>& table) {
        installedOn = table;
        return std::make_shared<Menu>();
    });
    addFile(1, u"plan.pdf"_s);
    open();
    // The start-up registration back, for the tests that follow.
    ZVFileMenu::registerFactory();
    EXPECT_TRUE(page->fileMenu());
    EXPECT_EQ(installedOn, page->table());
    const auto row = std::dynamic_pointer_cast<ZVFileRow>(
        page->tableViewCellForRowAtIndexPath(*page->table(), {0, 0}));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->file());
    EXPECT_EQ(row->file()->fileName(), u"plan.pdf"_s);
}

}  // namespace
}  // namespace sidetest
