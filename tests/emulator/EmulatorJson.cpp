/*
 * Wraps Qt's JSON, UUID and date classes in the forms the emulated service uses; each helper
 * stands alone and keeps no state.
 */
#include "tests/emulator/EmulatorJson.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

namespace zvemu {

QByteArray toJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> parseObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Valid JSON whose top level is an array or a scalar is refused as well, so a caller gets a
    // value only for an object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

QJsonArray toArray(const QList<QJsonObject>& records) {
    QJsonArray array;
    for (const QJsonObject& record : records) {
        array.append(record);
    }
    return array;
}

QStringList toStringList(const QJsonValue& array) {
    QStringList list;
    for (const QJsonValue& element : array.toArray()) {
        if (element.isString()) {
            list.append(element.toString());
        }
    }
    return list;
}

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool isLowerCaseUuid(const QString& text) {
    // Static, so the pattern is compiled once and reused by every call.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(text).hasMatch();
}

QByteArray httpDate(const QDateTime& date) {
    // The C locale keeps day and month names in English whatever the machine's locale, and the
    // date is turned to UTC first so that the "GMT" suffix is true.
    return QLocale::c()
        .toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

}  // namespace zvemu
