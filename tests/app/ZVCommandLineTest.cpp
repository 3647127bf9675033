/*
 * Checks how ZVCommandLine::parse reads its arguments: the analytics address is taken from
 * --analytics first, then from the environment variable, a trailing --analytics with no value is
 * rejected, and --tour is accepted only together with --smoke and its image.
 */
#include "app/zelvo/ZVCommandLine.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Usage reports go where this run is told, the command line before the environment, and nowhere
// when neither says.
TEST(ZVCommandLine, TheCollectionAddressComesFromTheCommandLineThenTheEnvironment) {
    // The name comes from ZVCommandLine's own constant, and the run's value is saved here so it
    // can be put back at the end.
    const QByteArray variable = ZVCommandLine::kAnalyticsVariable.data();
    const QByteArray saved = qgetenv(variable.constData());
    struct Case {
        const char* name;
        QStringList arguments;
        QString environment;
        QString expected;
    };
    const Case cases[] = {
        {"neither", {u"zelvo"_s}, {}, {}},
        {"the environment", {u"zelvo"_s}, u"http://127.0.0.1:9/env"_s, u"http://127.0.0.1:9/env"_s},
        {"the command line",
         {u"zelvo"_s, u"--analytics"_s, u"http://127.0.0.1:9/arg"_s},
         {},
         u"http://127.0.0.1:9/arg"_s},
        {"both",
         {u"zelvo"_s, u"--phone"_s, u"--analytics"_s, u"http://127.0.0.1:9/arg"_s},
         u"http://127.0.0.1:9/env"_s,
         u"http://127.0.0.1:9/arg"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty environment in a case means the variable is removed, not set to an empty
        // string, so "neither" has nothing to find.
        if (c.environment.isEmpty()) {
            qunsetenv(variable.constData());
        } else {
            qputenv(variable.constData(), c.environment.toUtf8());
        }
        QString error;
        const auto line = ZVCommandLine::parse(c.arguments, &error);
        ASSERT_TRUE(line) << error.toStdString();
        EXPECT_EQ(line->analytics, c.expected);
    }
    QString error;
    // Here --analytics is the last argument, so no value follows it: parse returns nothing and
    // names the flag in its error.
    EXPECT_FALSE(ZVCommandLine::parse({u"zelvo"_s, u"--analytics"_s}, &error));
    EXPECT_EQ(error, u"--analytics needs a value"_s);
    // qgetenv gives a null array when the variable was unset, so the variable is removed again
    // rather than set to an empty value.
    if (saved.isNull()) {
        qunsetenv(variable.constData());
    } else {
        qputenv(variable.constData(), saved);
    }
}

// The tour is the smoke run's longer journey: alone it has nothing to go on from.
TEST(ZVCommandLine, TheTourGoesOnlyWithTheSmokeRun) {
    QString error;
    EXPECT_FALSE(ZVCommandLine::parse({u"zelvo"_s, u"--tour"_s}, &error));
    EXPECT_EQ(error, u"--tour goes with --smoke"_s);
    // With --smoke present the tour is accepted, and --smoke takes the next argument as its image.
    const auto line =
        ZVCommandLine::parse({u"zelvo"_s, u"--tour"_s, u"--smoke"_s, u"run.png"_s}, &error);
    ASSERT_TRUE(line) << error.toStdString();
    EXPECT_TRUE(line->tour);
    EXPECT_EQ(line->smokeImage, u"run.png"_s);
}

}  // namespace
