/*
 * Tests of the managed object context, run against store files made by the StoreTestModel helpers.
 * They cover object identity per row, value round trips, deletion, failed saves, key reuse,
 * rollback, entity revisions, fetches over unsaved changes, relationship delete rules, in-memory
 * contexts, typed values set by name, change tracking and held reads. Each test opens a context,
 * makes changes and calls save, which returns nullptr on success or a StoreError. Most tests then
 * check the result twice: once through the context's own fetches and counts, and once through
 * rowsInFile or a freshly opened context, so they see what actually reached the file.
 */
#include "tests/platform/store/StoreTestModel.h"

#include "platform/store/ManagedObjectContext.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace platform;
using namespace storetest;

namespace {

// Maps objects to their nr values, keeping the fetch order, so a test can compare ordering and
// membership as a plain number list. Every object must carry Post's kNr attribute index.
std::vector<std::int64_t> numbers(const std::vector<std::shared_ptr<ManagedObject>>& objects) {
    std::vector<std::int64_t> result;
    for (const auto& object : objects) {
        result.push_back(object->integerValue(Post::kNr));
    }
    return result;
}

// A failed fetch is recorded as a non-fatal failure and yields an empty list, so the caller's
// comparison fails instead of dereferencing an error result.
std::vector<std::shared_ptr<ManagedObject>> fetchAll(ManagedObjectContext& context,
                                                     const QString& entity) {
    auto result = context.fetch(request(entity));
    EXPECT_TRUE(result.ok());
    return result.ok() ? *result : std::vector<std::shared_ptr<ManagedObject>>{};
}

}  // namespace

// The context keeps at most one live object per row while callers hold it, and holds no strong
// reference of its own once they let go.
TEST(ManagedObjectContext, OneObjectPerRowWhileUsedAndReleasedAfterwards) {
    auto context = openStore(storePath());
    auto inserted = insertPost(*context, "t", 2);
    insertPost(*context, "t", 1);
    insertPost(*context, "u", 1);
    ASSERT_EQ(context->save(), nullptr);

    // Substitution variables $id and $nr are bound from the map; the result must be the very
    // pointer returned by insertPost, not a second object for the same row.
    auto byKey = context->fetch<Post>(
        request("Post", "thread_id = $id and nr = $nr", {{"id", "t"}, {"nr", 2}}));
    auto all = context->fetch<Post>(request("Post"));
    ASSERT_TRUE(byKey.ok());
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(byKey->size(), 1u);
    EXPECT_EQ(byKey->front(), inserted) << "a saved new object stands for its row";
    EXPECT_EQ(std::count(all->begin(), all->end(), inserted), 1);
    // The saved new object was awakened once, by its insert; the later fetches found it already
    // registered and did not awaken it again.
    EXPECT_EQ(inserted->fetchAwakenings, 0);
    EXPECT_EQ(inserted->insertAwakenings, 1);

    // Every holder must go (the object and both result lists) before the registry can drop to
    // zero.
    inserted.reset();
    byKey->clear();
    all->clear();
    EXPECT_EQ(context->registeredObjectCount(), 0u);

    // Both fetches match post t/2: the first gets only t/2, the second gets t/1 and t/2. This
    // leaves 2 registered objects, since u/1 was never fetched again.
    auto first = context->fetch<Post>(request("Post", "nr = 2"));
    auto second = context->fetch<Post>(request("Post", "thread_id = 't'"));
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_EQ(first->size(), 1u);
    const auto again = std::find(second->begin(), second->end(), first->front());
    ASSERT_NE(again, second->end());
    EXPECT_EQ(first->front()->fetchAwakenings, 1) << "awakened once, not once per fetch";
    EXPECT_EQ(context->registeredObjectCount(), 2u);
}

