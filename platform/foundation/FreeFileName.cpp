#include "platform/foundation/FreeFileName.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTextBoundaryFinder>

namespace platform {

namespace {

// An extension longer than this is a sentence with a dot in it, not a file's type.
constexpr qsizetype kMaxExtensionBytes = 32;

qsizetype utf8Bytes(QStringView text) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

// The length of the longest start of `text` whose UTF-8 takes no more than `budget`, cut between
// code points, never inside a surrogate pair.
qsizetype codePointsWithin(QStringView text, qsizetype budget) {
    qsizetype kept = 0;
    qsizetype bytes = 0;
    while (kept < text.size()) {
        const bool pair = text[kept].isHighSurrogate() && kept + 1 < text.size() &&
                          text[kept + 1].isLowSurrogate();
        const qsizetype next = kept + (pair ? 2 : 1);
        bytes += utf8Bytes(text.mid(kept, next - kept));
        if (bytes > budget) {
            break;
        }
        kept = next;
    }
    return kept;
}

// `stem` cut at a character's boundary so that it and `tail` take no more than `maxBytes`, then
// `tail`. A first character longer than that alone is cut between its code points, so that the
// stem is never empty; where not even its first code point fits beside `tail`, the whole name is
// cut so, `tail` given up.
QString cutBefore(const QString& stem, const QString& tail, qsizetype maxBytes) {
    const qsizetype budget = maxBytes - utf8Bytes(tail);
    if (utf8Bytes(stem) <= budget) {
        return stem + tail;
    }
    qsizetype kept = 0;
    qsizetype bytes = 0;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stem);
    for (qsizetype at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary()) {
        bytes += utf8Bytes(QStringView(stem).mid(kept, at - kept));
        if (bytes > budget) {
            break;
        }
        kept = at;
    }
    if (kept == 0) {
        kept = codePointsWithin(stem, budget);
    }
    if (kept == 0) {
        const QString whole = stem + tail;
        return whole.left(codePointsWithin(whole, maxBytes));
    }
    return stem.left(kept) + tail;
}

// The extension a cut keeps: from the last dot, unless that is the name's first character or what
// follows it is too long to be a type.
qsizetype extensionStart(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 1 || utf8Bytes(QStringView(name).mid(dot)) > kMaxExtensionBytes) {
        return name.size();
    }
    return dot;
}

}  // namespace

QString fittedFileName(const QString& name, qsizetype maxBytes) {
    if (utf8Bytes(name) <= maxBytes) {
        return name;
    }
    const qsizetype dot = extensionStart(name);
    return cutBefore(name.left(dot), name.mid(dot), maxBytes);
}

QString freeFilePath(const QString& path) {
    const QFileInfo given(path);
    const QDir folder = given.dir();
    const QString name = fittedFileName(given.fileName());
    const QString fitted = folder.filePath(name);
    const QFileInfo info(fitted);
    if (!info.exists() && !info.isSymLink()) {
        return fitted;
    }
    // "archive.tar.gz" keeps its whole extension; a name without a dot has none.
    const qsizetype dot = name.indexOf(u'.', 1);
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    for (int number = 2;; ++number) {
        const QString suffix = u' ' + QString::number(number);
        QString candidate = base + suffix + extension;
        if (utf8Bytes(candidate) > kMaxFileNameBytes) {
            const qsizetype cut = extensionStart(name);
            candidate = cutBefore(name.left(cut), suffix + name.mid(cut), kMaxFileNameBytes);
        }
        const QFileInfo taken(folder.filePath(candidate));
        if (!taken.exists() && !taken.isSymLink()) {
            return taken.filePath();
        }
    }
}

}  // namespace platform
