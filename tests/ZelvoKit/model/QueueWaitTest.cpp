#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "tests/emulator/EmulatorTypes.h"
#include "tests/emulator/ServiceEmulator.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace Qt::Literals::StringLiterals;

class QueueWaitTest : public modeltest::SignedInTest {};

// The tests' wait for the queue moves the virtual clock only while nothing real is on its way: an
// upload slower than the machine usually makes it is waited for, not timed out in virtual time.
TEST_F(QueueWaitTest, ASlowUploadEndsAndItsMessageGoes) {
    const auto conversation = postableConversation(u"Plans"_s);
    ASSERT_TRUE(conversation);
    const QString conversationId = conversation->conversationId();

    // As long as a busy machine can take over an upload.
    zvemu::Fault slow;
    slow.delay = std::chrono::milliseconds(1500);
    emulator.injectFault(u"file/upload"_s, slow);
    const auto file = session_->fileWithData("attached bytes", u"a.txt"_s);
    conversation->postMessage(u"see the file"_s, QString(), {file});

    const QString store = u"message/store/"_s + conversationId;
    EXPECT_TRUE(settle([&] { return emulator.requestCount(store) == 1; }));
    EXPECT_EQ(file->status(), File::Status::OnService);
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 1);
}

}  // namespace