// Round trip through close and reopen. Row 1 uses the int64 extremes, row 2 uses 2^53+1 (which a
// double cannot hold exactly) and gives the date attribute a real, and row 3 leaves everything
// null.
TEST(ManagedObjectContext, SaveCloseReopenKeepsEveryKindOfValue) {
    const QString path = storePath();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    // Text with a character outside Latin-1, an emoji needing a surrogate pair and an embedded
    // NUL; the bytes include 0x00 and 0xff, so neither value may be cut at a zero.
    const QString text = QStringLiteral("ä 😀 \u0000 end");
    const QByteArray bytes("\x00\x01\xff", 3);
    struct Row {
        std::int64_t nr;
        StoreValue tags, body, pinWeight, isHidden, posted, payload, dirty;
    };
    const std::vector<Row> rows = {
        {1, StoreValue::integer(std::numeric_limits<std::int64_t>::max()), StoreValue::text(text),
         StoreValue::real(0.1), StoreValue::boolean(true), StoreValue::date(when),
         StoreValue::blob(bytes), StoreValue::integer(std::numeric_limits<std::int64_t>::min())},
        {2, StoreValue::integer((std::int64_t(1) << 53) + 1), StoreValue::text(QStringLiteral("")),
         StoreValue::real(-2.5e300), StoreValue::boolean(false), StoreValue::real(-1.5),
         StoreValue::blob(QByteArray("")), StoreValue::integer(0)},
        {3, StoreValue(), StoreValue(), StoreValue(), StoreValue(), StoreValue(), StoreValue(),
         StoreValue()},
    };
    {
        auto context = openStore(path);
        for (const Row& row : rows) {
            auto post = insertPost(*context, "t", row.nr);
            // Attribute indexes paired with the row's values; null values are skipped, so row 3
            // reads back whatever defaults the entity gives.
            const std::pair<int, StoreValue> values[] = {
                {Post::kTags, row.tags},           {Post::kBody, row.body},
                {Post::kPinWeight, row.pinWeight}, {Post::kIsHidden, row.isHidden},
                {Post::kPosted, row.posted},       {Post::kPayload, row.payload},
                {Post::kDirty, row.dirty}};
            for (const auto& [attribute, value] : values) {
                if (!value.isNull()) {
                    ASSERT_TRUE(post->setStoreValue(attribute, value));
                }
            }
        }
        // A linked thread and participant, so that the to-one link is also checked after
        // reopening. The enclosing scope closes this context before the reopen below.
        auto thread = context->insert<Thread>(u"Thread");
        thread->setString(Thread::kThreadId, "t");
        auto participant = context->insert(u"Participant");
        participant->setValue(u"account_id", "a");
        ASSERT_TRUE(participant->setRelatedObject(u"thread", thread));
        ASSERT_EQ(context->save(), nullptr);
    }
    auto context = openStore(path);
    FetchRequest all = request("Post");
    // Ascending by nr, so posts[i] lines up with rows[i].
    all.sortDescriptors = {{"nr", true}};
    auto posts = context->fetch<Post>(all);
    ASSERT_TRUE(posts.ok());
    ASSERT_EQ(posts->size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const Post& post = *(*posts)[i];
        SCOPED_TRACE(row.nr);
        const std::pair<int, StoreValue> expected[] = {
            {Post::kTags, row.tags},           {Post::kBody, row.body},
            {Post::kPinWeight, row.pinWeight}, {Post::kIsHidden, row.isHidden},
            {Post::kPosted, row.posted},       {Post::kPayload, row.payload},
            {Post::kDirty, row.dirty}};
        for (const auto& [attribute, value] : expected) {
            // A boolean never set reads false, everything else as it was given.
            const StoreValue wanted =
                attribute == Post::kIsHidden && value.isNull() ? StoreValue::boolean(false) : value;
            const auto name = post.entity().attributes()[attribute].name.toStdString();
            // The kind is checked on its own as well, so a value read back as another kind (a date
            // as a real, say) is reported by kind.
            EXPECT_EQ(post.storeValue(attribute).kind(), wanted.kind()) << name;
            EXPECT_EQ(post.storeValue(attribute), wanted) << name;
        }
    }
    EXPECT_EQ((*posts)[0]->dateValue(Post::kPosted), when);
    EXPECT_EQ((*posts)[0]->stringValue(Post::kBody), text);
    // Row 2's body was the empty string and row 3's was never set: the first must read back empty
    // but not null, the second null.
    EXPECT_TRUE((*posts)[1]->stringValue(Post::kBody).isEmpty());
    EXPECT_FALSE((*posts)[1]->stringValue(Post::kBody).isNull()) << "empty text is not nil";
    EXPECT_TRUE((*posts)[2]->stringValue(Post::kBody).isNull());

    auto participants = context->fetch(request("Participant"));
    ASSERT_TRUE(participants.ok());
    ASSERT_EQ(participants->size(), 1u);
    auto thread = participants->front()->relatedObject(u"thread");
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->stringValue(Thread::kThreadId), "t");
    // Display was never saved; the message attributes the "#" to awakeFromFetch running on the
    // thread reached through the link.
    EXPECT_EQ(thread->stringValue(Thread::kDisplay), "#") << "awakeFromFetch ran on the link";
}

