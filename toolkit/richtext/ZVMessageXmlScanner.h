#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <vector>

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
    // may grow meanwhile).
    struct Span {
        qsizetype location = 0;
        qsizetype length = 0;
        bool decoded = false;
    };

public:
    struct Token {
        enum class Kind { StartElement, EndElement, Characters };
        Kind kind = Kind::Characters;
        Span text;
        // Start tags: their attributes in attributes().
        qsizetype firstAttribute = 0;
        qsizetype attributeCount = 0;
    };

    // False, with no tokens, where the document is outside the subset read here.
    bool scan(QStringView xml);

    // Valid until the next scan, as long as the document scanned is.
    const std::vector<Token>& tokens() const { return tokens_; }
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
    bool scanCharacters(char16_t stop, bool inAttribute, Span& span);
    bool decodeReference(bool inAttribute, QString& into);
    void skipSpace();
    QStringView view(const Span& span) const;
    bool fail();

    QStringView xml_;
    qsizetype position_ = 0;
    QString decoded_;
    std::vector<PendingAttribute> pendingAttributes_;
    std::vector<Span> openElements_;
    std::vector<Token> tokens_;
    std::vector<Attribute> attributes_;
};
