/*
 * Turns the program's argument list into a ZVCommandLine. Index 0, the program name, is skipped,
 * and parsing stops at the first fault with its message in error. Each option sets one field, and
 * options with a value consume the next argument. --event ends parsing by taking everything after
 * it. usage() gives the matching help text.
 */
#include "app/zelvo/ZVCommandLine.h"

using namespace Qt::StringLiterals;

std::optional<ZVCommandLine> ZVCommandLine::parse(const QStringList& arguments, QString* error) {
    ZVCommandLine line;
    // Seeded from the environment before the loop, so a later --analytics overrides it.
    line.analytics = qEnvironmentVariable(kAnalyticsVariable.data());
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (option == u"--tablet" || option == u"--phone") {
            (option == u"--tablet" ? line.tablet : line.phone) = true;
            if (line.tablet && line.phone) {
                *error = u"--tablet and --phone exclude each other"_s;
                return std::nullopt;
            }
            continue;
        }
        if (option == u"--tour") {
            line.tour = true;
            continue;
        }
        if (option == u"--event") {
            // Needs two more arguments: i + 1 for the socket, and i + 2 onward for the event
            // words.
            if (i + 2 >= arguments.size()) {
                *error = u"--event needs a socket and an event"_s;
                return std::nullopt;
            }
            line.eventSocket = arguments[i + 1];
            // Later arguments are joined with spaces, not parsed. So [zelvo, --event, s, open-url,
            // U] gives eventSocket s and eventLine "open-url U".
            line.eventLine = arguments.mid(i + 2).join(u' ');
            return line;
        }
        // value stays null only for --sign-in. Its emails accumulate in signIn instead of
        // overwriting one field.
        QString* value = nullptr;
        QString size;
        if (option == u"--size") {
            value = &size;
        } else if (option == u"--service") {
            value = &line.service;
        } else if (option == u"--control-socket") {
            value = &line.controlSocket;
        } else if (option == u"--smoke") {
            value = &line.smokeImage;
        } else if (option == u"--analytics") {
            value = &line.analytics;
        } else if (option != u"--sign-in") {
            *error = u"unknown option: "_s + option;
            return std::nullopt;
        }
        // An empty next argument counts as missing.
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
            *error = option + u" needs a value"_s;
            return std::nullopt;
        }
        if (value) {
            *value = arguments[++i];
        } else {
            line.signIn << arguments[++i];
        }
        // For example, 1024x768 gives QSize(1024, 768). "1024" alone fails on the count of sides,
        // "1024x0" fails on isEmpty, and "axb" fails because toInt reports no number.
        if (value == &size) {
            const QStringList sides = size.split(u'x');
            bool wide = false;
            bool high = false;
            line.size =
                sides.size() == 2 ? QSize(sides[0].toInt(&wide), sides[1].toInt(&high)) : QSize();
            if (!wide || !high || line.size.isEmpty()) {
                *error = u"--size needs WIDTHxHEIGHT in points, such as 1024x768"_s;
                return std::nullopt;
            }
        }
    }
    // Checked after the loop because --tour may come before --smoke.
    if (line.tour && line.smokeImage.isEmpty()) {
        *error = u"--tour goes with --smoke"_s;
        return std::nullopt;
    }
    return line;
}

QString ZVCommandLine::usage() {
    return u"usage: zelvo [--service URL] [--sign-in EMAIL]... [--control-socket PATH] "
           u"[--smoke PNG [--tour]] [--tablet | --phone]\n"
           u"             [--size WIDTHxHEIGHT] "
           u"[--analytics URL]\n"
           u"       zelvo --event SOCKET push JSON [--tapped] | fetch | memory-warning | "
           u"open-url URL\n"
           u"Passwords of the --sign-in accounts are read from standard input, one a line.\n"
           u"Usage reports go to --analytics, else to ZELVO_ANALYTICS_URL; unset, none are sent."_s;
}