// A deleted object refuses changes but stays readable, both before and after the save that removes
// its row, and objects stay readable after their context closes.
TEST(ManagedObjectContext, DeletedObjectStaysInertUntilReleased) {
    const QString path = storePath();
    auto context = openStore(path);
    insertPost(*context, "t", 1, "one");
    insertPost(*context, "t", 2, "two");
    ASSERT_EQ(context->save(), nullptr);

    auto post = std::static_pointer_cast<Post>(context->fetch(request("Post", "nr = 1"))->front());
    context->deleteObject(post);
    EXPECT_TRUE(post->isDeleted());
    EXPECT_TRUE(context->hasChanges());
    // Setters report refusal with false and leave the old value in place.
    EXPECT_FALSE(post->setString(Post::kBody, "changed"));
    EXPECT_EQ(post->stringValue(Post::kBody), "one");
    // The unsaved deletion is already hidden from fetches and counts: of posts 1 and 2 only 2
    // remains.
    EXPECT_EQ(numbers(fetchAll(*context, "Post")), std::vector<std::int64_t>{2});
    EXPECT_EQ(*context->count(request("Post")), 1);

    ASSERT_EQ(context->save(), nullptr);
    EXPECT_TRUE(post->isDeleted());
    // After the save the object is detached from the context but keeps its last values.
    EXPECT_EQ(post->context(), nullptr);
    EXPECT_EQ(post->stringValue(Post::kBody), "one");
    EXPECT_FALSE(post->setInteger(Post::kNr, 5));
    EXPECT_EQ(post->nr(), 1);
    EXPECT_EQ(rowsInFile(path, "Post").size(), 1u);

    // Deleting an object that was never saved leaves nothing to save.
    auto draft = insertPost(*context, "t", 3);
    context->deleteObject(draft);
    EXPECT_TRUE(draft->isDeleted());
    EXPECT_FALSE(context->hasChanges());
    ASSERT_EQ(context->save(), nullptr);
    EXPECT_EQ(rowsInFile(path, "Post").size(), 1u);

    // Closing the context leaves its objects readable, by name too, although nothing else holds
    // the model they were described by.
    auto kept = context->fetch<Post>(request("Post"))->front();
    // Only the fetched object keeps the data alive now; reads by index and by attribute name still
    // work, and description shows entity name and rowid.
    context.reset();
    EXPECT_EQ(kept->context(), nullptr);
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(kept->stringValue(Post::kBody), "two");
    EXPECT_EQ(kept->value(u"body").toString(), "two");
    EXPECT_EQ(kept->description(), QStringLiteral("Post/%1").arg(kept->objectID().rowid));
    EXPECT_FALSE(kept->setString(Post::kBody, "lost"));
    EXPECT_FALSE(kept->setValue(u"body", "lost"));
    // Objects deleted earlier, saved (post) or never saved (draft), also stay readable by name
    // once the context is gone.
    EXPECT_EQ(post->nr(), 1);
    EXPECT_EQ(post->value(u"nr").toLongLong(), 1);
    EXPECT_EQ(draft->value(u"nr").toLongLong(), 3);
}

// One invalid insert stops the whole save. The valid update and delete pending beside it are not
// written either, and all three changes stay pending.
TEST(ManagedObjectContext, FailedValidationWritesNothingAndKeepsTheChanges) {
    const QString path = storePath();
    auto context = openStore(path);
    insertPost(*context, "t", 1, "old");
    insertPost(*context, "t", 3, "doomed");
    ASSERT_EQ(context->save(), nullptr);
    const auto rowsBefore = rowsInFile(path, "Post");

    auto existing = context->fetch<Post>(request("Post", "nr = 1"))->front();
    auto doomed = context->fetch<Post>(request("Post", "nr = 3"))->front();
    // Three kinds of pending change: an update, a delete, and an insert missing its required nr.
    existing->setString(Post::kBody, "new");
    context->deleteObject(doomed);
    auto incomplete = context->insert<Post>(u"Post");
    incomplete->setString(Post::kThreadId, "t");

    auto error = context->save();
    ASSERT_NE(error, nullptr);
    // The error names the entity and the attribute that failed, both directly and in userInfo.
    EXPECT_EQ(error->code(), StoreError::Code::Validation);
    EXPECT_EQ(error->entityName(), "Post");
    EXPECT_EQ(error->attributeName(), "nr");
    EXPECT_EQ(error->userInfo().value("attribute").toString(), "nr");
    EXPECT_EQ(rowsInFile(path, "Post"), rowsBefore);
    EXPECT_TRUE(existing->isUpdated());
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_TRUE(incomplete->isInserted());
    // The failed insert keeps its temporary ID, since no row was created for it.
    EXPECT_TRUE(incomplete->objectID().isTemporary());
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(existing->stringValue(Post::kBody), "new");

    // With nr given, the same pending changes now save: post 1 is updated, post 3 is deleted and
    // post 2 is new, leaving 2 rows.
    incomplete->setNr(2);
    ASSERT_EQ(context->save(), nullptr);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(rowsInFile(path, "Post").size(), 2u);
    context.reset();
    auto reopened = openStore(path);
    FetchRequest sorted = request("Post");
    sorted.sortDescriptors = {{"nr", true}};
    auto posts = reopened->fetch<Post>(sorted);
    ASSERT_EQ(posts->size(), 2u);
    EXPECT_EQ((*posts)[0]->stringValue(Post::kBody), "new");
    EXPECT_EQ((*posts)[1]->nr(), 2);
}

