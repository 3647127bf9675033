#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// What the program is asked to do:
//   zelvo [--service URL] [--sign-in EMAIL]... [--control-socket PATH] [--smoke PNG [--tour]]
//         [--tablet | --phone] [--size WIDTHxHEIGHT] [--analytics URL]
//   zelvo --event SOCKET WORDS...   hands one event line to a running client's control socket
// Passwords of the --sign-in accounts are read from standard input, one line each, in order.
struct ZVCommandLine {
    QString service;
    QStringList signIn;
    QString controlSocket;
    QString smokeImage;
    // With --smoke: the longer journey after it (see ZVSmokeRun).
    bool tour = false;
    // Where usage reports go: --analytics, else ZELVO_ANALYTICS_URL; none sent when both are unset.
    QString analytics;
    // The device the window acts as; by the screen's size when neither is given.
    bool tablet = false;
    bool phone = false;
    // The window's first size in points (the device's own when empty).
    QSize size;
    // With --event: the socket, and the line made of the words after it.
    QString eventSocket;
    QString eventLine;

    static constexpr QLatin1StringView kAnalyticsVariable{"ZELVO_ANALYTICS_URL"};

    // None, with the reason in `error`, when the arguments do not parse.
    static std::optional<ZVCommandLine> parse(const QStringList& arguments, QString* error);
    static QString usage();
};
