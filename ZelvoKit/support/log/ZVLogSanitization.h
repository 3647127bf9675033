#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

// Masks secrets (passwords, tickets, message texts) in what is about to be written to the log.
class ZVLogSanitization {
public:
    // The keys whose values are masked: credentials ("password", "old_password", "ticket",
    // "token", "token_id", "token_ids", "notification_id", "registration_code", "conv_url_key",
    // "autojoin_url", "apn_token", "apn_token_hex", "apn_token_2"), what people wrote
    // ("message", "cleaned_html", "topic", "subject", "contact_name", "keywords", "search_str")
    // and the addresses, names and numbers the user typed ("email", "registration_mail",
    // "emails", "add_emails", "display_name", "zelvo_address", "phone_nr", "contact_email",
    // "remove_addrs", "test_list", "ignore_list"), and what the service's records echo of what
    // people gave ("file_name", "orig_file_name", "team_name", "organisation_name", "hook_name",
    // "sender_name", "marked_text", "html_email_data").
    static const QSet<QString>& sanitizeValues();

    // The keys of a call whose texts are shown in the log: ids, cursors, the service's names of
    // kinds and modes, its error ids and texts. Every other text of a logged call is masked, so
    // that a key the client sends later is masked until it is declared here.
    static const QSet<QString>& keptValues();

    // A call's arguments or answer about to be logged: the sanitised keys masked as by
    // sanitizeObject(), and every other string, at any depth, masked as a value is unless its
    // key (an array's, for the strings in it) is one of keptValues(). Numbers, booleans and nulls
    // stay. Copied only where something changes.
    static QJsonValue sanitizeCall(const QJsonValue& value, bool* changed = nullptr);
    // The texts that sanitizeCall() masks in `value`, and each word of them (split at blanks,
    // commas and semicolons), of 3 characters or more, longest first: what an answer or an error
    // may echo of the call.
    static QStringList maskedTexts(const QJsonValue& value);
    // The text with every occurrence of `texts`, in any case, masked as a value is.
    static QString maskEchoes(const QString& text, const QStringList& texts);
    // The text (an answer, an error) with what it echoes of the call's `arguments` masked.
    static QString maskEchoesOf(const QString& text, const QJsonValue& arguments);

    // The value with every sanitised key (in any case) masked at every depth. Containers are copied
    // only where something changes; `changed`, when given, tells whether anything did.
    static QJsonValue sanitizeObject(const QJsonValue& value, bool* changed = nullptr);
    static QJsonObject sanitizeObject(const QJsonObject& object, bool* changed = nullptr);
    static QJsonArray sanitizeObject(const QJsonArray& array, bool* changed = nullptr);

    // Masks the value under `key` in place: a string shorter than 20 characters becomes as many
    // "*", a longer one "*<length>*", any other value the name of its class.
    static void sanitizeValue(const QString& key, QJsonObject& dictionary);

    // A body (an answer, a request) about to be logged: JSON is masked and written back compactly;
    // text that does not parse has the string values of the sanitised keys masked where they
    // appear as "key": "value". Returned unchanged when nothing is masked.
    static QString sanitizeJsonText(const QString& body);
    static QString sanitizeJsonText(const QByteArray& body);

    // The URL without its "ticket" query parameters and without a password.
    static QString sanitizeUrl(const QUrl& url);
    // Free text (an error description) with "ticket" query parameters of URLs in it removed.
    static QString sanitizeUrlsInText(const QString& text);
    // Text nobody here wrote (a library's warning, a line of the web engine): the sanitised keys'
    // values masked as in a body that does not parse ("key" or 'key' in any case) and where they
    // stand as key=value or key: value (blanks around either, or "=" and the "&" before it
    // percent-encoded in a query), every URL masked but for its scheme, and local paths (relative
    // ones too), addresses without a scheme and file names in any script masked whole, since what
    // a library names is what the user opened. A quoted URL or path is masked up to its closing
    // quote, blanks included. Times, numbers, source locations and logging categories
    // ("qt.network.ssl") stay.
    static QString sanitizeText(const QString& text);
};