// A row the file refuses on a key clash fails the save with a Constraint error. Rows already
// written in that save are rolled back with it, and the in-memory changes and metadata stay
// pending.
TEST(ManagedObjectContext, RowRefusedByTheFileRollsBackTheWholeSave) {
    const QString path = storePath();
    auto context = openStore(path);
    insertPost(*context, "t", 1, "old");
    ASSERT_EQ(context->save(), nullptr);

    auto existing = context->fetch<Post>(request("Post"))->front();
    existing->setString(Post::kBody, "new");
    auto fine = insertPost(*context, "t", 2);
    // This insert reuses thread t and nr 1, already held by the saved post, so the file rejects
    // it.
    auto clash = insertPost(*context, "t", 1);
    // How far the rows go, kept beside them: written with them or not at all.
    context->setMetadataValue("reached", 3);

    auto error = context->save();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), StoreError::Code::Constraint);
    EXPECT_EQ(error->entityName(), "Post");
    EXPECT_EQ(rowsInFile(path, "Post").size(), 1u) << "the row inserted before the clash is gone";
    // The earlier insert wrote nothing lasting, so it keeps its temporary ID and stays pending.
    EXPECT_TRUE(fine->objectID().isTemporary());
    EXPECT_TRUE(fine->isInserted());
    EXPECT_TRUE(existing->isUpdated());
    {
        // A second context on the same file sees neither the updated body nor the metadata value.
        auto other = openStore(path);
        EXPECT_EQ(other->fetch<Post>(request("Post"))->front()->stringValue(Post::kBody), "old");
        EXPECT_EQ(*other->metadataValue("reached"), std::nullopt);
    }
    EXPECT_EQ(*context->metadataValue("reached"), 3) << "kept for the next save";

    // Moving the clash to nr 3 lets the same pending changes save: fine gets a permanent ID of its
    // own, and the file holds 3 rows.
    clash->setNr(3);
    ASSERT_EQ(context->save(), nullptr);
    EXPECT_FALSE(fine->objectID().isTemporary());
    EXPECT_NE(fine->objectID(), clash->objectID());
    EXPECT_EQ(rowsInFile(path, "Post").size(), 3u);
    EXPECT_EQ(context->existingObject(fine->objectID()), fine);
    EXPECT_EQ(*openStore(path)->metadataValue("reached"), 3);
}

// A key that a save frees (a post deleted, or renumbered) can be taken by another post of the same
// save, and the row that a deletion frees may be given to a new post at once.
TEST(ManagedObjectContext, KeyFreedByASaveCanBeTakenWithinIt) {
    // Each case changes the two saved posts (nr 1 and 2) within one save and names the nr values
    // expected afterwards, ascending. Deleting 2 and posting 2 again leaves {1, 2}; renumbering 1
    // to 3 and posting a new 1 leaves {1, 2, 3}.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Post>(ManagedObjectContext&,
                                            std::vector<std::shared_ptr<Post>>&)>
            change;
        std::vector<std::int64_t> numbers;
    };
    const Case cases[] = {
        {"deleted and posted again",
         [](ManagedObjectContext& context, std::vector<std::shared_ptr<Post>>& saved) {
             context.deleteObject(saved[1]);
             return insertPost(context, "t", 2, "again");
         },
         {1, 2}},
        {"renumbered and replaced",
         [](ManagedObjectContext& context, std::vector<std::shared_ptr<Post>>& saved) {
             saved[0]->setNr(3);
             return insertPost(context, "t", 1, "again");
         },
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own temporary directory, named after the case with spaces made
        // underscores, so the cases never share a store file.
        const QString path = zvtest::makeTempDir(QString::fromLatin1(c.name).replace(' ', '_')) +
                             QStringLiteral("/Test.sqlite");
        auto context = openStore(path);
        std::vector<std::shared_ptr<Post>> saved{insertPost(*context, "t", 1, "old"),
                                                 insertPost(*context, "t", 2, "old")};
        ASSERT_EQ(context->save(), nullptr);

        const auto fresh = c.change(*context, saved);
        const auto error = context->save();
        // gtest evaluates the streamed message only when the assertion fails, so error is
        // dereferenced only when it is non-null.
        ASSERT_EQ(error, nullptr) << error->message().toStdString();
        EXPECT_FALSE(context->hasChanges());
        EXPECT_EQ(rowsInFile(path, "Post").size(), c.numbers.size());

        FetchRequest sorted = request("Post");
        sorted.sortDescriptors = {{"nr", true}};
        auto posts = context->fetch<Post>(sorted);
        ASSERT_TRUE(posts.ok());
        // The braces copy the Post pointers into a ManagedObject vector, the type that numbers
        // takes.
        EXPECT_EQ(numbers({posts->begin(), posts->end()}), c.numbers);
        EXPECT_EQ(std::count(posts->begin(), posts->end(), fresh), 1)
            << "the new post stands for its row";
        // The new post is registered under its permanent ID as the same object that the fetch
        // returned.
        EXPECT_EQ(context->existingObject(fresh->objectID()), fresh);
        context.reset();
        EXPECT_EQ(fresh->context(), nullptr);
        EXPECT_EQ(fresh->stringValue(Post::kBody), "again");
    }
}

