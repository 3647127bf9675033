#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QVarLengthArray>

#include <cstdint>

// A one-pass reader of the plain XML that message bodies are: elements with attributes, text, the
// predefined and numeric character references. It yields the same elements and text pieces as a
// full XML stream reader, without the cost of setting one up for every message. Anything else
// (declarations, comments, CDATA, processing instructions, namespaces, carriage returns, a
// malformed document) makes scan() decline, and the caller reads the body with the full reader,
// which also decides what a faulty body shows.
class ZVMessageXmlScanner {
public:
    struct Attribute {
        QStringView name;
        QStringView value;
    };
    // The attributes of one start tag.
    class Attributes {
    public:
        Attributes() = default;
        Attributes(const Attribute* begin, const Attribute* end) : begin_(begin), end_(end) {}
        bool has(QStringView name) const { return find(name) != nullptr; }
        // Null when absent.
        QStringView value(QStringView name) const {
            const Attribute* found = find(name);
            return found ? found->value : QStringView();
        }

    private:
        const Attribute* find(QStringView name) const;
        const Attribute* begin_ = nullptr;
        const Attribute* end_ = nullptr;
    };

private:
    // A stretch of the source or of decoded_, made a view only once the scan is done (decoded_
    // may grow meanwhile). Documents longer than 32-bit positions reach are left to the full
    // reader.
    struct Span {
        std::int32_t location = 0;
        std::int32_t length = 0;
        bool decoded = false;
    };

public:
    struct Token {
        enum class Kind : std::uint8_t { StartElement, EndElement, Characters };
        Kind kind = Kind::Characters;
        Span text;
        // Start tags: their attributes in attributes().
        std::int32_t firstAttribute = 0;
        std::int32_t attributeCount = 0;
    };
    // Inline room for a usual message, so that reading one allocates nothing.
    static constexpr qsizetype kInlineTokens = 64;
    static constexpr qsizetype kInlineAttributes = 8;
    static constexpr qsizetype kInlineDepth = 16;
    using Tokens = QVarLengthArray<Token, kInlineTokens>;

    // False, with no tokens, where the document is outside the subset read here.
    bool scan(QStringView xml);

    // Valid until the next scan, as long as the document scanned is.
    const Tokens& tokens() const { return tokens_; }
    // The element's name, or the text.
    QStringView text(const Token& token) const { return view(token.text); }
    Attributes attributes(const Token& token) const {
        const Attribute* first = attributes_.data() + token.firstAttribute;
        return {first, first + token.attributeCount};
    }

private:
    struct PendingAttribute {
        Span name;
        Span value;
    };

    bool scanDocument();
    bool scanStartTag();
    bool scanEndTag();
    bool scanText();
    bool scanName(Span& name);
    // Text or an attribute value up to `stop`, references decoded.
    bool scanCharacters(char16_t stop, bool inAttribute, Span& result);
    bool decodeReference(bool inAttribute, QString& into);
    void skipSpace();
    Span span(qsizetype location, qsizetype length, bool decoded) const {
        return {std::int32_t(location), std::int32_t(length), decoded};
    }
    QStringView view(const Span& span) const;
    bool fail();

    QStringView xml_;
    qsizetype position_ = 0;
    QString decoded_;
    QVarLengthArray<PendingAttribute, kInlineAttributes> pendingAttributes_;
    QVarLengthArray<Span, kInlineDepth> openElements_;
    Tokens tokens_;
    QVarLengthArray<Attribute, kInlineAttributes> attributes_;
};
