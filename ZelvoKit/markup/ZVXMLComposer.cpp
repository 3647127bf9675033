#include "ZelvoKit/markup/ZVXMLComposer.h"

#include "ZelvoKit/markup/XMLEncoding.h"

namespace {

QString attributeText(const QString& name, const QString& value) {
    return QLatin1Char(' ') + name + QLatin1StringView("=\"") +
           xmlEncodedForAttribute(value, true) + QLatin1Char('"');
}

}  // namespace

void ZVXMLComposer::appendBeyondPending(QStringView text) {
    flush();
    if (text.size() > kPendingCapacity) {
        result_ += text;
        return;
    }
    std::copy_n(text.utf16(), text.size(), pending_.data());
    pendingSize_ = text.size();
}

void ZVXMLComposer::flush() const {
    if (pendingSize_ > 0) {
        result_.append(reinterpret_cast<const QChar*>(pending_.data()), pendingSize_);
        pendingSize_ = 0;
    }
}

QStringList ZVXMLComposer::appendStartTag(const QString& name, const Attributes& attributes) {
    append(u"<");
    append(name);
    // A definition can name an attribute twice; a reader rejects the whole document for that, so
    // the first value given stands.
    QStringList written;
    for (const auto& [attribute, value] : attributes) {
        if (written.contains(attribute)) {
            continue;
        }
        written << attribute;
        append(attributeText(attribute, value));
    }
    return written;
}

void ZVXMLComposer::startElement(const QString& name, const Attributes& attributes) {
    noteWrite(name);
    QStringList written = appendStartTag(name, attributes);
    elements_.push_back({name, size(), std::move(written)});
    append(u">");
}

void ZVXMLComposer::endElement(const QString& name) {
    Q_UNUSED(name);
    if (elements_.empty()) {
        return;
    }
    const QString open = elements_.back().name;
    elements_.pop_back();
    append(u"</");
    append(open);
    append(u">");
}

void ZVXMLComposer::addEmptyElement(const QString& name, const Attributes& attributes) {
    if (attributes.empty()) {
        addEmptyElement(name);
        return;
    }
    noteWrite();
    appendStartTag(name, attributes);
    append(u"/>");
}

void ZVXMLComposer::rememberEmptyElement(const QString& name) {
    if (lastEmptyElement_.isEmpty() || lastEmptyName_ != name) {
        lastEmptyElement_ = QLatin1Char('<') + name + QLatin1StringView("/>");
    }
    // Shared from now on, so that the next element of this name is known at a glance.
    lastEmptyName_ = name;
}

void ZVXMLComposer::addText(QStringView text) {
    if (!needsXmlEncoding(text)) {
        addTextAsIs(text);
        return;
    }
    flush();
    const qsizetype before = result_.size();
    appendXmlEncoded(result_, text, false);
    if (result_.size() > before) {
        noteWrite();
    }
}

void ZVXMLComposer::addAttribute(const QString& name, const QString& value,
                                 const QString& element) {
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (it->name != element) {
            continue;
        }
        if (it->attributes.contains(name)) {
            return;
        }
        it->attributes << name;
        const QString text = attributeText(name, value);
        flush();
        result_.insert(it->position, text);
        // This element and every element inside it moved along by the inserted text.
        for (auto moved = elements_.rbegin(); moved != it + 1; ++moved) {
            moved->position += text.size();
        }
        return;
    }
}

QString ZVXMLComposer::currentElement() const {
    return elements_.empty() ? QString() : elements_.back().name;
}

bool ZVXMLComposer::isElementOpen(const QString& name) const {
    for (const OpenElement& element : elements_) {
        if (element.name == name) {
            return true;
        }
    }
    return false;
}
