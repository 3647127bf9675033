/*
 * Holds one process-wide set of markup functions and passes each call on to it; install replaces
 * the whole set at once. Each call checks only its own function, so a partial set serves what it
 * has. For a missing function, the call is logged and falls back to the text unchanged, non-empty
 * meaning text, or no files. isInstalled() is true only when all four functions are set.
 */
#include "ZelvoKit/model/ZVMarkupServices.h"

#include "ZelvoKit/support/log/ZVErrorLog.h"

namespace {

ZVMarkupServices::Services& installed() {
    // Made on first use and shared by every call, install included.
    static ZVMarkupServices::Services services;
    return services;
}

void logMissing(QStringView service) {
    ZVLogError(u"Markup service \"%@\" is not installed", service.toString());
}

}  // namespace

void ZVMarkupServices::install(Services services) {
    installed() = std::move(services);
}

bool ZVMarkupServices::isInstalled() {
    const Services& services = installed();
    return services.xmlWithMessage && services.plainTextWithMarkup &&
           services.holdsTextWithMarkup && services.extractFiles;
}

QString ZVMarkupServices::xmlWithMessage(const QString& text,
                                         const std::optional<QStringList>& files) {
    if (!installed().xmlWithMessage) {
        logMissing(u"xmlWithMessage");
        return text;
    }
    return installed().xmlWithMessage(text, files);
}

QString ZVMarkupServices::plainTextWithMarkup(const QString& xml, bool stripQuotes) {
    if (!installed().plainTextWithMarkup) {
        logMissing(u"plainTextWithMarkup");
        return xml;
    }
    return installed().plainTextWithMarkup(xml, stripQuotes);
}

bool ZVMarkupServices::holdsTextWithMarkup(const QString& xml) {
    if (!installed().holdsTextWithMarkup) {
        logMissing(u"holdsTextWithMarkup");
        // Without the reader, any non-empty XML is taken to hold text.
        return !xml.isEmpty();
    }
    return installed().holdsTextWithMarkup(xml);
}

std::optional<QStringList> ZVMarkupServices::extractFiles(const QString& xml) {
    if (!installed().extractFiles) {
        logMissing(u"extractFiles");
        return std::nullopt;
    }
    return installed().extractFiles(xml);
}
