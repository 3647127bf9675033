/*
 * Turns dates, times, intervals, byte counts, numbers and lists of names into display text, and
 * maps backend error ids to messages. Every ICU formatter lives in one shared Formatters record
 * that formatters() rebuilds whenever DeviceLocale's generation changes. today() caches the
 * current day's bounds in the same record, so a locale change also drops that cache. dayOf()
 * compares a date with today() to pick "Today", "Yesterday" or a full date, and formatDateLong()
 * picks a pattern by comparing calendar years. load() must run for ZVError to take its texts from
 * resolveBackendError().
 */
#include "ZelvoKit/support/text/ZVLocalization.h"

#include "ZelvoKit/support/base/ZVError.h"
#include "ZelvoKit/support/base/ZelvoUtils.h"
#include "ZelvoKit/support/text/DeviceLocale.h"
#include "ZelvoKit/support/text/StringUtils.h"
#include "ZelvoKit/support/text/ZVTextAppearance.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SharedState.h"

#include <unicode/datefmt.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Only dayOf() uses this, as a fixed 24-hour window; today() finds the next day through the
// calendar instead.
constexpr double kSecondsPerDay = 86400;

// Shared by every call on the main thread; rebuilt when the device's locale or time zone changes.
struct Formatters {
    // Starts at the largest value; formatters() rebuilds every member whenever this differs from
    // DeviceLocale::generation().
    std::uint64_t generation = std::numeric_limits<std::uint64_t>::max();
    // Used for dates in the current calendar year, so its pattern has no year.
    std::unique_ptr<icu::DateFormat> dateThisYear;
    std::unique_ptr<icu::DateFormat> dateOtherYear;
    std::unique_ptr<icu::DateFormat> time;
    std::unique_ptr<icu::DateFormat> weekday;
    std::unique_ptr<icu::NumberFormat> decimal;
    std::unique_ptr<icu::NumberFormat> byteCount;
    // For telling years and days apart: making one reads the locale's week data each time.
    std::unique_ptr<icu::Calendar> calendar;
    // The current day, as [todayStart, tomorrowStart).
    QDateTime todayStart;
    QDateTime tomorrowStart;
};

// Builds a formatter for a fixed ICU pattern and gives it a time zone object of its own from
// DeviceLocale::timeZone(), which adoptTimeZone() takes ownership of.
std::unique_ptr<icu::DateFormat> makePatternFormat(const char16_t* pattern,
                                                   const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto format =
        std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), locale, status);
    format->adoptTimeZone(DeviceLocale::timeZone().release());
    return format;
}

// When creating a format for the device locale fails or yields null, a second attempt uses the
// root locale.
std::unique_ptr<icu::NumberFormat> makeDecimalFormat(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !format) {
        status = U_ZERO_ERROR;
        format.reset(icu::NumberFormat::createInstance(icu::Locale::getRoot(), status));
    }
    return format;
}

Formatters& formatters() {
    // Made once and never destroyed. A shared-state reset swaps in a fresh Formatters, whose
    // generation is the largest value again, so the next call rebuilds.
    static Formatters* shared = [] {
        auto* created = new Formatters;
        platform::onResetSharedState([created] { *created = Formatters(); });
        return created;
    }();
    Formatters& f = *shared;
    const std::uint64_t generation = DeviceLocale::generation();
    if (f.generation != generation) {
        // Assigning a fresh record first drops every old formatter and the cached day bounds, so
        // today() recomputes them under the new locale and time zone.
        f = Formatters();
        f.generation = generation;
        const icu::Locale locale = DeviceLocale::locale();
        f.dateThisYear = makePatternFormat(u"E MMM dd", locale);
        f.dateOtherYear = makePatternFormat(u"MMM dd yyyy", locale);
        f.weekday = makePatternFormat(u"EEEE", locale);
        f.time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        f.time->adoptTimeZone(DeviceLocale::timeZone().release());
        f.decimal = makeDecimalFormat(locale);
        f.byteCount = makeDecimalFormat(locale);
        // Sizes print without grouping and round half up. formatFileSize() sets the fraction
        // digits on each call, because the setting stays on this shared formatter.
        f.byteCount->setGroupingUsed(false);
        f.byteCount->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
        f.calendar = DeviceLocale::calendar();
    }
    return f;
}

QString formatWith(icu::DateFormat& format, const QDateTime& date) {
    icu::UnicodeString text;
    format.format(icutext::toUDate(date), text);
    return icutext::fromIcu(text);
}

