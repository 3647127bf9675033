/*
 * Builds a line type from a JSON pair of a pattern string and numeric flags. When the pair has the
 * wrong shape or the pattern does not compile, it logs the reason and leaves the type invalid.
 */
#include "ZelvoKit/markup/ZVLineType.h"

#include "ZelvoKit/markup/SyntaxPattern.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"

#include <QtCore/QJsonArray>

ZVLineType::ZVLineType(const QJsonValue& values) {
    if (!values.isArray()) {
        ZVLogError(u"ZVLineType::InitWithValues: values not an array");
        return;
    }
    const QJsonArray items = values.toArray();
    if (items.size() < 2) {
        ZVLogError(u"ZVLineType::InitWithValues: values not an array of at least 2 items");
        return;
    }
    if (!items[0].isString() || !items[1].isDouble()) {
        ZVLogError(u"ZVLineType::InitWithValues: values not a pattern and flags");
        return;
    }
    flags_ = items[1].toInt();
    const QString pattern = items[0].toString();
    // A plain substring test: "\G", "\K" or "(*" anywhere in the pattern, even where the pattern
    // escapes it, turns off searching ahead.
    canSearchAhead_ = !pattern.contains(QLatin1StringView("\\G")) &&
                      !pattern.contains(QLatin1StringView("\\K")) &&
                      !pattern.contains(QLatin1StringView("(*"));
    matchesEveryLineStart_ = pattern.isEmpty() || pattern == QLatin1StringView("^");
    QString error;
    regex_ = compileSyntaxPattern(pattern, QRegularExpression::MultilineOption, &error);
    if (!regex_) {
        ZVLogError(u"ZVLineType::InitWithValues: invalid regex: %@", error);
    }
}