// Rollback discards every unsaved change: updates, deletions, inserts and metadata.
TEST(ManagedObjectContext, RollbackReturnsToTheSavedState) {
    auto context = openStore(storePath());
    insertPost(*context, "t", 1, "one");
    insertPost(*context, "t", 2, "two");
    ASSERT_EQ(context->save(), nullptr);

    auto one = context->fetch<Post>(request("Post", "nr = 1"))->front();
    auto two = context->fetch<Post>(request("Post", "nr = 2"))->front();
    one->setString(Post::kBody, "changed");
    context->deleteObject(two);
    auto draft = insertPost(*context, "t", 3);
    // Only the changed attribute shows, under its attribute name, with its new value.
    EXPECT_EQ(one->changedValues(), (QVariantMap{{"body", "changed"}}));
    context->setMetadataValue("reached", 3);

    context->rollback();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(*context->metadataValue("reached"), std::nullopt);
    EXPECT_EQ(one->stringValue(Post::kBody), "one");
    EXPECT_FALSE(one->isUpdated());
    EXPECT_TRUE(one->changedValues().isEmpty());
    // The rolled-back deletion reattaches two to the context and makes it editable again, as the
    // last check shows.
    EXPECT_FALSE(two->isDeleted());
    EXPECT_EQ(two->context(), context.get());
    // The rolled-back insert ends up deleted and detached, like a deleted object.
    EXPECT_TRUE(draft->isDeleted());
    EXPECT_EQ(draft->context(), nullptr);
    EXPECT_EQ(numbers(fetchAll(*context, "Post")).size(), 2u);
    EXPECT_TRUE(two->setString(Post::kBody, "editable again"));
}

// Each entity's revision counter moves when its own objects change and stays put for saves and
// no-op changes.
TEST(ManagedObjectContext, AnEntitysRevisionMovesWithEachChangeOfItsObjectsAlone) {
    auto context = openStore(storePath());
    std::uint64_t threads = context->entityRevision(u"Thread");
    std::uint64_t participants = context->entityRevision(u"Participant");
    using Moved = std::pair<bool, bool>;
    // Which of the two revisions moved since the last look.
    const auto moved = [&] {
        // Compares both revisions with the baselines, then takes the current values as the new
        // baselines.
        const Moved result{context->entityRevision(u"Thread") != threads,
                           context->entityRevision(u"Participant") != participants};
        threads = context->entityRevision(u"Thread");
        participants = context->entityRevision(u"Participant");
        return result;
    };

    auto first = context->insert(u"Thread");
    EXPECT_EQ(moved(), Moved(true, false)) << "an insert";
    first->setValue(u"thread_id", "t1");
    auto second = context->insert(u"Thread");
    second->setValue(u"thread_id", "t2");
    auto participant = context->insert(u"Participant");
    participant->setValue(u"account_id", "a");
    participant->setRelatedObject(u"thread", first);
    // Thread moved through the second insert, Participant through its insert and link.
    EXPECT_EQ(moved(), Moved(true, true));
    ASSERT_EQ(context->save(), nullptr);
    EXPECT_EQ(moved(), Moved(false, false)) << "a save changes no value";

    participant->setRelatedObject(u"thread", first);
    participant->setValue(u"account_id", "a");
    EXPECT_EQ(moved(), Moved(false, false)) << "the same link and value again";
    participant->setRelatedObject(u"thread", second);
    EXPECT_EQ(moved(), Moved(false, true)) << "a to-one link";
    participant->setValue(u"account_id", "b");
    EXPECT_EQ(moved(), Moved(false, true)) << "a value";
    ASSERT_EQ(context->save(), nullptr);
    // These calls only reset the baselines after the save and the value change, so the next check
    // measures the rollback alone.
    moved();
    participant->setValue(u"account_id", "c");
    moved();
    context->rollback();
    EXPECT_EQ(moved(), Moved(false, true)) << "a rollback";
    context->deleteObject(participant);
    EXPECT_EQ(moved(), Moved(false, true)) << "a delete";

    // Another context never shares a revision.
    auto other = openStore(storePath(QStringLiteral("Other.sqlite")));
    // Only inequality is checked here: another context's counter for the same entity differs from
    // this one's.
    EXPECT_NE(other->entityRevision(u"Participant"), participants);
    // An entity that does not exist reads revision 0.
    EXPECT_EQ(context->entityRevision(u"Nothing"), 0u);
}