QString formatWith(icu::NumberFormat& format, double number) {
    icu::UnicodeString text;
    format.format(number, text);
    return icutext::fromIcu(text);
}

QString formatWith(icu::NumberFormat& format, std::int64_t number) {
    icu::UnicodeString text;
    format.format(static_cast<int64_t>(number), text);
    return icutext::fromIcu(text);
}

// Returns the ICU extended year of the date. The shared calendar is moved to that date, so its
// previous time is lost.
int32_t yearOf(Formatters& f, const QDateTime& date) {
    icu::Calendar* calendar = f.calendar.get();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icutext::toUDate(date), status);
    return calendar->get(UCAL_EXTENDED_YEAR, status);
}

// Adds one calendar day through ICU instead of 86400 s, so a 23- or 25-hour day still ends at the
// next day's start. The result then goes through ZelvoUtils::extractDateFrom, as today() does for
// its own start.
QDateTime startOfNextDay(Formatters& f, const QDateTime& dayStart) {
    icu::Calendar* calendar = f.calendar.get();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icutext::toUDate(dayStart), status);
    calendar->add(UCAL_DATE, 1, status);
    return ZelvoUtils::extractDateFrom(icutext::fromUDate(calendar->getTime(status)));
}

enum class Day { Today, Yesterday, Other };

// The windows are 24 hours either side of the start of today, both ends open.
Day dayOf(const QDateTime& date) {
    // Positive when the date lies before the start of today. A date 3 hours into today gives
    // -10800, which falls in the Today window; a date 3 hours before today's start gives 10800,
    // which is Yesterday.
    const double secondsBack = date.msecsTo(ZVLocalization::today()) / 1000.0;
    if (secondsBack > -kSecondsPerDay && secondsBack < 0) {
        return Day::Today;
    }
    if (secondsBack > 0 && secondsBack < kSecondsPerDay) {
        return Day::Yesterday;
    }
    return Day::Other;
}

// One rung of the interval ladder. text is used when the floored value, in the current unit, is at
// most divisor; otherwise the value is divided by divisor to move to the next unit.
struct IntervalStep {
    double divisor;
    const char16_t* text;
};

// Divisors of 1 are the singular rungs: they take a value of exactly 1 and leave any other value
// unchanged. A month here is four weeks, and twelve of them end the ladder.
constexpr std::array<IntervalStep, 11> kIntervalLadder{{
    {60, u"%ld seconds"},
    {1, u"a minute"},
    {60, u"%ld minutes"},
    {1, u"an hour"},
    {24, u"%ld hours"},
    {1, u"a day"},
    {7, u"%ld days"},
    {1, u"a week"},
    {4, u"%ld weeks"},
    {1, u"a month"},
    {12, u"%ld months"},
}};

constexpr double kFewSeconds = 10;

QString intervalText(double seconds) {
    double x = std::fabs(seconds);
    if (x < kFewSeconds) {
        return QStringLiteral("a few seconds");
    }
    for (const IntervalStep& step : kIntervalLadder) {
        const double whole = std::floor(x);
        if (whole <= step.divisor) {
            return platform::format(step.text, static_cast<std::int64_t>(whole));
        }
        x /= step.divisor;
    }
    // Reached once the value passes twelve four-week months, that is 336 days.
    return QStringLiteral("more than a year");
}

struct ByteUnit {
    const char* name;
    int fractionDigits;
};

// Each unit is 1000 of the one before; fractionDigits is the precision that unit is shown with.
constexpr std::array<ByteUnit, 6> kByteUnits{{
    {"KB", 0},
    {"MB", 1},
    {"GB", 2},
    {"TB", 2},
    {"PB", 2},
    {"EB", 2},
}};

constexpr double kBytesPerUnit = 1000;

}  // namespace

// An invalid date gives "<null>". The other date formatters return the same marker by delegating
// here.
QString ZVLocalization::formatDateLong(const QDateTime& date) {
    if (!date.isValid()) {
        return QStringLiteral("<null>");
    }
    Formatters& f = formatters();
    const bool thisYear = yearOf(f, date) == yearOf(f, platform::Scheduler::main().currentDate());
    return formatWith(thisYear ? *f.dateThisYear : *f.dateOtherYear, date);
}

// A date within today shows the time only when useTimeForToday is set. Dates outside both windows
// fall through to the long form.
QString ZVLocalization::formatDate(const QDateTime& date, bool useTimeForToday) {
    if (!date.isValid()) {
        return formatDateLong(date);
    }
    switch (dayOf(date)) {
        case Day::Today:
            return useTimeForToday ? formatTime(date) : QStringLiteral("Today");
        case Day::Yesterday:
            return QStringLiteral("Yesterday");
        case Day::Other:
            break;
    }
    return formatDateLong(date);
}

