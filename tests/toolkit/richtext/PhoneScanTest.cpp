/*
 * Checks that a message's text is scanned for phone numbers off the main thread on a named queue,
 * and that a find turns the number into a tel: link and redraws the presenting view once. The
 * fixture's finishScans drains that queue and then runs the main scheduler, which is the order a
 * result needs to reach its model. The cases cover a text with no digits, the tablet idiom, a text
 * answered from an earlier scan, and a message dropped before its scan's result lands.
 */
#include "tests/toolkit/richtext/DisplayModelFixture.h"

#include "platform/ui/view/View.h"

#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

namespace displaytest {
namespace {

const QString kWithNumber = u"<msg>Call me at +1 650 253 0000 tonight</msg>"_s;

// Counts updateMessage calls, so a test can tell how many redraws a find caused.
class CountingView : public platform::View, public ZVMessageUpdating {
public:
    void updateMessage() override { ++updates; }
    int updates = 0;
};

class PhoneScan : public DisplayModelTest {
protected:
    // Every scan asked for so far has run and what it found has reached the main thread.
    static void finishScans() {
        // Waiting first lets every queued scan post its result; only then does runPending deliver
        // them all. In the other order a result posted late would stay pending.
        ZVRichMessageRepresentation::dataDetectionQueue().waitForDone();
        scheduler().runPending();
    }
    // Walks every Link run over the whole text and reports whether any link's value starts with
    // the prefix.
    static bool linksTo(const platform::AttributedString& text, const QString& prefix) {
        bool found = false;
        text.enumerateAttribute(platform::TextAttribute::Link, 0, text.length(),
                                [&](const QVariant& value, qsizetype, qsizetype) {
                                    // Once a run matches, found stays true for every later run.
                                    found = found || value.toString().startsWith(prefix);
                                    return found;
                                });
        return found;
    }
};

TEST_F(PhoneScan, ANumberFoundLinksItAndRedrawsThePresentingView) {
    EXPECT_EQ(ZVRichMessageRepresentation::dataDetectionQueue().objectName(),
              u"MessageDataDetectionQueue"_s);
    const auto text = model(message(11, u"text"_s, kWithNumber));
    const auto view = std::make_shared<CountingView>();
    text->setPresentingView(view);
    EXPECT_FALSE(linksTo(text->attributedText(), u"tel:"_s)) << "before the scan";
    // Turns the scheduler until the find lands, rather than a fixed number of turns; the assert
    // stops the test there if it never does.
    ASSERT_TRUE(scheduler().runUntil([&] { return text->containsPhoneNumbers(); }));
    EXPECT_TRUE(linksTo(text->attributedText(), u"tel:"_s));
    EXPECT_EQ(view->updates, 1);

    // Nothing further comes of a second find.
    text->setContainsPhoneNumbers(true);
    // Setting a flag that is already true causes no second redraw.
    EXPECT_EQ(view->updates, 1);
}

TEST_F(PhoneScan, NothingIsScannedWhereNoCallCanBePlacedOrNoNumberStands) {
    const auto plain = model(message(11, u"text"_s, u"<msg>No digits here</msg>"_s));
    // Set after the plain model is built, so only the second model is made under the Pad idiom.
    platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
    const auto onTablet = model(message(12, u"text"_s, kWithNumber));
    finishScans();
    EXPECT_FALSE(plain->containsPhoneNumbers());
    EXPECT_FALSE(onTablet->containsPhoneNumbers());
}

// A text scanned once is answered from what the scan found: the same answer, given as late.
TEST_F(PhoneScan, ATextScannedBeforeIsAnsweredAsItsScanWas) {
    const QString withoutNumber = u"<msg>Row 4985: the build is green again.</msg>"_s;
    const auto first = model(message(11, u"text"_s, kWithNumber));
    const auto firstPlain = model(message(12, u"text"_s, withoutNumber));
    finishScans();
    ASSERT_TRUE(first->containsPhoneNumbers());
    ASSERT_FALSE(firstPlain->containsPhoneNumbers());

    const auto again = model(message(13, u"text"_s, kWithNumber));
    const auto againPlain = model(message(14, u"text"_s, withoutNumber));
    // The kept answer is given only once the run loop turns, as late as a real scan's.
    EXPECT_FALSE(again->containsPhoneNumbers()) << "not before the run loop turns";
    finishScans();
    EXPECT_TRUE(again->containsPhoneNumbers());
    EXPECT_TRUE(linksTo(again->attributedText(), u"tel:"_s));
    EXPECT_FALSE(againPlain->containsPhoneNumbers());
}

TEST_F(PhoneScan, AFindForAMessageThatIsGoneIsDropped) {
    const auto text = model(message(11, u"text"_s, kWithNumber));
    const auto view = std::make_shared<CountingView>();
    text->setPresentingView(view);
    // Every owner of the message goes (the held models, the session, the shared API), so the
    // model's message is null before the scan's result arrives.
    held.clear();
    session_.reset();
    ZVApi::resetSharedApi();
    ASSERT_FALSE(text->message());
    finishScans();
    EXPECT_FALSE(text->containsPhoneNumbers());
    EXPECT_EQ(view->updates, 0);
}

}  // namespace
}  // namespace displaytest