// Fetches, counts, limits and offsets see unsaved changes exactly as they will look once saved, so
// the same checks pass before and after the save.
TEST(ManagedObjectContext, UnsavedChangesShowInFetchesAndCounts) {
    auto context = openStore(storePath());
    for (int nr = 1; nr <= 5; ++nr) {
        insertPost(*context, "t", nr);
    }
    insertPost(*context, "u", 3);
    ASSERT_EQ(context->save(), nullptr);

    const auto check = [&](const char* phase) {
        SCOPED_TRACE(phase);
        // Thread t has 1 to 5 at first. 2 moves to 20, 3 is deleted and 6 is added, so nr <= 5
        // gives 5, 4, 1 (descending) and a count of 3.
        FetchRequest upTo =
            request("Post", "(thread_id = $id) and (nr <= $to)", {{"id", "t"}, {"to", 5}});
        upTo.sortDescriptors = {{"nr", false}};
        EXPECT_EQ(numbers(*context->fetch(upTo)), (std::vector<std::int64_t>{5, 4, 1}));
        EXPECT_EQ(*context->count(upTo), 3);
        // An offset of 1 skips 5 and a limit of 2 keeps 4 and 1; count applies the same limit and
        // offset and gives 2.
        upTo.fetchLimit = 2;
        upTo.fetchOffset = 1;
        EXPECT_EQ(numbers(*context->fetch(upTo)), (std::vector<std::int64_t>{4, 1}));
        EXPECT_EQ(*context->count(upTo), 2);

        FetchRequest from =
            request("Post", "(thread_id = $id) and (nr >= $from)", {{"id", "t"}, {"from", 5}});
        from.sortDescriptors = {{"nr", true}};
        EXPECT_EQ(numbers(*context->fetch(from)), (std::vector<std::int64_t>{5, 6, 20}));
        // 6 saved posts, minus 1 deleted, plus 2 inserted makes 7.
        EXPECT_EQ(*context->count(request("Post")), 7);
    };

    context->fetch<Post>(request("Post", "nr = 2"))->front()->setNr(20);
    context->deleteObject(context->fetch(request("Post", "thread_id = 't' and nr = 3"))->front());
    insertPost(*context, "t", 6);
    insertPost(*context, "u", 9);
    check("unsaved");
    ASSERT_EQ(context->save(), nullptr);
    check("saved");
}