QString ZVLocalization::resolveBackendError(const QString& errorId) {
    static const QHash<QString, QString> texts{
        {QStringLiteral("incorrect_password"), QStringLiteral("Incorrect password")},
        {QStringLiteral("invalid_login"), QStringLiteral("Incorrect email or password")},
        {QStringLiteral("unknown_email"), QStringLiteral("Unknown account.")},
        {QStringLiteral("not_active"), QStringLiteral("Your account is not activated yet.")},
        {QStringLiteral("member_left"), QStringLiteral("You have left the conversation")},
        {QStringLiteral("zelvo_id_taken"), QStringLiteral("Sorry, this username is not available")},
        {QStringLiteral("autojoin_failed"),
         QStringLiteral("The conversation you’re trying to join is private. A member of the "
                        "conversation will have to turn on Conversation sharing for you to be "
                        "able to join.")},
    };
    // An unknown id gives an empty string; a null id gives a null string.
    return errorId.isNull() ? QString() : texts.value(errorId);
}

void ZVLocalization::load() {
    // Installs the texts ZVError shows: a fixed message for AlreadySignedIn, and the backend table
    // for every other error.
    ZVError::setErrorLocalizer([](const ZVError& error) {
        if (error.code() == ZVError::AlreadySignedIn) {
            return QStringLiteral("You are already signed in with this account.");
        }
        return resolveBackendError(error.backendErrorId());
    });
}

QString ZVLocalization::formatDate(const QDateTime& date) {
    return formatDate(date, false);
}

// An invalid date gives an empty string; a valid one uses the locale's short time style.
QString ZVLocalization::formatTime(const QDateTime& date) {
    if (!date.isValid()) {
        return {};
    }
    return formatWith(*formatters().time, date);
}

QString ZVLocalization::formatDateAndTime(const QDateTime& date) {
    if (!date.isValid()) {
        return formatDateLong(date);
    }
    // Today's entries show just the time. Other entries join the relative or long date and the
    // time with a space.
    if (dayOf(date) == Day::Today) {
        return formatTime(date);
    }
    return platform::format(u"%@ %@", formatDate(date), formatTime(date));
}

// Only when forceLongFormat is set does a date from today or yesterday get its full date.
QString ZVLocalization::formatDateAndTime(const QDateTime& date, bool forceLongFormat) {
    if (!forceLongFormat || !date.isValid()) {
        return formatDateAndTime(date);
    }
    return platform::format(u"%@ %@", formatDateLong(date), formatTime(date));
}

QString ZVLocalization::weekdayOf(const QDateTime& date) {
    if (!date.isValid()) {
        return {};
    }
    return formatWith(*formatters().weekday, date);
}

// The cached bounds are recomputed only when the scheduler's current date falls outside
// [todayStart, tomorrowStart), so repeated calls within one day cost only a comparison.
QDateTime ZVLocalization::today() {
    Formatters& f = formatters();
    const QDateTime now = platform::Scheduler::main().currentDate();
    // Days are not always 86400 s long, so the cache holds the whole day it stands for.
    if (!f.todayStart.isValid() || now < f.todayStart || now >= f.tomorrowStart) {
        f.todayStart = ZelvoUtils::extractDateFrom(now);
        f.tomorrowStart = startOfNextDay(f, f.todayStart);
    }
    return f.todayStart;
}

// Trace for 999950 bytes: 999.95 KB rounds to 1000 at 0 digits, so it moves on to 0.99995 MB. At 1
// digit that rounds to 1.0, which is below 1000, so the loop stops and the output is "1 MB". The
// loop never goes past EB.
QString ZVLocalization::formatFileSize(std::int64_t byteCount) {
    if (byteCount == 0) {
        return QStringLiteral("Zero KB");
    }
    Formatters& f = formatters();
    const double magnitude = std::fabs(static_cast<double>(byteCount));
    if (magnitude < kBytesPerUnit) {
        const QString number = formatWith(*f.decimal, byteCount);
        // Exactly one byte, of either sign, takes the singular: -1 gives "-1 byte".
        return magnitude == 1 ? number + QStringLiteral(" byte")
                              : number + QStringLiteral(" bytes");
    }
    double value = static_cast<double>(byteCount) / kBytesPerUnit;
    std::size_t unit = 0;
    // A value that rounds up to 1000 reads better in the next unit ("1 MB", not "1,000 KB").
    for (; unit + 1 < kByteUnits.size(); ++unit) {
        // scale rounds the value to the digits it will be shown with, so the test sees the number
        // the formatter would print.
        const double scale = std::pow(10.0, kByteUnits[unit].fractionDigits);
        if (std::round(std::fabs(value) * scale) / scale < kBytesPerUnit) {
            break;
        }
        value /= kBytesPerUnit;
    }
    // Both limits are set on every call because the shared formatter keeps the previous unit's
    // settings. A minimum of 0 drops trailing zeros, so 1.50 GB prints as "1.5 GB".
    f.byteCount->setMinimumFractionDigits(0);
    f.byteCount->setMaximumFractionDigits(kByteUnits[unit].fractionDigits);
    return formatWith(*f.byteCount, value) + QLatin1Char(' ') +
           QLatin1String(kByteUnits[unit].name);
}

