#pragma once

#include <QDomNode>
#include <QHash>
#include <QString>

#include "protocoltemplate.h"

// The text of a complete template file (root "ProtocolTemplates", one "Template" element per
// template, one-space indentation, no XML declaration). Callers store it as UTF-8.
QString templatesToXml(const QHash<QString, ProtocolTemplate> &templates);

// Reads one "Template" element into *out, which the caller default-constructs. Returns false,
// after writing the failing element's line to the debug log, when the element does not hold a
// complete template; the caller then discards *out.
bool parseStimProtocolTemplate(const QDomNode &templateElement, ProtocolTemplate *out);

// Makes the predefined template file ":/myfiles/files/classicProtocols.tdb" available; call
// once before reading it (the resource lives in a static library).
void initStimulationResources();
