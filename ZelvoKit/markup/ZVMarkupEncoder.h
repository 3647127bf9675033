#pragma once

#include "ZelvoKit/markup/SyntaxPattern.h"
#include "ZelvoKit/markup/ZVMarkupSyntax.h"
#include "ZelvoKit/markup/ZVXMLComposer.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// Turns the text a user typed into message XML (root element "msg"), driven line by line by the
// markup syntax. The markup as typed is kept in "zvp" (opening) and "zvs" (closing) attributes so
// that the stripper can give the user back exactly what was typed.
//
// Whatever the text, the result is a well-formed document. With no usable syntax the text is
// written unformatted.
class ZVMarkupEncoder {
public:
    // `files`: the attachment keys, written as empty "file" elements at the end of the root.
    static QString xmlWithMessage(const QString& message,
                                  const std::optional<QStringList>& files = std::nullopt);
    static QByteArray dataWithMessage(const QString& message);
    // The markup that produces the emoticon called `name` ("smile" for the kind "esmile"): its
    // "((name))" form when the syntax has one, else another code of that kind; "" when none.
    static QString markupForEmoticon(const QString& name);
    static void resetToDefaultSyntax();

    // With the shared syntax, or the given one.
    ZVMarkupEncoder(const QString& message, std::optional<QStringList> files,
                    std::shared_ptr<ZVMarkupSyntax> syntax = nullptr);

    const QString& result() const { return xml_.result(); }
    QByteArray data() const { return xml_.data(); }

private:
    struct EndSearch;
    struct LineSearch;
    struct LineChoice;
    struct LinkRun;
    class LinkScan;

    void writeUnformatted(const QString& message);
    void parseMessage(const QString& message);
    // The line without the markers that the tags keep as attributes.
    QStringView processBlockTags(const std::vector<ZVParserTag>& tags, QStringView line,
                                 const QStringList* matches);
    // `closingMarker`: the marker a closing tag keeps in its element's "zvs".
    void writeBlockTag(const ZVParserTag& tag, const ZVXMLComposer::Attributes& attributes,
                       const QString* closingMarker);
    void processLongTags(QStringView text);
    bool holdsMultiWordMarker(QStringView text) const;
    void processSingleTokens(QStringView text);
    qsizetype addEmoticon(const QString& token);
    // `scan`: what the links ending where this token ends found out before, when they are kept;
    // `at`: where the token starts in the text it reads.
    qsizetype addLink(QStringView token, const QString& schema, LinkScan* scan, qsizetype at);
    // The length of the token's address: cut at a closer that nothing in it opened, without the
    // punctuation that ends it.
    qsizetype stripLink(QStringView token) const;
    void injectFiles();

    ZVXMLComposer xml_;
    std::shared_ptr<ZVMarkupSyntax> syntax_;
    std::optional<QStringList> files_;
    // The multi-word tags' markers, listed once: iterating the syntax's table costs its capacity.
    QStringList multiWordMarkers_;
    FirstCharacters multiWordMarkerStarts_;
    // The characters that can begin any inline markup; unset when the single-word markup's
    // beginnings are not known.
    std::optional<FirstCharacters> markupStarts_;
    // For each ASCII character, what a line's scan must note about it: that the line ends there,
    // or that it can begin markup or is not written as it is; set with markupStarts_.
    std::array<std::uint8_t, FirstCharacters::kAsciiLimit> lineScan_{};
};
