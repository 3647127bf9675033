/*
 * Tests how ZVDataModel gathers entity and relationship descriptions into one managed object
 * model. It covers entities registered on the shared instance, relationships added before their
 * entities, a repeated description and a migration giving a new model with a higher version, and
 * contradictions giving no model at all. ProbeConversation derives from ZVManagedObject and
 * ProbeMember only from the platform ManagedObject, which lets the tests show that the
 * uncommitted-fields attribute appears only on entities of the former class. The built model is
 * then opened in a repository to show that the relationship and its inverse both work.
 */
#include "ZelvoKit/model/ZVDataModel.h"

#include "tests/ZelvoKit/model/ModelTestEntities.h"

#include "ZelvoKit/model/ZVDataRepository.h"
#include "platform/store/ManagedObjectContext.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using platform::AttributeType;

// Its base is ZVManagedObject, so entities of this class are given the uncommitted-fields
// attribute.
class ProbeConversation : public ZVManagedObject {
public:
    using ZVManagedObject::ZVManagedObject;
};

// Its base is only the platform object, so its entities are not given that attribute.
class ProbeMember : public platform::ManagedObject {
public:
    using ManagedObject::ManagedObject;
};

TEST(ZVDataModel, EntitiesAddedAtStartUpAreInTheSharedModel) {
    ZVDataModel::shared().addEntity<ProbeConversation>(
        u"RegisteredProbe"_s, [](platform::EntityDescription& entity) {
            entity.addAttribute(u"probe_id"_s, AttributeType::String);
        });
    const auto model = ZVDataModel::shared().model();
    ASSERT_TRUE(model);
    const platform::EntityDescription* probe = model->entity(u"RegisteredProbe");
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->attribute(u"probe_id"));
    // Added to the entity without being described, because the class derives from ZVManagedObject.
    EXPECT_TRUE(probe->attribute(ZVManagedObject::kUncommittedFieldsAttribute));
    // A second call returns the same pointer, so the model is built once and reused until
    // something is added.
    EXPECT_EQ(ZVDataModel::shared().model(), model);
}

TEST(ZVDataModel, ModelOfEntitiesAddedInAnyOrder) {
    ZVDataModel data;
    // The relationship comes first, its entities later, the way separate files may add them.
    data.addRelationship({.entity = u"Member"_s,
                          .name = u"conversation"_s,
                          .destination = u"Conversation"_s,
                          .inverseName = u"members"_s,
                          .deleteRule = platform::DeleteRule::Cascade});
    data.addEntity<ProbeMember>(u"Member"_s, [](platform::EntityDescription& entity) {
        entity.addAttribute(u"account_id"_s, AttributeType::String);
    });
    data.addEntity<ProbeConversation>(u"Conversation"_s, [](platform::EntityDescription& entity) {
        entity.addAttribute(u"conversation_id"_s, AttributeType::String);
    });
    const auto first = data.model();
    ASSERT_TRUE(first);
    EXPECT_EQ(data.model(), first);
    // With no migrations, the model is at version 1.
    EXPECT_EQ(first->version(), 1);

    // Describing an entity again replaces its description.
    data.addEntity<ProbeMember>(u"Member"_s, [](platform::EntityDescription& entity) {
        entity.addAttribute(u"account_id"_s, AttributeType::String);
        entity.addAttribute(u"read_horizon"_s, AttributeType::Integer64);
    });
    // A migration to version 2 raises the model's version; this one does nothing and returns
    // nullptr.
    data.addMigration(2, [](platform::StoreMigration&) { return nullptr; });
    const auto model = data.model();
    ASSERT_TRUE(model);
    // An addition after model() gives a new model object instead of changing the one already
    // handed out.
    EXPECT_NE(model, first);
    EXPECT_EQ(model->version(), 2);
    EXPECT_TRUE(model->entity(u"Member")->attribute(u"read_horizon"));
    // The Member entity is described with ProbeMember, so it has no uncommitted-fields attribute
    // even after being described again.
    EXPECT_FALSE(model->entity(u"Member")->attribute(ZVManagedObject::kUncommittedFieldsAttribute));
    EXPECT_TRUE(
        model->entity(u"Conversation")->attribute(ZVManagedObject::kUncommittedFieldsAttribute));

    const auto repository = ZVDataRepository::create(modeltest::makeSession(), model);
    ASSERT_TRUE(repository);
    const auto conversation = repository->createObjectOfClass<ProbeConversation>(u"Conversation"_s);
    const auto member = repository->createObjectOfClass<ProbeMember>(u"Member"_s);
    ASSERT_TRUE(conversation && member);
    // Only the forward side is set; after the save, the inverse is expected to hold the member.
    EXPECT_TRUE(member->setRelatedObject(u"conversation", conversation));
    ASSERT_EQ(repository->saveContext(), nullptr);
    const auto members = conversation->relatedObjects(u"members");
    ASSERT_TRUE(members);
    EXPECT_EQ(*members, (platform::ManagedObjectContext::Objects{member}));
}

TEST(ZVDataModel, ContradictionsGiveNoModel) {
    ZVDataModel data;
    // An index on an attribute the entity does not have is a contradiction.
    data.addEntity<ProbeMember>(
        u"Member"_s, [](platform::EntityDescription& entity) { entity.addIndex({u"missing"_s}); });
    EXPECT_FALSE(data.model());

    ZVDataModel dangling;
    dangling.addRelationship({.entity = u"Member"_s,
                              .name = u"conversation"_s,
                              .destination = u"Nowhere"_s,
                              .inverseName = u"members"_s});
    // The relationship's destination, Nowhere, is never described, so no model can be built.
    dangling.addEntity<ProbeMember>(u"Member"_s, {});
    EXPECT_FALSE(dangling.model());
}

}  // namespace
