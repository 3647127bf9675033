#include "ZelvoKit/markup/ZVXMLComposer.h"

#include "ZelvoKit/markup/XMLEncoding.h"

namespace {

QString attributeText(const QString& name, const QString& value) {
    return QLatin1Char(' ') + name + QLatin1StringView("=\"") +
           xmlEncodedForAttribute(value, true) + QLatin1Char('"');
}

}  // namespace

void ZVXMLComposer::noteWrite(const QString& startedElement) {
    if (elements_.empty()) {
        ++topLevelWrites_;
        rootName_ = startedElement;
    }
}

QStringList ZVXMLComposer::appendStartTag(const QString& name, const Attributes& attributes) {
    result_ += QLatin1Char('<');
    result_ += name;
    // A definition can name an attribute twice; a reader rejects the whole document for that, so
    // the first value given stands.
    QStringList written;
    for (const auto& [attribute, value] : attributes) {
        if (written.contains(attribute)) {
            continue;
        }
        written << attribute;
        result_ += attributeText(attribute, value);
    }
    return written;
}

void ZVXMLComposer::startElement(const QString& name, const Attributes& attributes) {
    noteWrite(name);
    QStringList written = appendStartTag(name, attributes);
    elements_.push_back({name, result_.size(), std::move(written)});
    result_ += QLatin1Char('>');
}

void ZVXMLComposer::endElement(const QString& name) {
    Q_UNUSED(name);
    if (elements_.empty()) {
        return;
    }
    const QString open = elements_.back().name;
    elements_.pop_back();
    result_ += QLatin1StringView("</") + open + QLatin1Char('>');
}

void ZVXMLComposer::addEmptyElement(const QString& name, const Attributes& attributes) {
    noteWrite(QString());
    if (attributes.empty()) {
        // The same few elements ("br") come again and again: one append each.
        if (lastEmptyElement_.isEmpty() || lastEmptyName_ != name) {
            lastEmptyName_ = name;
            lastEmptyElement_ = QLatin1Char('<') + name + QLatin1StringView("/>");
        }
        result_ += lastEmptyElement_;
        return;
    }
    appendStartTag(name, attributes);
    result_ += QLatin1StringView("/>");
}

void ZVXMLComposer::addText(QStringView text) {
    const qsizetype before = result_.size();
    appendXmlEncoded(result_, text, false);
    if (result_.size() > before) {
        noteWrite(QString());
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
