#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

// Writes a message XML document as text, element by element. It remembers where each open
// element's start tag ends, so that an attribute can still be added to an element after its
// content has begun. The caller keeps the document well-formed; a call that would break it (ending
// or amending an element that is not open) leaves the document as it was.
class ZVXMLComposer {
public:
    // Name and value, written in this order.
    using Attributes = std::vector<std::pair<QString, QString>>;

    void startElement(const QString& name, const Attributes& attributes = {});
    // Ends the innermost open element; nothing when none is open. The end tag names the element
    // it ends, so a mismatched `name` cannot produce a document that no reader accepts.
    void endElement(const QString& name);
    void addEmptyElement(const QString& name, const Attributes& attributes);
    // Inline, as is what follows: a line of a message mostly writes an empty element and text.
    void addEmptyElement(const QString& name) {
        noteWrite();
        // The same name is mostly the same string: no comparison of characters then.
        if (!lastEmptyName_.isSharedWith(name)) {
            rememberEmptyElement(name);
        }
        append(lastEmptyElement_);
    }
    void addText(QStringView text);
    void addText(const QString& text) { addText(QStringView(text)); }
    // Text the caller has checked to hold only characters written as they are (see
    // isWrittenAsIs()): no escaping pass.
    void addTextAsIs(QStringView text) {
        if (!text.isEmpty()) {
            append(text);
            noteWrite();
        }
    }
    // Adds the attribute to the innermost open element called `element`, after the attributes it
    // already has; nothing when that element already has one of this name.
    void addAttribute(const QString& name, const QString& value, const QString& element);

    // Null when no element is open.
    QString currentElement() const;
    bool isElementOpen(const QString& name) const;
    qsizetype openElementCount() const { return static_cast<qsizetype>(elements_.size()); }
    // Whether everything written so far lies inside one root element called `name`: exactly one
    // thing was written outside any element, and it was that element's start.
    bool hasSingleRoot(const QString& name) const {
        return topLevelWrites_ == 1 && rootName_ == name;
    }

    const QString& result() const {
        flush();
        return result_;
    }
    QByteArray data() const { return result().toUtf8(); }

private:
    struct OpenElement {
        QString name;
        // Index in result_ of the ">" that ends its start tag.
        qsizetype position = 0;
        // Names of the attributes written into its start tag.
        QStringList attributes;
    };

    // Returns the names of the attributes written, each once.
    QStringList appendStartTag(const QString& name, const Attributes& attributes);

    // Inline: every write asks.
    void noteWrite(const QString& startedElement) {
        if (elements_.empty()) {
            ++topLevelWrites_;
            rootName_ = startedElement;
        }
    }
    // A write of anything but an element's start.
    void noteWrite() {
        if (elements_.empty()) {
            ++topLevelWrites_;
            rootName_.clear();
        }
    }
    // Appends reach result_ through pending_, a block at a time: a string's append costs far more
    // than the few characters most of them carry (a line's text, a "<br/>").
    void append(QStringView text) {
        const qsizetype length = text.size();
        if (length > kPendingCapacity - pendingSize_) {
            appendBeyondPending(text);
            return;
        }
        std::copy_n(text.utf16(), length, pending_.data() + pendingSize_);
        pendingSize_ += length;
    }
    void appendBeyondPending(QStringView text);
    void flush() const;
    // The text of an empty element without attributes called `name`, kept for the next ones.
    void rememberEmptyElement(const QString& name);
    // The document's length, what is pending included.
    qsizetype size() const { return result_.size() + pendingSize_; }

    static constexpr qsizetype kPendingCapacity = 1024;

    mutable QString result_;
    mutable std::array<char16_t, kPendingCapacity> pending_;
    mutable qsizetype pendingSize_ = 0;
    std::vector<OpenElement> elements_;
    int topLevelWrites_ = 0;
    QString rootName_;
    // The last empty element written without attributes, as text.
    QString lastEmptyName_;
    QString lastEmptyElement_;
};