// Setting one side of a relationship updates the other. Replacing or deleting follows each
// relationship's delete rule: participants cascade with their thread, while books are only
// unlinked from their shelf.
TEST(ManagedObjectContext, RelationshipsFollowTheirDeleteRules) {
    const QString path = storePath();
    {
        auto context = openStore(path);
        auto thread = context->insert(u"Thread");
        thread->setValue(u"thread_id", "t");
        std::vector<std::shared_ptr<ManagedObject>> people;
        for (const char* id : {"a", "b"}) {
            auto participant = context->insert(u"Participant");
            participant->setValue(u"account_id", id);
            people.push_back(participant);
        }
        // Setting the to-many side also sets each participant's to-one thread.
        ASSERT_EQ(thread->setRelatedObjects(u"participants", people), nullptr);
        EXPECT_EQ(thread->relatedObjects(u"participants")->size(), 2u);
        EXPECT_EQ(people[0]->relatedObject(u"thread"), thread);

        auto orphan = context->insert(u"Participant");
        orphan->setValue(u"account_id", "c");
        auto error = context->save();
        // A participant without a thread fails validation, named by the relationship's name;
        // deleting it lets the rest save.
        ASSERT_NE(error, nullptr) << "a participant needs its thread";
        EXPECT_EQ(error->attributeName(), "thread");
        context->deleteObject(orphan);
        ASSERT_EQ(context->save(), nullptr);
    }
    auto context = openStore(path);
    auto thread = context->fetch(request("Thread"))->front();
    auto participants = *thread->relatedObjects(u"participants");
    ASSERT_EQ(participants.size(), 2u);
    for (const auto& participant : participants) {
        // After reopening, both sides of the link resolve to the same registered thread object.
        EXPECT_EQ(participant->relatedObject(u"thread"), thread);
    }

    // Replacing the set deletes whoever left it, since participants belong to their thread.
    auto kept = participants[0]->value(u"account_id") == "a" ? participants[0] : participants[1];
    auto newcomer = context->insert(u"Participant");
    newcomer->setValue(u"account_id", "c");
    ASSERT_EQ(thread->setRelatedObjects(u"participants", {kept, newcomer}), nullptr);
    ASSERT_EQ(context->save(), nullptr);
    // b left the set and was deleted, so a and c remain.
    EXPECT_EQ(*context->count(request("Participant")), 2);

    auto other = context->insert(u"Thread");
    other->setValue(u"thread_id", "u");
    // Moving a participant to another thread removes it from the old thread's set and adds it to
    // the new one's.
    ASSERT_TRUE(kept->setRelatedObject(u"thread", other));
    EXPECT_EQ(thread->relatedObjects(u"participants")->size(), 1u);
    EXPECT_EQ(other->relatedObjects(u"participants")->front(), kept);
    ASSERT_EQ(context->save(), nullptr);

    context->deleteObject(thread);
    // Only participants still on the deleted thread cascade; kept moved to the other thread
    // earlier and survives.
    EXPECT_TRUE(newcomer->isDeleted()) << "cascade";
    EXPECT_FALSE(kept->isDeleted());
    ASSERT_EQ(context->save(), nullptr);
    EXPECT_EQ(rowsInFile(path, "Participant").size(), 1u);

    // Books outlive their shelf.
    auto shelf = context->insert(u"Shelf");
    auto book = context->insert(u"Book");
    ASSERT_TRUE(book->setRelatedObject(u"shelf", shelf));
    ASSERT_EQ(context->save(), nullptr);
    context->deleteObject(shelf);
    EXPECT_FALSE(book->isDeleted());
    EXPECT_EQ(book->relatedObject(u"shelf"), nullptr);
    ASSERT_EQ(context->save(), nullptr);
    EXPECT_EQ(rowsInFile(path, "Book").size(), 1u);
    // Linking to a deleted object is refused with false.
    EXPECT_FALSE(book->setRelatedObject(u"shelf", shelf)) << "a deleted shelf cannot be linked";

    // A relationship can also be fetched by.
    auto byThread =
        context->fetch(request("Participant", "thread = $t", {{"t", storeObjectVariant(other)}}));
    ASSERT_TRUE(byThread.ok());
    EXPECT_EQ(*byThread, std::vector<std::shared_ptr<ManagedObject>>{kept});
    EXPECT_TRUE(context->fetch(request("Book", "shelf = nil"))->size() == 1u);
}

// A context opened in memory saves and fetches like a file context but has no path and writes no
// file. Its objects cannot be linked to those of a file context.
TEST(ManagedObjectContext, MemoryContextKeepsItsObjectsOutOfEveryFile) {
    const QString path = storePath();
    auto file = openStore(path);
    auto memory = ManagedObjectContext::openInMemory(makeModel());
    ASSERT_TRUE(memory.ok());
    auto& temporary = **memory;

    auto contact = temporary.insert<Thread>(u"Thread");
    contact->setString(Thread::kThreadId, "search_contact");
    EXPECT_EQ(*temporary.count(request("Thread", "thread_id = 'search_contact'")), 1);
    ASSERT_EQ(temporary.save(), nullptr);
    // The saved object remains the same registered object for later fetches.
    EXPECT_EQ(temporary.fetch(request("Thread"))->front(), contact);
    EXPECT_TRUE(temporary.path().isEmpty());

    auto participant = file->insert(u"Participant");
    EXPECT_FALSE(participant->setRelatedObject(u"thread", contact))
        << "objects of two contexts cannot be linked";
    EXPECT_EQ(*file->count(request("Thread")), 0);
    // The only files in the test root are those whose names start with Test.sqlite, the file
    // store's name, so the memory context left no file behind.
    const QStringList files = QDir(zvtest::testRoot()).entryList(QDir::Files);
    for (const auto& name : files) {
        EXPECT_TRUE(name.startsWith("Test.sqlite")) << name.toStdString();
    }
}