QString ZVLocalization::formatNumber(std::int64_t number) {
    return formatWith(*formatters().decimal, number);
}

// The sign of seconds picks the preposition: zero and future values read "in a few seconds", and
// -300 reads "5 minutes ago".
QString ZVLocalization::formatTimeInterval(double seconds, bool capitalized,
                                           bool includePrepositions) {
    QString text = intervalText(seconds);
    if (includePrepositions) {
        text = platform::format(seconds >= 0 ? u"in %@" : u"%@ ago", text);
    }
    if (capitalized) {
        // Upper-cases the first character that is neither space nor digit, so "5 minutes ago"
        // becomes "5 Minutes ago" and "in an hour" becomes "In an hour".
        for (QChar& c : text) {
            if (!c.isSpace() && !c.isDigit()) {
                c = c.toUpper();
                break;
            }
        }
    }
    return text;
}

// The non-compact text leaves out the count.
QString ZVLocalization::formatRest(std::int64_t count, bool compact) {
    return compact ? platform::format(u" +%ld", count) : QStringLiteral(" and others");
}

// Names are bold runs; separators and the rest text are plain. A limit of 0 or less applies no
// limit.
platform::AttributedString ZVLocalization::nameListAsAttributedString(const QStringList& names,
                                                                      qsizetype limit,
                                                                      bool compact) {
    platform::AttributedString runs;
    const platform::TextAttributes nameAttributes{
        {QString(platform::TextAttribute::Font),
         QVariant::fromValue(ZVTextAppearance::mainBoldFont())}};
    const platform::TextAttributes otherAttributes{
        {QString(platform::TextAttribute::Font),
         QVariant::fromValue(ZVTextAppearance::mainFont())}};
    const qsizetype count = names.size();
    if (count == 0) {
        return runs;
    }
    // A lone name is cut to the limit instead of being replaced by rest text.
    if (count == 1) {
        runs.append(stringTruncatedToLength(names.first(), limit), nameAttributes);
        return runs;
    }
    qsizetype length = 0;
    // length counts the characters appended so far, for the limit test.
    auto add = [&](const QString& text, bool isName) {
        runs.append(text, isName ? nameAttributes : otherAttributes);
        length += text.size();
    };
    for (qsizetype i = 0; i < count; ++i) {
        QString separator;
        if (i > 0) {
            separator =
                (i == count - 1 && !compact) ? QStringLiteral(" and ") : QStringLiteral(", ");
        }
        const QString rest = i < count - 1 ? formatRest(count - 1 - i, compact) : QString();
        // The test counts the separator and the rest text that would follow, but not the name
        // itself. Traced for Ann, Bob, Cy with limit 12, not compact: at Ann, 0+0+11 fits; at Bob,
        // 3+2+11 = 16 does not, so two names remain and the result is "Ann and others".
        if (limit > 0 && length + separator.size() + rest.size() > limit) {
            qsizetype remaining = count - i;
            if (i == 0) {
                // Only a limit shorter than the rest text stops at the first name, which leaves
                // no room to cut it to: the list keeps at least that name whole.
                add(names[i], true);
                --remaining;
            }
            if (remaining >= 1) {
                add(formatRest(remaining, compact), false);
            }
            break;
        }
        if (!separator.isEmpty()) {
            add(separator, false);
        }
        add(names[i], true);
    }
    return runs;
}

QString ZVLocalization::nameListAsString(const QStringList& names, qsizetype limit, bool compact) {
    return nameListAsAttributedString(names, limit, compact).string();
}

QString ZVLocalization::nameListAsString(const QStringList& names) {
    return nameListAsString(names, 0, false);
}