// Values set by name are converted to the attribute's type or refused. Each case reads back after
// its own set, so a refused value leaves the previous case's value in place: 5.5 and "5" keep nr
// at 5, and "yesterday" keeps posted at when.
TEST(ManagedObjectContext, ValuesByNameFollowTheAttributeTypes) {
    auto context = openStore(storePath());
    auto post = insertPost(*context, "t", 1);
    struct Case {
        const char* key;
        QVariant value;
        bool accepted;
        QVariant readBack;
    };
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // Whole doubles are taken as integers and any nonzero number as true; an integer is taken as
    // seconds for a date. The empty string stays empty, while a null QString clears body. 2^63 is
    // refused as tags and leaves it null, an unknown key is refused and reads as an invalid
    // QVariant, and a number is refused for body, which stays null.
    const Case cases[] = {
        {"nr", QVariant(5.0), true, QVariant(qlonglong(5))},  // JSON numbers arrive as doubles
        {"nr", QVariant(5.5), false, QVariant(qlonglong(5))},
        {"nr", QVariant("5"), false, QVariant(qlonglong(5))},
        {"is_hidden", QVariant(2), true, QVariant(true)},
        {"is_hidden", QVariant(false), true, QVariant(false)},
        {"pin_weight", QVariant(3), true, QVariant(3.0)},
        {"posted", QVariant(when), true, QVariant(when)},
        {"posted", QVariant(1700000000), true, QVariant(when)},
        {"posted", QVariant("yesterday"), false, QVariant(when)},
        {"body", QVariant(7), false, QVariant()},
        {"body", QVariant(QString("")), true, QVariant(QString(""))},
        {"body", QVariant(QString()), true, QVariant()},
        {"payload", QVariant(QByteArray("x")), true, QVariant(QByteArray("x"))},
        {"tags", QVariant(qulonglong(1) << 63), false, QVariant()},
        {"no_such_key", QVariant(1), false, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(post->setValue(QString::fromLatin1(c.key), c.value), c.accepted);
        EXPECT_EQ(post->value(QString::fromLatin1(c.key)), c.readBack);
    }
}

// An object is updated only if a stored attribute differs from its committed value.
TEST(ManagedObjectContext, ChangesAreTrackedPerAttribute) {
    auto context = openStore(storePath());
    auto thread = context->insert<Thread>(u"Thread");
    thread->setString(Thread::kThreadId, "t");
    thread->setString(Thread::kTopic, "topic");
    // A new object's changes include the defaulted is_muted as well as the two values that were
    // set.
    EXPECT_EQ(thread->changedValues(),
              (QVariantMap{{"thread_id", "t"}, {"topic", "topic"}, {"is_muted", false}}));
    ASSERT_EQ(context->save(), nullptr);

    // The setters accept an equal value and a transient attribute, yet neither counts as a change.
    EXPECT_TRUE(thread->setString(Thread::kTopic, "topic"));
    EXPECT_TRUE(thread->setString(Thread::kDisplay, "derived"));
    EXPECT_FALSE(thread->isUpdated()) << "an equal value or a transient one changes nothing stored";
    EXPECT_FALSE(context->hasChanges());

    thread->setInteger(Thread::kLastNr, 7);
    thread->setString(Thread::kTopic, "other");
    thread->setString(Thread::kTopic, "topic");
    EXPECT_TRUE(thread->isUpdated());
    // Topic went to "other" and back to its committed value, so only last_nr counts as changed.
    EXPECT_EQ(thread->changedAttributes(), std::vector<int>{Thread::kLastNr});
    // The committed value is the one last saved: null before this save, 7 after it.
    EXPECT_EQ(thread->committedStoreValue(Thread::kLastNr), StoreValue());
    ASSERT_EQ(context->save(), nullptr);
    EXPECT_EQ(thread->committedStoreValue(Thread::kLastNr), StoreValue::integer(7));
}

// Reads between beginReading and endReading see one snapshot of the file even while another
// context writes; a save ends the read and commits in its own transaction.
TEST(ManagedObjectContext, AHeldReadSeesOneStateOfTheFileUntilItEndsOrASave) {
    const QString path = storePath();
    auto context = openStore(path);
    auto writer = openStore(path);
    // Counts posts through the given context, returning -1 if the count fails.
    const auto posts = [](ManagedObjectContext& of) {
        const auto counted = of.count(request("Post"));
        return counted.ok() ? *counted : -1;
    };
    insertPost(*writer, "t", 1);
    ASSERT_EQ(writer->save(), nullptr);

    context->beginReading();
    EXPECT_EQ(posts(*context), 1);
    insertPost(*writer, "t", 2);
    ASSERT_EQ(writer->save(), nullptr) << "a held read does not keep others from writing";
    // The writer's second post is in the file, but the held read still counts 1.
    EXPECT_EQ(posts(*context), 1) << "one state of the file while the read is held";
    context->endReading();
    EXPECT_FALSE(context->isReading());
    EXPECT_EQ(posts(*context), 2);

    // A save finding a read held ends it and writes in a transaction of its own.
    context->beginReading();
    EXPECT_EQ(posts(*context), 2);
    insertPost(*writer, "t", 3);
    ASSERT_EQ(writer->save(), nullptr);
    insertPost(*context, "t", 4);
    // The save ends the held read, so afterwards the count includes the writer's post 3 as well as
    // this context's post 4.
    ASSERT_EQ(context->save(), nullptr);
    EXPECT_FALSE(context->isReading());
    EXPECT_EQ(posts(*context), 4);
    EXPECT_EQ(rowsInFile(path, QStringLiteral("Post")).size(), 4u);
}
